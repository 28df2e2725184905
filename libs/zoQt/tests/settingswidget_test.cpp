// The style settings window on the process-wide style object: what it shows of the record,
// how its edits are applied, stored or dropped, the theme list, the locale options, the
// restart question and the immediate-apply keys. Screenshots go to "screenshots/".
#include "support/zotest.h"

#include "zobrands.h"
#include "zosettingswidget.h"
#include "zosmallwidgets.h"
#include "zostyleconf.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zotranslatorsettings.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace ZoConf;

namespace {

// Answers every message box shown while it lives with `answer` and keeps their texts.
class MessageBoxes {
public:
    explicit MessageBoxes(QMessageBox::StandardButton reply) : answer(reply)
    {
        QObject::connect(&zPoll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Boxes live on the stack: a later one may have the address of an earlier one.
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            texts.append(box->text());
            titles.append(box->windowTitle());
            defaults.append(box->standardButton(box->defaultButton()));
            QAbstractButton* button = box->button(answer);
            if (button)
                button->click();
            else
                box->reject();
        });
        zPoll.start(10);
    }

    QStringList texts;
    QStringList titles;
    QList<QMessageBox::StandardButton> defaults;
    QMessageBox::StandardButton answer;

private:
    QTimer zPoll;
};

class SettingsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::styleWithPages();
        window = styleSettings()->settingsPages;
        conf = styleSettings()->conf;
        ASSERT_NE(window, nullptr);
        // Every test starts from the built-in brand alone, nothing stored.
        QFile::remove(personalFile());
        conf->loadKeepingValues(Vimu::String());
        conf->ensureBuiltInBrand();
        conf->brands[0].currentTheme.xSet(Vimu::String("Dark"));
        conf->langCode.xSet(Vimu::String("en"));
        styleSettings()->applyStyle();
        window->toShow();
    }
    void TearDown() override
    {
        window->close();
        QFile::remove(personalFile());
    }

    QString personalFile() const { return ZoTest::configDir() + QStringLiteral("/style.personal.conf"); }
    const Ui::SettingsWidgetForm& form() const { return window->settingsForm(); }
    XmlBrand& pellora() { return *conf->brandByName(Vimu::String("Pellora")); }
    // An unlocked copy of "Dark" in the built-in brand, shown.
    void showOwnTheme(const char* name)
    {
        StyleConf::copyTheme(pellora(), Vimu::String(name), *conf->themeByName(Vimu::String("Pellora"),
                                                                              Vimu::String("Dark")));
        pellora().currentTheme.xSet(Vimu::String(name));
        window->toShow();
    }
    // The texts of the colour list's labels that are shown, top to bottom.
    QStringList shownLabels()
    {
        form().wdColorList->layout()->activate();
        QList<QLabel*> labels;
        for (QLabel* label : form().wdColorList->findChildren<QLabel*>())
            if (!label->isHidden())
                labels.append(label);
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        QStringList texts;
        for (QLabel* label : labels)
            texts.append(label->text());
        return texts;
    }
    QColor recordColor(const char* theme, int key)
    {
        return QColor(toQString(conf->themeByName(Vimu::String("Pellora"), Vimu::String(theme))->palette[key].rgba.xGet()));
    }
    void screenshot(const QString& name)
    {
        // The layouts settle in posted events, as they would before the window paints.
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral("screenshots"));
        QSaveFile file(QStringLiteral("screenshots/settingswidget_%1.png").arg(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(window->grab().save(&file, "PNG"));
        ASSERT_TRUE(file.commit());
    }

    SettingsWidget* window = nullptr;
    StyleConf* conf = nullptr;
};

const QStringList kAllRows = {
    "Main Colors", "Window", "Window Text", "Main Tabs Background", "Main Tabs Foreground", "Button", "Button Text",
    "Button Icon", "Frequently Used Button Icon", "Base", "Alternate Base", "Vertical Grid Line",
    "Horizontal Grid Line", "Text", "Forum Background", "Task Background", "Current Row", "Highlight",
    "Active Background", "Active Foreground", "Indication Colors", "'Good' color", "'Bad' color",
    "Progress Line Background", "Progress Line Foreground", "Progress Line Done", "Graphical Colors",
    "Task Timeline", "Event Timeline", "Links Line", "Non-working Time", "Vertical Grid Line",
    "Horizontal Grid Line", "Resources Underload", "Resources Normal Load", "Resources Overload",
    "Message Type Colors", "Definition", "Review", "Report", "Note", "Client Review", "Resource Report"};

