// ZoWidgetCommander: a two-panel command widget in the manner of a file commander. Two panels
// side by side in a splitter each show one page of their own stack; a free tool bar sits under
// the splitter and a bar of function-key buttons at the bottom, whose labels change while
// Ctrl, Alt or Shift is held. Tab moves the focus to the other panel, registered function
// keys fire their commands, Escape reaches a hook, and F9 ("Cross Panel") exchanges the pages
// at positions 1 and above between the panels (position 0 stays in its panel).
//
//     class TasksCommander : public ZoWidgetCommander {
//         void functionKeyClicked(int key, Qt::KeyboardModifiers modifiers, bool checked) override;
//     };
//     commander->addPage(0, tree);  commander->addPage(1, otherTree);
//     commander->addPage(0, list);  commander->addPage(1, otherList);
//     commander->addFunctionKey(Qt::Key_F5, "F5", tr("Copy"), tr("Copy tasks"), "", tr("Copy links"), "", false);
//
// The library gives the mechanics; a derived window adds the pages and keys and implements
// the hooks. GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zotoolbar.h"
#include "zowidgets.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class QSignalMapper;
class QSplitter;
class QTimer;
class QToolBar;
class QVBoxLayout;

class ZoWidgetCommander : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    struct FunctionKey {
        ZoStyleIcon<QAction>* action = nullptr;
        int key = 0;
        QString keyText;
        QString text;
        QString altText;
        QString ctrlText;
        QString shiftText;
        QString toolTip;
        bool checkable = false;
    };

    explicit ZoWidgetCommander(QWidget* parent = nullptr);
    ~ZoWidgetCommander() override;

    // Between the bar's two spacers in ascending key order; an empty label for a state hides
    // the button in that state. Each key once.
    void addFunctionKey(int key, const QString& keyText, const QString& text, const QString& toolTip,
                        const QString& altText, const QString& ctrlText, const QString& shiftText, bool checkable);
    // Shows the page in the panel (0 or 1), adding it to the panel's stack the first time.
    void addPage(int panel, QWidget* page);
    // Below the pages of the panel; footers are set in panel order.
    void setPanelFooter(int panel, QWidget* footer);
    QAction* addToolBarWidget(QWidget* widget);
    // Above the splitter.
    void insertTopWidget(QWidget* widget);
    // Through the crossing: while crossed, list `panel`'s page shows in the other panel.
    void setCurrentPage(int panel, int index);
    // Through the crossing unless direct; -1 when no page of the list shows.
    int currentIndex(int panel, bool direct = false) const;
    QWidget* currentPage(int panel) const;
    // The panel whose shown page holds `from` (the focus by default), or -1.
    int activePanel(QObject* from = nullptr) const;
    int panelOf(QWidget* page) const;
    bool hasFocusIn(QObject* widget) const;
    bool isCrossed() const;
    // Only true does anything: the commander starts uncrossed.
    void setCrossed(bool crossed);
    bool hasFunctionKey(int key) const { return zKeys.contains(key); }
    const QMap<int, FunctionKey>& functionKeys() const { return zKeys; }
    QToolBar* functionBar() const;
    QToolBar* freeToolBar() const { return zFreeBar; }
    const QList<QWidget*>& pages(int panel) const { return zPages[panel ? 1 : 0]; }

    void updateKeyTexts();
    void showAltTexts();
    void showCtrlTexts();
    void showShiftTexts();

    QByteArray saveState() const;
    void restoreState(const QByteArray& state);

    // Where the commander reads the keyboard modifiers; tests give their own.
    using ModifiersQuery = std::function<Qt::KeyboardModifiers()>;
    static void setModifiersQuery(ModifiersQuery query);
    static Qt::KeyboardModifiers keyboardModifiers();

protected:
    // The user released Escape inside a page.
    virtual void escapePressed() {}
    // A registered key other than F9, pressed or its button clicked.
    virtual void functionKeyClicked(int key, Qt::KeyboardModifiers modifiers, bool checked)
    {
        Q_UNUSED(key);
        Q_UNUSED(modifiers);
        Q_UNUSED(checked);
    }
    // Every 100 ms while shown, with the panel that holds the focus.
    virtual void activePanelTick(int panel) { Q_UNUSED(panel); }

    void switchPanelFocus();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void fClicked(int key, bool fromKey = false);
    void timerUpdate();

private:
    void crossPanels(bool crossed, bool fromKey);
    void zLabel(int state);
    QWidget* zVisiblePage(int list) const;
    void zWatch(QWidget* page);

    QMap<int, FunctionKey> zKeys;
    QSignalMapper* zMapper;
    ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>* zKeyBar;
    QToolBar* zFreeBar;
    QVBoxLayout* zMainLayout;
    QSplitter* zSplitter;
    QTimer* zTimer;
    ZoStatWidget<ZoQWidgetPrivate>* zPanels[2];
    QVBoxLayout* zPanelLayouts[2];
    QList<QWidget*> zPages[2];
    QList<QWidget*> zFooters;
    QVBoxLayout* zHoldLayouts[2];
    bool zPassTab = false;
};
