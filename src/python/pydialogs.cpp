#include "pydialogs.h"

#include <zocombobox.h>
#include <zodatetime.h>
#include <zostatwidget.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

void DPyDateTimeForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("DPyDateTime"));
    form->resize(255, 72);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(form);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    verticalLayout->addWidget(label);
    dt = new ZoConf::UserFont<ZoDateTimeEdit>(form);
    dt->setObjectName(QStringLiteral("dt"));
    verticalLayout->addWidget(dt);
    verticalSpacer = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void DPyDateTimeForm::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("DPyDateTime", "Form"));
}

void DPyLoginForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("DPyLogin"));
    form->resize(301, 83);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(form);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    gridLayout->addWidget(label, 0, 0, 1, 2);
    label_2 = new QLabel(form);
    label_2->setObjectName(QStringLiteral("label_2"));
    gridLayout->addWidget(label_2, 1, 0, 1, 1);
    login = new ZoConf::UserFont<ZoQLineEdit>(form);
    login->setObjectName(QStringLiteral("login"));
    gridLayout->addWidget(login, 1, 1, 1, 1);
    label_3 = new QLabel(form);
    label_3->setObjectName(QStringLiteral("label_3"));
    gridLayout->addWidget(label_3, 2, 0, 1, 1);
    pass = new ZoConf::UserFont<ZoQLineEdit>(form);
    pass->setObjectName(QStringLiteral("pass"));
    pass->setEchoMode(QLineEdit::Password);
    gridLayout->addWidget(pass, 2, 1, 1, 1);
    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void DPyLoginForm::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("DPyLogin", "Form"));
    label_2->setText(QCoreApplication::translate("DPyLogin", "Login"));
    label_3->setText(QCoreApplication::translate("DPyLogin", "Password"));
}

} // namespace Ui

DPyDateTime::DPyDateTime(QWidget* parent) : ZoQDialog(parent)
{
    ui.setupUi(content());
}

DPyDateTime::~DPyDateTime() = default;

void DPyDateTime::setText(const QString& text)
{
    ui.label->setText(text);
}

void DPyDateTime::setDateTime(const QDateTime& dateTime)
{
    ui.dt->setDateTime(dateTime);
}

QDateTime DPyDateTime::dateTime() const
{
    return ui.dt->dateTime();
}

DPyLogin::DPyLogin(QWidget* parent) : ZoQDialog(parent)
{
    ui.setupUi(content());
}

DPyLogin::~DPyLogin() = default;

void DPyLogin::setText(const QString& text)
{
    ui.label->setText(text);
}

void DPyLogin::setLogin(const QString& login)
{
    ui.login->setText(login);
}

void DPyLogin::setPassword(const QString& password)
{
    ui.pass->setText(password);
}

QString DPyLogin::login() const
{
    return ui.login->text().simplified();
}

QString DPyLogin::password() const
{
    // White space is part of a password: simplifying it would give another one.
    return ui.pass->text();
}