const QStringList kSimpleRows = {"Main Colors", "Window", "Text", "Active Background", "Active Foreground",
                                 "Indication Colors", "'Good' color", "'Bad' color", "Message Type Colors",
                                 "Definition", "Review", "Report", "Note", "Client Review", "Resource Report"};

} // namespace

TEST_F(SettingsWidgetTest, ShowsTheRecord)
{
    EXPECT_EQ(window->objectName(), "SettingsWidgetForm");
    EXPECT_EQ(window->windowTitle(), "Styles");
    EXPECT_EQ(window->parent(), nullptr);
    ASSERT_EQ(window->colorButtons().size(), PaletteKeyCount);
    EXPECT_EQ(shownLabels(), kAllRows);
    EXPECT_EQ(form().cmbScale->count(), 8);
    EXPECT_EQ(form().cmbScale->currentText(), "100%");
    EXPECT_EQ(form().cmbBrand->currentText(), "Pellora");
    EXPECT_EQ(form().cmbLanguage->currentText(), currentLanguageName());
    ASSERT_EQ(form().cmbPresetName->count(), 2);
    EXPECT_EQ(form().cmbPresetName->currentText(), "Dark");
    EXPECT_FALSE(form().cmbPresetName->itemIcon(0).isNull());
    // A locked theme: read-only colours, neither its flag nor its removal offered.
    EXPECT_FALSE(form().btnRemovePreset->isEnabled());
    EXPECT_FALSE(form().simplePalette->isEnabled());
    for (int key = 0; key < PaletteKeyCount; ++key) {
        EXPECT_TRUE(window->colorButtons().at(key)->readOnly);
        EXPECT_EQ(window->colorButtons().at(key)->color(), recordColor("Dark", key)) << key;
    }
    screenshot("dark");

    // Another theme shows its own colours.
    form().cmbPresetName->setCurrentIndex(1);
    EXPECT_EQ(window->colorButtons().at(WindowColor)->color(), recordColor("Light", WindowColor));
    EXPECT_NE(recordColor("Light", WindowColor), recordColor("Dark", WindowColor));
    form().btnApply->click();
    EXPECT_EQ(currentThemeName(), "Light");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), recordColor("Light", WindowColor));
    screenshot("light");

    // Values that name nothing: the first scale, brand and theme; a family not offered
    // leaves the font choice empty.
    conf->applicationScale.xSet(1.3);
    conf->currentBrand.xSet(Vimu::String("Nobody"));
    pellora().currentTheme.xSet(Vimu::String("Nothing"));
    pellora().font.family.xSet(Vimu::String("No Such Family"));
    window->toShow();
    EXPECT_EQ(form().cmbScale->currentText(), "75%");
    EXPECT_EQ(form().cmbBrand->currentText(), "Pellora");
    EXPECT_EQ(form().cmbPresetName->currentText(), "Dark");
    EXPECT_EQ(form().fontComboBox->currentIndex(), -1);
    // The apply stores what is shown; with no font chosen the brand keeps its family.
    form().btnApply->click();
    EXPECT_EQ(conf->applicationScale.xGet(), 0.75);
    EXPECT_EQ(toQString(conf->currentBrand.xGet()), "Pellora");
    EXPECT_EQ(toQString(pellora().currentTheme.xGet()), "Dark");
    EXPECT_EQ(toQString(pellora().font.family.xGet()), "No Such Family");
}

