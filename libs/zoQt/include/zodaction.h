// ZoDAction: the question whether to perform an action that has consequences (switching a
// status from the board, opening files, stopping the work timer), with three answers: perform
// it, always ask, or do nothing. The caller keeps the user's standing choice in its own record
// and asks only while that choice is "always ask":
//
//     ZoConf::Window<ZoDAction> dialog(&conf.dialogAction, window);
//     dialog.setWindowTitle(tr("Status"));
//     dialog.setText(tr("Move the task to \"Done\"?"));
//     if (dialog.run(conf.statusChoice.xGet()) == 1 && dialog.choice() == 0)
//         moveTask();
//     conf.statusChoice.xSet(dialog.choice());
//
// Choices: 0 perform without asking, 1 always ask (show the dialog), 2 do nothing.
// GUI thread.
#pragma once

#include "zodialog.h"
#include "zowidgets.h"

class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {

struct ZoDActionForm {
    QVBoxLayout* verticalLayout;
    QLabel* text;
    QSpacerItem* spacer;
    QLabel* label;
    QRadioButton* action;
    QRadioButton* showDialog;
    QRadioButton* doNothing;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

class ZoDAction : public ZoQDialog {
    Q_OBJECT
public:
    explicit ZoDAction(QWidget* parent = nullptr);
    ~ZoDAction() override;

    // The question.
    void setText(const QString& text);
    // The name of the action to perform.
    void setActionText(const QString& text);
    void setThirdActionText(const QString& text);
    // Choice 0 or 2 (and any unknown value) answers 1 without showing anything; choice 1
    // shows the dialog and answers its result (1 when accepted).
    int run(int choice);
    // The checked answer; 1 when none is checked.
    int choice() const;

    const Ui::ZoDActionForm& actionForm() const { return zForm; }

protected:
    void onShow() override;
    void ok() override;

private:
    Ui::ZoDActionForm zForm;
};
