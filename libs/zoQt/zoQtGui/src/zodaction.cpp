// The action-choice dialog.
#include "zodaction.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui::ZoDActionForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoDActionForm"));
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    text = new QLabel(widget);
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    verticalLayout->addWidget(text);
    spacer = new QSpacerItem(20, 17, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(spacer);
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);
    action = new QRadioButton(widget);
    action->setObjectName(QStringLiteral("action"));
    verticalLayout->addWidget(action);
    showDialog = new QRadioButton(widget);
    showDialog->setObjectName(QStringLiteral("showDialog"));
    showDialog->setChecked(true);
    verticalLayout->addWidget(showDialog);
    doNothing = new QRadioButton(widget);
    doNothing->setObjectName(QStringLiteral("doNothing"));
    verticalLayout->addWidget(doNothing);
    retranslateUi(widget);
}

void Ui::ZoDActionForm::retranslateUi(QWidget*)
{
    text->setText(QCoreApplication::translate("ZoDActionForm", "Text"));
    label->setText(QCoreApplication::translate("ZoDActionForm", "Perform in the future :"));
    action->setText(QCoreApplication::translate("ZoDActionForm", "Action name"));
    showDialog->setText(QCoreApplication::translate("ZoDActionForm", "Always ask me"));
    doNothing->setText(QCoreApplication::translate("ZoDActionForm", "Do nothing"));
}

ZoDAction::ZoDAction(QWidget* parent) : ZoQDialog(parent)
{
    zForm.setupUi(content());
    resize(316, 150);
    setWindowTitle(QString());
    QMetaObject::connectSlotsByName(this);
}

ZoDAction::~ZoDAction() = default;

void ZoDAction::setText(const QString& text) { zForm.text->setText(text); }

void ZoDAction::setActionText(const QString& text) { zForm.action->setText(text); }

void ZoDAction::setThirdActionText(const QString& text) { zForm.doNothing->setText(text); }

int ZoDAction::run(int choice)
{
    switch (choice) {
    case 0:
        zForm.action->setChecked(true);
        return 1;
    case 1:
        zForm.showDialog->setChecked(true);
        return exec();
    case 2:
        zForm.doNothing->setChecked(true);
        return 1;
    default:
        return 1;
    }
}

int ZoDAction::choice() const
{
    if (zForm.action->isChecked())
        return 0;
    if (zForm.doNothing->isChecked())
        return 2;
    return 1;
}

void ZoDAction::onShow() {}

void ZoDAction::ok() { accept(); }