TEST_F(SettingsWidgetTest, SimplePaletteRowsHideAndReturn)
{
    showOwnTheme("Mine");
    EXPECT_TRUE(form().simplePalette->isEnabled());
    EXPECT_TRUE(form().btnRemovePreset->isEnabled());
    EXPECT_FALSE(window->colorButtons().at(0)->readOnly);
    auto* rows = static_cast<QFormLayout*>(form().wdColorList->layout());
    const int allRows = rows->rowCount();

    form().simplePalette->click();
    EXPECT_EQ(shownLabels(), kSimpleRows);
    EXPECT_EQ(rows->rowCount(), allRows - 27);
    // No gaps: each shown row follows the one above at the layout's spacing.
    QList<QWidget*> shown;
    for (QWidget* w : form().wdColorList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && qobject_cast<QLabel*>(w))
            shown.append(w);
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    int maxGap = 0;
    for (qsizetype i = 1; i < shown.size(); ++i)
        maxGap = std::max(maxGap, shown[i]->y() - shown[i - 1]->y());
    EXPECT_LE(maxGap, window->colorButtons().at(0)->sizeHint().height() + rows->verticalSpacing() + 2);
    screenshot("simple");
    // Shown only; stored on apply.
    EXPECT_FALSE(conf->themeByName(Vimu::String("Pellora"), Vimu::String("Mine"))->simplePalette.xGet());

    // Another theme and back: the flag of each theme decides.
    form().cmbPresetName->setCurrentIndex(0);
    EXPECT_EQ(shownLabels(), kAllRows);
    form().cmbPresetName->setCurrentIndex(2);
    EXPECT_EQ(shownLabels(), kAllRows);
    form().simplePalette->click();
    EXPECT_EQ(shownLabels(), kSimpleRows);
    form().btnApply->click();
    EXPECT_TRUE(conf->themeByName(Vimu::String("Pellora"), Vimu::String("Mine"))->simplePalette.xGet());
    EXPECT_TRUE(ZoTest::readFile(personalFile()).contains("<simplePalette>true</simplePalette>"));
    EXPECT_EQ(shownLabels(), kSimpleRows);

    // Off again: every row back in its place, each button on its own colour.
    form().simplePalette->click();
    EXPECT_EQ(shownLabels(), kAllRows);
    EXPECT_EQ(rows->rowCount(), allRows);
    for (int key = 0; key < PaletteKeyCount; ++key) {
        int row = -1;
        QFormLayout::ItemRole role;
        rows->getWidgetPosition(window->colorButtons().at(key), &row, &role);
        EXPECT_EQ(row, key + 1 + (key >= Good) + (key >= GanttTask) + (key >= Definition)) << key;
        EXPECT_EQ(window->colorButtons().at(key)->color(), recordColor("Mine", key)) << key;
    }
}

