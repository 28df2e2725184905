// The two small settings pages of the translator and the locale. Neither reads or writes a
// setting: the caller fills the page, runs it and reads the choices back.
//
//     auto* page = new TranslatorSettings(mainWindow);          // once
//     page->setAlwaysShowVisible(true);
//     page->setLanguageList(translator->languages());           // once: the boxes are not emptied
//     page->setShowDialog(translator->showDialog());
//     page->setLanguages(translator->language(), translator->sourceLanguage());
//     if (page->exec()) {
//         const auto [target, source] = page->languages();     // source empty: "Auto"
//         ...
//     }
//
// LocaleSettings likewise for "use the system's locale" and the calendar system of the date
// widgets (Qt's calendar system numbers). GUI thread.
#pragma once

#include "zodialog.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class ZoQComboBox;

namespace Ui {

struct TranslatorSettingsForm {
    QVBoxLayout* verticalLayout;
    QFormLayout* formLayout;
    QLabel* labelLangSource;
    QLabel* labelLangTranslator;
    QFormLayout* formLayout_2;
    QCheckBox* cbAlwaysShow;
    QCheckBox* cbNotShow;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

struct LocaleSettingsForm {
    QVBoxLayout* verticalLayout;
    QFormLayout* formLayout_2;
    QLabel* labelLocale;
    QCheckBox* cbOSLocale;
    QLabel* labelCalendar;
    QComboBox* calendar;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

class TranslatorSettings : public ZoQDialog {
    Q_OBJECT
public:
    explicit TranslatorSettings(QWidget* parent = nullptr);
    ~TranslatorSettings() override;

    void setLanguageList(const QMap<QString, QString>& languages);
    // Selects the codes' names; a code not in the list leaves its box as it is, an empty
    // source selects "Auto".
    void setLanguages(const QString& target, const QString& source);
    void setShowDialog(bool flag);
    // The main window's page asks "Always show dialog", the viewers' "Don't show dialog again".
    void setAlwaysShowVisible(bool always);
    // The target code, then the source code (empty for "Auto").
    QPair<QString, QString> languages() const { return {zTarget, zSource}; }
    bool showDialog() const { return zShowDialog; }

    const Ui::TranslatorSettingsForm& settingsForm() const { return *zForm; }
    ZoQComboBox* sourceBox() const { return zSourceBox; }
    ZoQComboBox* targetBox() const { return zTargetBox; }

signals:
    void settingsChanged();

protected:
    void onShow() override {}
    void ok() override;

private slots:
    void storeChoices();

private:
    Ui::TranslatorSettingsForm* zForm;
    QList<QPair<QString, QString>> zLanguages;
    QStringList zNames;
    bool zShowDialog = false;
    QString zSource;
    QString zTarget;
    ZoQComboBox* zSourceBox;
    ZoQComboBox* zTargetBox;
};

class LocaleSettings : public ZoQDialog {
    Q_OBJECT
public:
    explicit LocaleSettings(QWidget* parent = nullptr);
    ~LocaleSettings() override;

    // The current item's calendar system.
    int calendar() const;
    // Selects the item of that system; another value leaves the selection.
    void setCalendar(int system);
    bool useSystemLocale() const;
    void setUseSystemLocale(bool flag);

    const Ui::LocaleSettingsForm& settingsForm() const { return *zForm; }

protected:
    void onShow() override {}
    void ok() override;

private:
    Ui::LocaleSettingsForm* zForm;
};
