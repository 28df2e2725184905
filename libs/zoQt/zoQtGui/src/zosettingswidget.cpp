// The style settings window.
#include "zosettingswidget.h"

#include "zolabels_p.h"
#include "zomessages.h"
#include "zosmallwidgets.h"
#include "zostyleconf.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zotranslatorsettings.h"
#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

struct ColorRow {
    const char* label;
    bool hiddenWhenSimple;
};

// One row per palette colour, in the order of the palette keys.
const ColorRow kColorRows[ZoConf::PaletteKeyCount] = {
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Window"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Window Text"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Main Tabs Background"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Main Tabs Foreground"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Button"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Button Text"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Button Icon"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Frequently Used Button Icon"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Base"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Alternate Base"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Vertical Grid Line"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Horizontal Grid Line"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Text"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Forum Background"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Task Background"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Current Row"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Highlight"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Active Background"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Active Foreground"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "'Good' color"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "'Bad' color"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Progress Line Background"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Progress Line Foreground"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Progress Line Done"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Task Timeline"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Event Timeline"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Links Line"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Non-working Time"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Vertical Grid Line"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Horizontal Grid Line"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Resources Underload"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Resources Normal Load"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Resources Overload"), true},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Definition"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Review"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Report"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Note"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Client Review"), false},
    {QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Resource Report"), false},
};

struct Section {
    int firstRow;
    const char* title;
};

const Section kSections[] = {
    {ZoConf::WindowColor, QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Main Colors")},
    {ZoConf::Good, QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Indication Colors")},
    {ZoConf::GanttTask, QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Graphical Colors")},
    {ZoConf::Definition, QT_TRANSLATE_NOOP("ZoConf::SettingsWidget", "Message Type Colors")},
};
constexpr int kGraphicalSection = 2;

const struct {
    const char* text;
    double factor;
} kScales[] = {
    {"75%", 0.75}, {"90%", 0.9}, {"100%", 1.0}, {"110%", 1.1}, {"125%", 1.25}, {"150%", 1.5}, {"175%", 1.75}, {"200%", 2.0},
};

template <class T> T* named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// ---- The form ----

void Ui::SettingsWidgetForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("SettingsWidgetForm"));
    widget->resize(508, 577);
    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    labelLang = named<QLabel>(widget, "labelLang");
    gridLayout->addWidget(labelLang, 0, 0);
    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(-1, 0, -1, -1);
    cmbLanguage = named<QComboBox>(widget, "cmbLanguage");
    cmbLanguage->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    gridLayout_2->addWidget(cmbLanguage, 0, 0);
    locale = named<ZoStyleIcon<QPushButton>>(widget, "locale");
    locale->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_2->addWidget(locale, 0, 1);
    gridLayout->addLayout(gridLayout_2, 0, 1);

    labelScale = named<QLabel>(widget, "labelScale");
    gridLayout->addWidget(labelScale, 6, 0);
    cmbScale = named<QComboBox>(widget, "cmbScale");
    gridLayout->addWidget(cmbScale, 6, 1);
    labelBrand = named<QLabel>(widget, "labelBrand");
    gridLayout->addWidget(labelBrand, 7, 0);
    cmbBrand = named<QComboBox>(widget, "cmbBrand");
    gridLayout->addWidget(cmbBrand, 7, 1);
    labelFont = named<QLabel>(widget, "labelFont");
    gridLayout->addWidget(labelFont, 8, 0);
    fontComboBox = named<QComboBox>(widget, "fontComboBox");
    gridLayout->addWidget(fontComboBox, 8, 1);
    labelPreset = named<QLabel>(widget, "labelPreset");
    gridLayout->addWidget(labelPreset, 9, 0);
    cmbPresetName = named<QComboBox>(widget, "cmbPresetName");
    gridLayout->addWidget(cmbPresetName, 9, 1);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnAddPreset = named<ZoStyleIcon<QPushButton>>(widget, "btnAddPreset");
    horizontalLayout_2->addWidget(btnAddPreset);
    btnRemovePreset = named<ZoStyleIcon<QPushButton>>(widget, "btnRemovePreset");
    horizontalLayout_2->addWidget(btnRemovePreset);
    gridLayout->addLayout(horizontalLayout_2, 10, 1);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    gridLayout->addLayout(horizontalLayout_4, 12, 1);

    labelSPalette = named<QLabel>(widget, "labelSPalette");
    gridLayout->addWidget(labelSPalette, 14, 0);
    simplePalette = named<QCheckBox>(widget, "simplePalette");
    gridLayout->addWidget(simplePalette, 14, 1);

    scrColorList = named<QScrollArea>(widget, "scrColorList");
    scrColorList->setMinimumHeight(250);
    scrColorList->setWidgetResizable(true);
    scrollAreaWidgetContents = named<QWidget>(nullptr, "scrollAreaWidgetContents");
    verticalLayout = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    wdColorList = named<QWidget>(scrollAreaWidgetContents, "wdColorList");
    verticalLayout->addWidget(wdColorList);
    scrColorList->setWidget(scrollAreaWidgetContents);
    gridLayout->addWidget(scrColorList, 15, 0, 1, 2);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = named<ZoStyleIcon<QPushButton>>(widget, "btnOK");
    horizontalLayout->addWidget(btnOK);
    btnCancel = named<ZoStyleIcon<QPushButton>>(widget, "btnCancel");
    horizontalLayout->addWidget(btnCancel);
    btnApply = named<ZoStyleIcon<QPushButton>>(widget, "btnApply");
    horizontalLayout->addWidget(btnApply);
    gridLayout->addLayout(horizontalLayout, 16, 0, 1, 2);

    retranslateUi(widget);
    QMetaObject::connectSlotsByName(widget);
}

void Ui::SettingsWidgetForm::retranslateUi(QWidget* widget)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SettingsWidgetForm", text); };
    widget->setWindowTitle(tr("Styles"));
    labelLang->setText(tr("GUI Language"));
    locale->setText(tr("Locale..."));
    labelScale->setText(tr("Application scale"));
    labelBrand->setText(tr("Brand"));
    labelFont->setText(tr("Font"));
    labelPreset->setText(tr("Settings Preset"));
    btnAddPreset->setText(tr("Add ..."));
    btnRemovePreset->setText(tr("Remove"));
    labelSPalette->setText(tr("Simple Palette"));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
    btnApply->setText(tr("Apply"));
}

