// The translator's and the locale's settings pages.
#include "zotranslatorsettings.h"

#include "zocombobox.h"
#include "zolabels_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using ZoPrivate::boldUnderlined;

void Ui::TranslatorSettingsForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("TranslatorSettingsForm"));
    widget->resize(350, 135);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setContentsMargins(0, 0, 0, 0);
    labelLangSource = new QLabel(widget);
    labelLangSource->setObjectName(QStringLiteral("labelLangSource"));
    formLayout->setWidget(0, QFormLayout::LabelRole, labelLangSource);
    labelLangTranslator = new QLabel(widget);
    labelLangTranslator->setObjectName(QStringLiteral("labelLangTranslator"));
    formLayout->setWidget(1, QFormLayout::LabelRole, labelLangTranslator);
    verticalLayout->addLayout(formLayout);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    formLayout_2 = new QFormLayout();
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    formLayout_2->setFormAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    formLayout_2->setContentsMargins(0, 0, -1, -1);
    cbAlwaysShow = new QCheckBox(widget);
    cbAlwaysShow->setObjectName(QStringLiteral("cbAlwaysShow"));
    formLayout_2->setWidget(0, QFormLayout::FieldRole, cbAlwaysShow);
    cbNotShow = new QCheckBox(widget);
    cbNotShow->setObjectName(QStringLiteral("cbNotShow"));
    formLayout_2->setWidget(1, QFormLayout::FieldRole, cbNotShow);
    verticalLayout->addLayout(formLayout_2);
    verticalLayout->setStretch(1, 1);
    retranslateUi(widget);
    QMetaObject::connectSlotsByName(widget);
}

void Ui::TranslatorSettingsForm::retranslateUi(QWidget* widget)
{
    widget->setWindowTitle(QCoreApplication::translate("TranslatorSettingsForm", "Translator"));
    labelLangSource->setText(QCoreApplication::translate("TranslatorSettingsForm", "Source Language"));
    labelLangTranslator->setText(QCoreApplication::translate("TranslatorSettingsForm", "Translator Language"));
    cbAlwaysShow->setText(QCoreApplication::translate("TranslatorSettingsForm", "Always show dialog"));
    cbNotShow->setText(QCoreApplication::translate("TranslatorSettingsForm", "Don't show dialog again"));
}

void Ui::LocaleSettingsForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("LocaleSettingsForm"));
    widget->resize(350, 135);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    formLayout_2 = new QFormLayout();
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    formLayout_2->setContentsMargins(0, 0, -1, -1);
    labelLocale = new QLabel(widget);
    labelLocale->setObjectName(QStringLiteral("labelLocale"));
    formLayout_2->setWidget(0, QFormLayout::LabelRole, labelLocale);
    cbOSLocale = new QCheckBox(widget);
    cbOSLocale->setObjectName(QStringLiteral("cbOSLocale"));
    formLayout_2->setWidget(0, QFormLayout::FieldRole, cbOSLocale);
    labelCalendar = new QLabel(widget);
    labelCalendar->setObjectName(QStringLiteral("labelCalendar"));
    formLayout_2->setWidget(1, QFormLayout::LabelRole, labelCalendar);
    calendar = new QComboBox(widget);
    calendar->setObjectName(QStringLiteral("calendar"));
    formLayout_2->setWidget(1, QFormLayout::FieldRole, calendar);
    verticalLayout->addLayout(formLayout_2);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslateUi(widget);
    QMetaObject::connectSlotsByName(widget);
}

void Ui::LocaleSettingsForm::retranslateUi(QWidget* widget)
{
    widget->setWindowTitle(QCoreApplication::translate("LocaleSettingsForm", "Translator"));
    labelLocale->setText(QCoreApplication::translate("LocaleSettingsForm", "Use OS locale"));
    labelCalendar->setText(QCoreApplication::translate("LocaleSettingsForm", "Calendar Settings"));
}

