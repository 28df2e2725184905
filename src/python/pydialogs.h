// The two dialogs that exist only for plug-ins: DPyLogin asks for a login and a password (the
// account functions of py_pellora_gui), DPyDateTime for a date and time (the input dialogs of
// time values). Both are the widget library's standard dialog with a small form inside:
//
//     DPyLogin login(mainWindow);
//     login.setText(QStringLiteral("Account of the render farm"));
//     if (login.exec() == 1)
//         use(login.login(), login.password());
#pragma once

#include <zodialog.h>

#include <QDateTime>
#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;
class ZoDateTimeEdit;

namespace Ui {

struct DPyDateTimeForm {
    QVBoxLayout* verticalLayout;
    QLabel* label;
    ZoDateTimeEdit* dt;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

struct DPyLoginForm {
    QGridLayout* gridLayout;
    QLabel* label;
    QLabel* label_2;
    QLineEdit* login;
    QLabel* label_3;
    QLineEdit* pass;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Ui

class DPyDateTime : public ZoQDialog {
public:
    explicit DPyDateTime(QWidget* parent = nullptr);
    ~DPyDateTime() override;

    void setText(const QString& text);
    void setDateTime(const QDateTime& dateTime);
    QDateTime dateTime() const;

    const Ui::DPyDateTimeForm& form() const { return ui; }

protected:
    void onShow() override {}
    void ok() override { accept(); }

private:
    Ui::DPyDateTimeForm ui;
};

class DPyLogin : public ZoQDialog {
public:
    explicit DPyLogin(QWidget* parent = nullptr);
    ~DPyLogin() override;

    void setText(const QString& text);
    void setLogin(const QString& login);
    void setPassword(const QString& password);
    // The login with its white space simplified; the password exactly as typed.
    QString login() const;
    QString password() const;

    const Ui::DPyLoginForm& form() const { return ui; }

protected:
    void onShow() override {}
    void ok() override { accept(); }

private:
    Ui::DPyLoginForm ui;
};
