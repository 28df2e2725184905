// ZoConf::SettingsWidget: the style settings window. It edits the live style settings record
// (interface language, locale options, scale, brand, the brand's font and themes, a theme's
// palette) in memory and stores it on OK or Apply, which also applies the style again; then
// it announces the new style through applyPreset(). A change of language or locale needs a
// new process: the window asks, and ends in restartPellora() when the user agrees.
//
// The style object creates the one window together with its pages and owns it:
//
//     connect(menuAction, SIGNAL(triggered()), settingsPages, SLOT(toShow()));
//     connect(settingsPages, SIGNAL(applyPreset()), this, SLOT(changeStyles()));
//     connect(settingsPages, SIGNAL(restartPellora()), app, SLOT(appRestart()));
//
// Closing the window only hides it; toShow() reads every control from the record again, so
// what was not applied is dropped (themes added or removed and locale options stay in the
// record until the next save). Ctrl+0 turns the immediate-apply mode on and off: while it is
// on, a new font, colour or simple-palette choice applies at once, and the keys 0 and 9 step
// every colour lighter or darker. GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zowidgets.h"

#include <QFormLayout>
#include <QList>
#include <QMap>
#include <QPushButton>

class LocaleSettings;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ZoColorButton;

namespace Ui {

struct SettingsWidgetForm {
    QGridLayout* gridLayout;
    QLabel* labelLang;
    QGridLayout* gridLayout_2;
    QComboBox* cmbLanguage;
    ZoStyleIcon<QPushButton>* locale;
    QLabel* labelScale;
    QComboBox* cmbScale;
    QLabel* labelBrand;
    QComboBox* cmbBrand;
    QLabel* labelFont;
    QComboBox* fontComboBox;
    QLabel* labelPreset;
    QComboBox* cmbPresetName;
    QHBoxLayout* horizontalLayout_2;
    ZoStyleIcon<QPushButton>* btnAddPreset;
    ZoStyleIcon<QPushButton>* btnRemovePreset;
    QHBoxLayout* horizontalLayout_4;
    QLabel* labelSPalette;
    QCheckBox* simplePalette;
    QScrollArea* scrColorList;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout;
    QWidget* wdColorList;
    QHBoxLayout* horizontalLayout;
    ZoStyleIcon<QPushButton>* btnOK;
    ZoStyleIcon<QPushButton>* btnCancel;
    ZoStyleIcon<QPushButton>* btnApply;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

namespace ZoConf {

struct StyleConf;
struct XmlPalette;
struct XmlColor;

class SettingsWidget : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    // `conf` is the style object's record (not owned).
    explicit SettingsWidget(StyleConf* conf, QWidget* parent = nullptr);
    ~SettingsWidget() override;

    const Ui::SettingsWidgetForm& settingsForm() const { return *zForm; }
    // One per palette colour, in the order of the palette keys.
    const QList<ZoColorButton*>& colorButtons() const { return zColorButtons; }
    bool restartNeeded() const { return zRestartNeeded; }
    bool immediateApply() const { return zImmediate; }

signals:
    // The style settings were stored and applied; listeners restyle themselves.
    void applyPreset();
    // The user agreed to restart the program.
    void restartPellora();

public slots:
    // Shows the theme of that item of the theme list.
    void on_cmbPresetName_currentIndexChanged(int index);
    // Adds a copy of the shown theme under a name the user gives.
    void on_btnAddPreset_clicked(bool checked = false);
    // Removes the shown theme once the user confirms; never a locked one.
    void on_btnRemovePreset_clicked(bool checked = false);
    void on_btnOK_clicked(bool checked = false);
    void on_btnCancel_clicked(bool checked = false);
    void on_btnApply_clicked(bool checked = false);
    void changedLanguage();
    // The scale is taken when the settings are applied.
    void changedScale();
    // Reads every control from the record, then brings the window to the front.
    void toShow();
    // Runs the locale dialog; a change goes into the record at once and needs a restart.
    void changeLocale();
    // Fills the font choice and the theme list from the chosen brand.
    void changedBrand();
    // Stores and applies the record as it is, refreshes the window and announces applyPreset();
    // for changes made outside the window.
    void saveAndApply();

private slots:
    void privateChangeStyleImmediately();
    void setSimplePalette(bool is);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Takes the controls' values into the record, stores and applies it, announces the new
    // style and asks for the restart when the language or locale changed.
    void applySettings();
    void fillControls();
    void fillColorList(XmlPalette& palette, bool readOnly, bool simple);
    int addColorRow(int index, const QString& label, XmlColor& color, bool readOnly, bool hidden);
    void storeBrandEdits();
    // Applies and brings the window back to the front, in immediate-apply mode.
    void applyImmediately();

    Ui::SettingsWidgetForm* zForm;
    QList<ZoColorButton*> zColorButtons;
    QMap<int, QFormLayout::TakeRowResult> zHiddenRows;
    StyleConf* zConf;
    bool zRestartNeeded = false;
    bool zImmediate = false;
    LocaleSettings* zLocale = nullptr;
    QLabel* zGraphicalHeader = nullptr;
    QList<QLabel*> zSectionHeaders;
    QFormLayout* zColorLayout = nullptr;
};

} // namespace ZoConf