TranslatorSettings::TranslatorSettings(QWidget* parent) : ZoQDialog(parent), zForm(new Ui::TranslatorSettingsForm)
{
    zForm->setupUi(content());
    boldUnderlined(zForm->labelLangSource, font());
    boldUnderlined(zForm->labelLangTranslator, font());
    zSourceBox = new ZoQComboBox(this);
    zTargetBox = new ZoQComboBox(this);
    // Plain drop-down lists rather than the style's menu-like popup.
    zSourceBox->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    zTargetBox->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    zForm->formLayout->setWidget(0, QFormLayout::FieldRole, zSourceBox);
    zForm->formLayout->setWidget(1, QFormLayout::FieldRole, zTargetBox);
    connect(this, SIGNAL(accepted()), this, SLOT(storeChoices()));
    setWindowTitle(tr("Online Translator Settings"));
}

TranslatorSettings::~TranslatorSettings() { delete zForm; }

void TranslatorSettings::setLanguageList(const QMap<QString, QString>& languages)
{
    zLanguages.clear();
    zNames.clear();
    for (auto it = languages.begin(); it != languages.end(); ++it) {
        zLanguages.append({it.key(), it.value()});
        zNames.append(it.value());
    }
    zSourceBox->addItem(tr("Auto"));
    zSourceBox->addItems(zNames);
    zTargetBox->addItems(zNames);
}

void TranslatorSettings::setLanguages(const QString& target, const QString& source)
{
    zSource = source;
    zTarget = target;
    for (int i = 0; i < zLanguages.size(); ++i) {
        if (zLanguages.at(i).first == target)
            zTargetBox->setCurrentIndex(i);
        else if (zLanguages.at(i).first == source)
            zSourceBox->setCurrentIndex(i + 1);
    }
    if (source.isEmpty())
        zSourceBox->setCurrentIndex(0);
}

void TranslatorSettings::setShowDialog(bool flag)
{
    zShowDialog = flag;
    zForm->cbAlwaysShow->setChecked(flag);
    zForm->cbNotShow->setChecked(!flag);
}

void TranslatorSettings::setAlwaysShowVisible(bool always)
{
    zForm->cbAlwaysShow->setVisible(always);
    zForm->cbNotShow->setVisible(!always);
}

void TranslatorSettings::ok() { accept(); }

void TranslatorSettings::storeChoices()
{
    if (zLanguages.isEmpty())
        return;
    const int target = zTargetBox->currentIndex();
    if (target >= 0 && target < zLanguages.size())
        zTarget = zLanguages.at(target).first;
    const int source = zSourceBox->currentIndex();
    zSource = source <= 0 || source > zLanguages.size() ? QString() : zLanguages.at(source - 1).first;
    zShowDialog = zForm->cbAlwaysShow->isHidden() ? !zForm->cbNotShow->isChecked() : zForm->cbAlwaysShow->isChecked();
    emit settingsChanged();
}

LocaleSettings::LocaleSettings(QWidget* parent) : ZoQDialog(parent), zForm(new Ui::LocaleSettingsForm)
{
    zForm->setupUi(content());
    boldUnderlined(zForm->labelLocale, font(), 8.25);
    boldUnderlined(zForm->labelCalendar, font(), 8.25);
    const struct {
        const char* text;
        int system;
    } calendars[] = {
        {QT_TRANSLATE_NOOP("LocaleSettings", "Gregorian"), 0},   {QT_TRANSLATE_NOOP("LocaleSettings", "Julian"), 8},
        {QT_TRANSLATE_NOOP("LocaleSettings", "Milankovic"), 9},  {QT_TRANSLATE_NOOP("LocaleSettings", "Jalali"), 10},
        {QT_TRANSLATE_NOOP("LocaleSettings", "IslamicCivil"), 11},
    };
    for (const auto& c : calendars)
        zForm->calendar->addItem(tr(c.text), c.system);
    setWindowTitle(tr("Locale Settings"));
}

LocaleSettings::~LocaleSettings() { delete zForm; }

int LocaleSettings::calendar() const { return zForm->calendar->currentData().toInt(); }

void LocaleSettings::setCalendar(int system)
{
    for (int i = 0; i < zForm->calendar->count(); ++i)
        if (zForm->calendar->itemData(i).toInt() == system)
            zForm->calendar->setCurrentIndex(i);
}

bool LocaleSettings::useSystemLocale() const { return zForm->cbOSLocale->isChecked(); }
void LocaleSettings::setUseSystemLocale(bool flag) { zForm->cbOSLocale->setChecked(flag); }
void LocaleSettings::ok() { accept(); }