TEST_F(SettingsWidgetTest, ApplyStoresAndAnnouncesOnceWithoutQuestion)
{
    showOwnTheme("Mine");
    QSignalSpy presets(window, SIGNAL(applyPreset()));
    QSignalSpy palettes(ZoStyleSingleton::instance(), SIGNAL(paletteChanged()));
    QSignalSpy restarts(window, SIGNAL(restartPellora()));
    MessageBoxes boxes(QMessageBox::Yes);

    form().cmbScale->setCurrentIndex(form().cmbScale->findText("110%"));
    window->colorButtons().at(WindowColor)->setColor(QColor("#ff123456"));
    const QString family = form().fontComboBox->itemText(0);
    form().fontComboBox->setCurrentIndex(0);
    EXPECT_TRUE(presets.isEmpty()) << "applied before Apply";
    EXPECT_EQ(recordColor("Mine", WindowColor), recordColor("Dark", WindowColor));

    form().btnApply->click();
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(palettes.count(), 1);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(restarts.isEmpty());
    EXPECT_EQ(conf->applicationScale.xGet(), 1.1);
    EXPECT_EQ(styleScale(), 1.1);
    EXPECT_EQ(toQString(pellora().font.family.xGet()), family);
    EXPECT_EQ(recordColor("Mine", WindowColor), QColor("#ff123456"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#123456"));
    StyleConf reread{Vimu::String()};
    reread.xSetLocalDir(toVimuString(ZoTest::configDir()));
    reread.xLoad(Vimu::String());
    EXPECT_EQ(reread.applicationScale.xGet(), 1.1);
    ASSERT_NE(reread.themeByName(Vimu::String("Pellora"), Vimu::String("Mine")), nullptr);
    EXPECT_EQ(toQString(reread.themeByName(Vimu::String("Pellora"), Vimu::String("Mine"))->palette[WindowColor].rgba.xGet()),
              "#ff123456");
    EXPECT_TRUE(window->isVisible());

    // OK applies and hides the window.
    form().cmbScale->setCurrentIndex(form().cmbScale->findText("100%"));
    form().btnOK->click();
    EXPECT_EQ(presets.count(), 2);
    EXPECT_EQ(conf->applicationScale.xGet(), 1.0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(SettingsWidgetTest, CancelDropsWhatWasNotApplied)
{
    showOwnTheme("Mine");
    form().cmbScale->setCurrentIndex(form().cmbScale->findText("200%"));
    window->colorButtons().at(Text)->setColor(QColor("#ff00ff00"));
    form().simplePalette->click();
    form().btnCancel->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(conf->applicationScale.xGet(), 1.0);
    EXPECT_FALSE(QFile::exists(personalFile()));

    window->toShow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(form().cmbScale->currentText(), "100%");
    EXPECT_FALSE(form().simplePalette->isChecked());
    EXPECT_EQ(shownLabels(), kAllRows);
    EXPECT_EQ(window->colorButtons().at(Text)->color(), recordColor("Mine", Text));
}

TEST_F(SettingsWidgetTest, RestartQuestionOnlyAfterLanguageOrLocale)
{
    QSignalSpy restarts(window, SIGNAL(restartPellora()));
    const int english = form().cmbLanguage->findText("English");
    const int russian = form().cmbLanguage->findText(QStringLiteral("Русский"));
    {
        MessageBoxes boxes(QMessageBox::No);
        form().cmbBrand->setCurrentIndex(0);
        form().cmbScale->setCurrentIndex(form().cmbScale->findText("90%"));
        form().btnApply->click();
        EXPECT_TRUE(boxes.texts.isEmpty());

        // The language: one question, Yes the default; No keeps the program running.
        form().cmbLanguage->setCurrentIndex(form().cmbLanguage->currentIndex() == russian ? english : russian);
        const QString chosen = languageCodeFor(form().cmbLanguage->currentText());
        form().btnApply->click();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.titles[0], "Change language/locale");
        EXPECT_EQ(boxes.texts[0], "Pellora must be restarted to apply changes. Do you want to restart pellora?");
        EXPECT_EQ(boxes.defaults[0], QMessageBox::Yes);
        EXPECT_TRUE(restarts.isEmpty());
        EXPECT_EQ(toQString(conf->langCode.xGet()), chosen);
        EXPECT_TRUE(ZoTest::readFile(personalFile()).contains("<langCode>" + chosen.toUtf8() + "</langCode>"));
        form().btnApply->click();
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    {
        // The unset calendar (-1) matches no choice: the new dialog shows Gregorian, and
        // accepting it stores 0, a change.
        MessageBoxes boxes(QMessageBox::No);
        ASSERT_EQ(conf->calendar.xGet(), -1);
        ZoTest::onModal([](QWidget* modal) { static_cast<ZoQDialog*>(modal)->accept(); });
        form().locale->click();
        EXPECT_EQ(conf->calendar.xGet(), 0);
        EXPECT_TRUE(window->restartNeeded());
        form().btnApply->click();
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    {
        // The locale dialog: a change goes into the record at once and asks on the next apply.
        MessageBoxes boxes(QMessageBox::Yes);
        conf->calendar.xSet(0);
        conf->osLocale.xSet(false);
        ZoTest::onModal([](QWidget* modal) {
            auto* dialog = qobject_cast<LocaleSettings*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->calendar(), 0);
            dialog->setCalendar(8);
            dialog->accept();
        });
        form().locale->click();
        EXPECT_EQ(conf->calendar.xGet(), 8);
        EXPECT_FALSE(conf->osLocale.xGet());
        EXPECT_TRUE(window->restartNeeded());
        EXPECT_FALSE(QFile::exists(personalFile()) && ZoTest::readFile(personalFile()).contains("<calendar>8"));
        form().btnApply->click();
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(restarts.count(), 1);
        EXPECT_TRUE(ZoTest::readFile(personalFile()).contains("<calendar>8</calendar>"));
        EXPECT_FALSE(window->restartNeeded());
    }
    // Accepted unchanged, or cancelled after a change: nothing.
    ZoTest::onModal([](QWidget* modal) { static_cast<ZoQDialog*>(modal)->accept(); });
    form().locale->click();
    EXPECT_FALSE(window->restartNeeded());
    ZoTest::onModal([](QWidget* modal) {
        static_cast<LocaleSettings*>(modal)->setUseSystemLocale(true);
        modal->close();
    });
    form().locale->click();
    EXPECT_FALSE(window->restartNeeded());
    EXPECT_FALSE(conf->osLocale.xGet());

    // Back to English for the tests after this one.
    MessageBoxes boxes(QMessageBox::No);
    form().cmbLanguage->setCurrentIndex(english);
    form().btnApply->click();
    EXPECT_EQ(restarts.count(), 1);
}

TEST_F(SettingsWidgetTest, ThemesAddedAndRemovedWithWarnings)
{
    const auto addNamed = [this](const QString& name, bool accept, QString* proposed = nullptr) {
        ZoTest::onModal([=](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "New Theme");
            EXPECT_EQ(dialog->labelText(), "Theme Name");
            if (proposed)
                *proposed = dialog->textValue();
            dialog->setTextValue(name);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        form().btnAddPreset->click();
    };
    MessageBoxes boxes(QMessageBox::Yes);

    // A copy of the shown theme, unlocked, at the end of the list; in memory only.
    QString proposed;
    addNamed("Mine", true, &proposed);
    EXPECT_EQ(proposed, "Dark (copy)");
    ASSERT_EQ(form().cmbPresetName->count(), 3);
    EXPECT_EQ(form().cmbPresetName->currentText(), "Mine");
    EXPECT_TRUE(form().cmbPresetName->itemIcon(2).isNull());
    EXPECT_TRUE(form().btnRemovePreset->isEnabled());
    const XmlTheme* mine = conf->themeByName(Vimu::String("Pellora"), Vimu::String("Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->locked.xGet());
    EXPECT_EQ(recordColor("Mine", Highlight), recordColor("Dark", Highlight));
    EXPECT_FALSE(QFile::exists(personalFile()));
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Refused: an empty name, a name in use; cancelled: nothing.
    addNamed("", true);
    addNamed("Dark", true);
    addNamed("Other", false);
    EXPECT_EQ(boxes.texts, (QStringList{"Preset name cannot be empty", "Theme 'Dark' already exists"}));
    EXPECT_EQ(boxes.titles, (QStringList{"Warning", "Warning"}));
    EXPECT_EQ(pellora().themes.xSize(), 3);
    EXPECT_EQ(form().cmbPresetName->count(), 3);
    boxes.texts.clear();

    addNamed("Second", true, &proposed);
    EXPECT_EQ(proposed, "Mine (copy)");
    ASSERT_EQ(form().cmbPresetName->count(), 4);

    // Removal asks first, No the default; the theme before the removed one is shown after.
    boxes.texts.clear();
    boxes.answer = QMessageBox::No;
    form().btnRemovePreset->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Are you sure to remove preset 'Second' ?");
    EXPECT_EQ(boxes.titles.last(), "Remove Theme");
    EXPECT_EQ(boxes.defaults.last(), QMessageBox::No);
    boxes.answer = QMessageBox::Yes;
    EXPECT_EQ(pellora().themes.xSize(), 4);
    boxes.texts.clear();
    form().btnRemovePreset->click();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(pellora().themes.xSize(), 3);
    EXPECT_EQ(form().cmbPresetName->count(), 3);
    EXPECT_EQ(form().cmbPresetName->currentText(), "Mine");

    // A locked theme is never removed, even when asked directly.
    form().cmbPresetName->setCurrentIndex(0);
    boxes.texts.clear();
    window->on_btnRemovePreset_clicked(false);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(pellora().themes.xSize(), 3);

    // The added theme is kept by the next apply.
    form().cmbPresetName->setCurrentIndex(2);
    form().btnApply->click();
    EXPECT_TRUE(ZoTest::readFile(personalFile()).contains("<name>Mine</name>"));
    EXPECT_EQ(currentThemeName(), "Mine");
}

TEST_F(SettingsWidgetTest, RemovingTheFirstAndTheLastTheme)
{
    // A brand of unlocked themes only.
    XmlBrand& acme = conf->brands.xAppend();
    acme.name.xSet(Vimu::String("Acme"));
    for (const char* name : {"A", "B"})
        StyleConf::copyTheme(acme, Vimu::String(name), *conf->themeByName(Vimu::String("Pellora"), Vimu::String("Light")));
    acme.currentTheme.xSet(Vimu::String("A"));
    window->toShow();
    QSignalSpy presets(window, SIGNAL(applyPreset()));
    form().cmbBrand->setCurrentIndex(1);
    EXPECT_EQ(form().cmbPresetName->currentText(), "A");
    EXPECT_TRUE(presets.isEmpty());

    MessageBoxes boxes(QMessageBox::Yes);
    form().btnRemovePreset->click();
    EXPECT_EQ(form().cmbPresetName->currentText(), "B");
    EXPECT_EQ(form().cmbPresetName->currentIndex(), 0);
    form().btnRemovePreset->click();
    EXPECT_EQ(form().cmbPresetName->count(), 0);
    EXPECT_EQ(acme.themes.xSize(), 0);

    // Nothing is shown now: the apply writes no colour anywhere, and the style falls back.
    form().btnApply->click();
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(toQString(conf->currentBrand.xGet()), "Acme");
    EXPECT_EQ(toQString(conf->brandByName(Vimu::String("Acme"))->currentTheme.xGet()), "");
    EXPECT_EQ(form().cmbBrand->currentText(), "Acme");
}

TEST_F(SettingsWidgetTest, ImmediateApplyKeys)
{
    QSignalSpy presets(window, SIGNAL(applyPreset()));
    // Off: digits and a new font do nothing.
    QTest::keyClick(window, Qt::Key_0);
    form().fontComboBox->setCurrentIndex(1);
    EXPECT_TRUE(presets.isEmpty());
    EXPECT_FALSE(window->immediateApply());

    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(window->immediateApply());
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(toQString(pellora().font.family.xGet()), form().fontComboBox->itemText(1));

    // The locked theme's colours step too, and are stored.
    const QColor before = recordColor("Dark", Base);
    QTest::keyClick(window, Qt::Key_0);
    EXPECT_EQ(presets.count(), 2);
    EXPECT_EQ(recordColor("Dark", Base), QColor(before.red() + 1, before.green() + 1, before.blue() + 1));
    EXPECT_TRUE(ZoTest::readFile(personalFile()).contains(
        QColor(before.red() + 1, before.green() + 1, before.blue() + 1).name(QColor::HexArgb).toUtf8()));
    QTest::keyClick(window, Qt::Key_9);
    QTest::keyClick(window, Qt::Key_9);
    EXPECT_EQ(presets.count(), 4);
    EXPECT_EQ(recordColor("Dark", Base), QColor(before.red() - 1, before.green() - 1, before.blue() - 1));
    QTest::keyClick(window, Qt::Key_5);
    EXPECT_EQ(presets.count(), 4);

    // A new font and the simple palette apply at once.
    form().fontComboBox->setCurrentIndex(2);
    EXPECT_EQ(presets.count(), 5);
    EXPECT_EQ(toQString(pellora().font.family.xGet()), form().fontComboBox->itemText(2));
    showOwnTheme("Mine");
    form().simplePalette->click();
    EXPECT_EQ(presets.count(), 6);
    EXPECT_TRUE(conf->themeByName(Vimu::String("Pellora"), Vimu::String("Mine"))->simplePalette.xGet());

    // Off again: nothing more is applied.
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window->immediateApply());
    QTest::keyClick(window, Qt::Key_0);
    form().simplePalette->click();
    EXPECT_EQ(presets.count(), 6);
}