namespace ZoConf {

// ---- Construction ----

SettingsWidget::SettingsWidget(StyleConf* conf, QWidget* parent)
    : ZoStatWidget<ZoQWidgetPrivate>(parent, Qt::WindowFlags()), zForm(new Ui::SettingsWidgetForm), zConf(conf)
{
    zForm->setupUi(this);
    zColorLayout = new QFormLayout(zForm->wdColorList);
    for (QLabel* label : {zForm->labelLang, zForm->labelScale, zForm->labelBrand, zForm->labelFont,
                          zForm->labelPreset, zForm->labelSPalette})
        label->setFont(font());

    connect(zForm->cmbLanguage, SIGNAL(currentIndexChanged(int)), this, SLOT(changedLanguage()),
            Qt::UniqueConnection);
    connect(zForm->locale, SIGNAL(clicked()), this, SLOT(changeLocale()), Qt::UniqueConnection);
    zForm->fontComboBox->addItems(fontFamilies());
    for (const auto& scale : kScales)
        zForm->cmbScale->addItem(QString::fromLatin1(scale.text), scale.factor);
    connect(zForm->cmbScale, SIGNAL(currentIndexChanged(int)), this, SLOT(changedScale()), Qt::UniqueConnection);
    connect(zForm->cmbBrand, SIGNAL(currentIndexChanged(int)), this, SLOT(changedBrand()), Qt::UniqueConnection);

    fillControls();

    // Only after the first fill, so that filling never applies anything.
    connect(zForm->fontComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(privateChangeStyleImmediately()));
    connect(zForm->simplePalette, SIGNAL(clicked(bool)), this, SLOT(setSimplePalette(bool)));
}

SettingsWidget::~SettingsWidget()
{
    // The widgets of a row taken out of the layout belong to the colour list; only the layout
    // items that held them are ours.
    for (const QFormLayout::TakeRowResult& row : std::as_const(zHiddenRows)) {
        delete row.labelItem;
        delete row.fieldItem;
    }
    delete zForm;
}

// ---- Filling the controls ----

void SettingsWidget::fillControls()
{
    fillLanguageCombo(zForm->cmbLanguage, zConf);

    const double scale = zConf->applicationScale.xGet();
    int scaleItem = 0;
    for (int i = 0; i < zForm->cmbScale->count(); ++i)
        if (zForm->cmbScale->itemData(i).toDouble() == scale)
            scaleItem = i;
    zForm->cmbScale->setCurrentIndex(scaleItem);

    {
        const QSignalBlocker block(zForm->cmbBrand);
        zForm->cmbBrand->clear();
        const QString current = toQString(zConf->currentBrand.xGet());
        int brandItem = -1;
        for (int i = 0; i < zConf->brands.xSize(); ++i) {
            const QString name = toQString(zConf->brands[i].name.xGet());
            zForm->cmbBrand->addItem(name);
            if (brandItem < 0 && name == current)
                brandItem = i;
        }
        zForm->cmbBrand->setCurrentIndex(brandItem >= 0 ? brandItem : (zForm->cmbBrand->count() > 0 ? 0 : -1));
    }
    changedBrand();
}

void SettingsWidget::changedBrand()
{
    if (zForm->cmbBrand->currentIndex() < 0) {
        on_cmbPresetName_currentIndexChanged(-1);
        return;
    }
    XmlBrand* brand = zConf->brandByName(toVimuString(zForm->cmbBrand->currentText()));
    if (!brand)
        return;
    zForm->fontComboBox->setEnabled(true);
    {
        const QSignalBlocker block(zForm->fontComboBox);
        zForm->fontComboBox->setCurrentIndex(
            zForm->fontComboBox->findText(toQString(brand->font.family.xGet()), Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    {
        const QSignalBlocker block(zForm->cmbPresetName);
        zForm->cmbPresetName->clear();
        const QString current = toQString(brand->currentTheme.xGet());
        int themeItem = -1;
        for (int i = 0; i < brand->themes.xSize(); ++i) {
            const XmlTheme& theme = brand->themes[i];
            const QString name = toQString(theme.name.xGet());
            zForm->cmbPresetName->addItem(theme.locked.xGet() ? QIcon(QStringLiteral(":/main/lock.png")) : QIcon(),
                                          name);
            if (themeItem < 0 && name == current)
                themeItem = i;
        }
        zForm->cmbPresetName->setCurrentIndex(themeItem >= 0 ? themeItem : (brand->themes.xSize() > 0 ? 0 : -1));
    }
    on_cmbPresetName_currentIndexChanged(zForm->cmbPresetName->currentIndex());
}

void SettingsWidget::on_cmbPresetName_currentIndexChanged(int index)
{
    if (zConf->brands.xSize() == 0) {
        zForm->btnRemovePreset->setEnabled(false);
        zForm->simplePalette->setEnabled(false);
        zForm->fontComboBox->setEnabled(false);
        return;
    }
    if (index < 0 || index >= zForm->cmbPresetName->count())
        return;
    XmlTheme* theme = zConf->themeByName(toVimuString(zForm->cmbBrand->currentText()),
                                         toVimuString(zForm->cmbPresetName->itemText(index)));
    if (!theme)
        return;
    const QSignalBlocker block(zForm->simplePalette);
    const bool locked = theme->locked.xGet();
    const bool simple = theme->simplePalette.xGet();
    zForm->simplePalette->setChecked(simple);
    zForm->btnRemovePreset->setEnabled(!locked);
    zForm->simplePalette->setEnabled(!locked);
    fillColorList(theme->palette, locked, simple);
}

void SettingsWidget::fillColorList(XmlPalette& palette, bool readOnly, bool simple)
{
    for (auto it = zHiddenRows.cbegin(); it != zHiddenRows.cend(); ++it) {
        QWidget* label = it->labelItem ? it->labelItem->widget() : nullptr;
        QWidget* field = it->fieldItem ? it->fieldItem->widget() : nullptr;
        zColorLayout->insertRow(it.key(), label, field);
        if (label)
            label->show();
        if (field)
            field->show();
        delete it->labelItem;
        delete it->fieldItem;
    }
    zHiddenRows.clear();

    const bool firstBuild = zColorButtons.isEmpty();
    int index = 0;
    for (int s = 0; s < int(std::size(kSections)); ++s) {
        if (firstBuild) {
            auto* header = new QLabel(tr(kSections[s].title), zForm->wdColorList);
            ZoPrivate::boldUnderlined(header, font());
            zColorLayout->addRow(header);
            zSectionHeaders.append(header);
            if (s == kGraphicalSection)
                zGraphicalHeader = header;
        }
        const int end = s + 1 < int(std::size(kSections)) ? kSections[s + 1].firstRow : PaletteKeyCount;
        while (index < end)
            index = addColorRow(index, tr(kColorRows[index].label), palette[index], readOnly,
                                simple && kColorRows[index].hiddenWhenSimple);
    }
    zGraphicalHeader->setVisible(!simple);

    // From the last row up, so that the rows not yet visited keep their numbers.
    for (int i = int(zColorButtons.size()) - 1; i >= 0; --i) {
        ZoColorButton* button = zColorButtons.at(i);
        if (!button->isHidden())
            continue;
        int row = -1;
        QFormLayout::ItemRole role;
        zColorLayout->getWidgetPosition(button, &row, &role);
        if (row < 0)
            continue;
        const QFormLayout::TakeRowResult taken = zColorLayout->takeRow(row);
        if (taken.labelItem && taken.labelItem->widget())
            taken.labelItem->widget()->hide();
        const auto earlier = zHiddenRows.constFind(row);
        if (earlier != zHiddenRows.cend()) {
            delete earlier->labelItem;
            delete earlier->fieldItem;
        }
        zHiddenRows.insert(row, taken);
    }
}

int SettingsWidget::addColorRow(int index, const QString& label, XmlColor& color, bool readOnly, bool hidden)
{
    if (index >= zColorButtons.size()) {
        auto* text = new QLabel(label, zForm->wdColorList);
        auto* button = new ZoColorButton(zForm->wdColorList);
        connect(button, SIGNAL(activated(QColor)), this, SLOT(privateChangeStyleImmediately()));
        zColorLayout->addRow(text, button);
        zColorButtons.append(button);
    }
    ZoColorButton* button = zColorButtons.at(index);
    button->readOnly = readOnly;
    button->bindRecord(&color.rgba);
    button->setHidden(hidden);
    return index + 1;
}

// ---- Applying ----

void SettingsWidget::applySettings()
{
    const QStringList languages = interfaceLanguageNames();
    const int language = zForm->cmbLanguage->currentData().toInt();
    zConf->langCode.xSet(toVimuString(languageCodeFor(languages.value(language, languages.value(0)))));
    zConf->applicationScale.xSet(zForm->cmbScale->currentData().toDouble());
    zConf->currentBrand.xSet(toVimuString(zForm->cmbBrand->currentText()));
    storeBrandEdits();
    saveStyleSettings();
    fillControls();
    emit applyPreset();

    if (!zRestartNeeded)
        return;
    zRestartNeeded = false;
    const QMessageBox::StandardButton answer = messageQuestion(
        this, tr("Change language/locale"),
        tr("Pellora must be restarted to apply changes. Do you want to restart pellora?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        emit restartPellora();
}

void SettingsWidget::storeBrandEdits()
{
    try {
        const Vimu::String brandName = toVimuString(zForm->cmbBrand->currentText());
        XmlBrand* brand = zConf->brandByName(brandName);
        if (!brand)
            return;
        // A combo without a current item names no font: the brand keeps its own.
        const QString family = zForm->fontComboBox->currentText();
        if (zForm->fontComboBox->currentIndex() >= 0 && !family.isEmpty())
            brand->font.family.xSet(toVimuString(QFont(family, 10).family()));
        const Vimu::String themeName = toVimuString(zForm->cmbPresetName->currentText());
        brand->currentTheme.xSet(themeName);
        XmlTheme* theme = StyleConf::findTheme(*brand, themeName);
        if (!theme)
            return;
        theme->simplePalette.xSet(zForm->simplePalette->isChecked());
        // Into the theme found now: the records the buttons were bound to when the theme was
        // shown may be gone since (the theme removed, the list copied into the user's own).
        for (int key = 0; key < zColorButtons.size() && key < PaletteKeyCount; ++key)
            setXmlColor(theme->palette[key], zColorButtons.at(key)->color());
    } catch (const Vimu::Error& error) {
        if (error.code() != Vimu::errAccessDenied().code())
            throw;
        // A value that the global file holds and the user's file may not replace: what was
        // stored so far stands, and the rest of the apply goes on.
        Vimu::printWarning(error, Vimu::String("Style settings"));
    }
}

void SettingsWidget::saveAndApply()
{
    saveStyleSettings();
    fillControls();
    emit applyPreset();
}

void SettingsWidget::applyImmediately()
{
    applySettings();
    bringToFront(this);
}

void SettingsWidget::on_btnOK_clicked(bool)
{
    applySettings();
    close();
}

void SettingsWidget::on_btnCancel_clicked(bool) { close(); }

void SettingsWidget::on_btnApply_clicked(bool) { applySettings(); }

void SettingsWidget::changedLanguage() { zRestartNeeded = true; }

void SettingsWidget::changedScale() {}

void SettingsWidget::toShow()
{
    fillControls();
    bringToFront(this);
}

void SettingsWidget::privateChangeStyleImmediately()
{
    if (zImmediate)
        applyImmediately();
}

void SettingsWidget::setSimplePalette(bool is)
{
    XmlTheme* theme = zConf->themeByName(toVimuString(zForm->cmbBrand->currentText()),
                                         toVimuString(zForm->cmbPresetName->currentText()));
    if (theme)
        fillColorList(theme->palette, theme->locked.xGet(), is);
    if (zImmediate)
        applyImmediately();
}

// ---- Themes ----

void SettingsWidget::on_btnAddPreset_clicked(bool)
{
    XmlBrand* brand = zConf->brandByName(toVimuString(zForm->cmbBrand->currentText()));
    XmlTheme* source = brand ? StyleConf::findTheme(*brand, toVimuString(zForm->cmbPresetName->currentText())) : nullptr;
    if (!source)
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("New Theme"), tr("Theme Name"), QLineEdit::Normal,
                                               toQString(source->name.xGet()) + tr(" (copy)"), &ok);
    if (!ok)
        return;
    if (name.isEmpty()) {
        messageWarning(this, tr("Warning"), tr("Preset name cannot be empty"), QMessageBox::Ok);
        return;
    }
    // The dialog ran an event loop: look the records up again.
    brand = zConf->brandByName(toVimuString(zForm->cmbBrand->currentText()));
    source = brand ? StyleConf::findTheme(*brand, toVimuString(zForm->cmbPresetName->currentText())) : nullptr;
    if (!source)
        return;
    if (StyleConf::hasTheme(*brand, toVimuString(name))) {
        messageWarning(this, tr("Warning"), tr("Theme '%1' already exists").arg(name), QMessageBox::Ok);
        return;
    }
    StyleConf::copyTheme(*brand, toVimuString(name), *source);
    {
        const QSignalBlocker block(zForm->cmbPresetName);
        zForm->cmbPresetName->addItem(name);
        zForm->cmbPresetName->setCurrentIndex(zForm->cmbPresetName->count() - 1);
    }
    on_cmbPresetName_currentIndexChanged(zForm->cmbPresetName->count() - 1);
}

void SettingsWidget::on_btnRemovePreset_clicked(bool)
{
    const QString brandName = zForm->cmbBrand->currentText();
    const QString themeName = zForm->cmbPresetName->currentText();
    const int index = zForm->cmbPresetName->currentIndex();
    const XmlTheme* theme = zConf->themeByName(toVimuString(brandName), toVimuString(themeName));
    if (!theme || theme->locked.xGet())
        return;
    if (messageQuestion(this, tr("Remove Theme"), tr("Are you sure to remove preset '%1' ?").arg(themeName),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The question ran an event loop: only what is still there and still shown goes.
    if (zForm->cmbBrand->currentText() != brandName || zForm->cmbPresetName->currentIndex() != index
        || zForm->cmbPresetName->itemText(index) != themeName)
        return;
    zConf->removeTheme(toVimuString(brandName), toVimuString(themeName));
    const int next = std::max(0, index - 1);
    {
        const QSignalBlocker block(zForm->cmbPresetName);
        zForm->cmbPresetName->removeItem(index);
        zForm->cmbPresetName->setCurrentIndex(zForm->cmbPresetName->count() > 0 ? next : -1);
    }
    on_cmbPresetName_currentIndexChanged(zForm->cmbPresetName->currentIndex());
}

// ---- Locale ----

void SettingsWidget::changeLocale()
{
    if (!zLocale)
        zLocale = new LocaleSettings(this);
    zLocale->setUseSystemLocale(zConf->osLocale.xGet());
    zLocale->setCalendar(zConf->calendar.xGet());
    if (!zLocale->exec())
        return;
    const bool osLocale = zLocale->useSystemLocale();
    const int calendar = zLocale->calendar();
    if (osLocale == zConf->osLocale.xGet() && calendar == zConf->calendar.xGet())
        return;
    zConf->osLocale.xSet(osLocale);
    zConf->calendar.xSet(calendar);
    zRestartNeeded = true;
}

// ---- Events ----

void SettingsWidget::keyPressEvent(QKeyEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::keyPressEvent(event);
    if (event->key() == Qt::Key_0 && (event->modifiers() & Qt::ControlModifier)) {
        zImmediate = !zImmediate;
        if (zImmediate)
            applyImmediately();
        return;
    }
    if (!zImmediate || (event->key() != Qt::Key_0 && event->key() != Qt::Key_9))
        return;
    for (ZoColorButton* button : std::as_const(zColorButtons)) {
        if (event->key() == Qt::Key_0)
            button->lighten();
        else
            button->darken();
    }
    applyImmediately();
}

void SettingsWidget::showEvent(QShowEvent* event)
{
    setGeometry(centeredRect(this, QRect(QPoint(-1, -1), size())));
    ZoStatWidget<ZoQWidgetPrivate>::showEvent(event);
}

} // namespace ZoConf
