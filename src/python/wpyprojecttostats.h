// WPyProjectToStats: a small form for choosing a universe, one of its projects and a period.
//
//     WPyProjectToStats form;
//     form.fillUniverses();                     // the owner fills the universe chooser
//     form.show();
//     const WPyProjectToStats::Selection s = form.selection();
//
// The universe chooser is the administration wizards' mix-in; until the wizard framework is
// part of the program, PyWizardUnids stands in for it with the same operations. GUI thread.
#pragma once

#include "pykeywords_begin_p.h"
#include <zostatwidget.h>
#include <zowidgets.h>
#include "pykeywords_end_p.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QObject>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class ZoWDateRange;

// The universe chooser's dispatcher: changedUnid follows the combo box's current index.
class PyWizardUnidsDispatcher : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changedUnid(int universeId);
};

// The universe chooser mix-in: a combo box of universes and its dispatcher.
class PyWizardUnids {
public:
    using Dispatcher = PyWizardUnidsDispatcher;

    PyWizardUnids();
    virtual ~PyWizardUnids();

    // Fills the combo box with the universes the user administers.
    void fillUniverses();
    // The chosen universe; -2 while the combo box has no model of universes.
    int currentUnid() const;
    void setUniverseLabel(QLabel* label) { universeLabel = label; }

    QComboBox* universeCombo;
    Dispatcher dispatcher;
    QLabel* universeLabel = nullptr;

private:
    bool filled = false;
};

class WPyProjectToStats : public ZoStatWidget<ZoQWidgetPrivate>, public PyWizardUnids {
    Q_OBJECT
public:
    struct Selection {
        QDateTime start;
        QDateTime end;
        int universeId = -2;
        qint64 projectId = -2;
        QString projectName;
    };

    explicit WPyProjectToStats(QWidget* parent = nullptr);
    ~WPyProjectToStats() override;

    Selection selection() const;

    // The designer form's widgets.
    QGridLayout* gridLayout;
    QHBoxLayout* layUni;
    QLabel* labelUni;
    QLabel* labelTemplate;
    QLabel* label;
    QComboBox* projects;
    ZoWDateRange* dates;

public Q_SLOTS:
    // Shows the projects of the universe.
    void setUnid(int universeId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupForm();
};
