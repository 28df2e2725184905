// ZoWFilter: the find bar of the library's list and tree views. Attached to a view that shows
// its rows through a QSortFilterProxyModel, it gives the view a "Find" action (Ctrl+F, F3)
// that shows a small frameless bar along the view's bottom edge; what the user types there
// filters the rows at once, in every column, without regard to case. Esc, the close button,
// or hiding or closing the view, its window or its dock closes the bar and clears the filter.
//
//     view->attachFindBar(proxy);              // the views make and keep their bar
//
// GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zowidgets.h"

#include <QPointer>

#include <QDockWidget>
#include <QSortFilterProxyModel>
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace Ui {

struct ZoWFilterForm {
    QHBoxLayout* horizontalLayout;
    QLabel* label_2;
    QLineEdit* filter;
    ZoStyleIcon<ZoQToolButton>* close;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

class ZoWFilter : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoWFilter(QWidget* parent);
    ~ZoWFilter() override;

    // Serves this view and filters this proxy; a new view gets a separator and the Find action.
    void setTarget(QWidget* view, QSortFilterProxyModel* proxy);
    // The view offers neither the Find entry nor its keys.
    void hideBar();

    QAction* findAction() const { return zFindAction; }
    QAction* closeAction() const { return zCloseAction; }
    const Ui::ZoWFilterForm& form() const { return zForm; }
    QWidget* view() const { return zView; }
    QWidget* watchedWindow() const { return zWindow; }
    QDockWidget* dock() const { return zDock; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Hides the bar, clears the filter and stops watching.
    void end();

private slots:
    void start();
    void filter(const QString& f);

private:
    void placeBar();
    void watch(bool on);

    Ui::ZoWFilterForm zForm;
    QAction* zFindAction;
    ZoStyleIcon<QAction>* zCloseAction;
    QPointer<QSortFilterProxyModel> zProxy;
    QPointer<QWidget> zView;
    QPointer<QWidget> zWindow;
    QPointer<QDockWidget> zDock;
};
