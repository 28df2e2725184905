// The translator's and the locale's settings pages: which items the given codes select, what
// OK stores from the boxes and the check boxes, and the calendar systems.
#include "support/zotest.h"

#include "zocombobox.h"
#include "zotranslatorsettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>

namespace {

const QMap<QString, QString> threeLanguages{{"ru", "Russian"}, {"de", "German"}, {"en", "English"}};

} // namespace

TEST(TranslatorSettings, CodesSelectTheirNames)
{
    ZoTest::styleWithPages();
    TranslatorSettings page;
    page.setLanguageList(threeLanguages);
    ASSERT_EQ(page.sourceBox()->count(), 4);
    EXPECT_EQ(page.sourceBox()->itemText(0), "Auto");

    page.setLanguages("en", "ru");
    EXPECT_EQ(page.targetBox()->currentIndex(), 1);
    EXPECT_EQ(page.targetBox()->currentText(), "English");
    EXPECT_EQ(page.sourceBox()->currentIndex(), 3);

    // The same code twice: only the target moves; OK stores what the source box shows.
    page.setLanguages("de", "de");
    EXPECT_EQ(page.targetBox()->currentText(), "German");
    EXPECT_EQ(page.sourceBox()->currentText(), "Russian");
    QSignalSpy changed(&page, SIGNAL(settingsChanged()));
    page.accept();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(page.languages(), qMakePair(QString("de"), QString("ru")));

    // An empty source is "Auto" again; an unknown target leaves its box.
    page.setLanguages("xx", "");
    EXPECT_EQ(page.sourceBox()->currentIndex(), 0);
    EXPECT_EQ(page.targetBox()->currentText(), "German");
    page.accept();
    EXPECT_EQ(page.languages(), qMakePair(QString("de"), QString()));
}

TEST(TranslatorSettings, AskAgainFromTheVisibleBox)
{
    ZoTest::styleWithPages();
    const struct {
        bool alwaysVisible;
        bool always;
        bool notShow;
        bool stored;
    } cases[] = {
        {false, true, true, false}, {false, false, false, true},
        {true, false, true, false}, {true, true, false, true},
    };
    for (const auto& c : cases) {
        TranslatorSettings page;
        page.setLanguageList(threeLanguages);
        page.setAlwaysShowVisible(c.alwaysVisible);
        page.setShowDialog(!c.stored);
        page.settingsForm().cbAlwaysShow->setChecked(c.always);
        page.settingsForm().cbNotShow->setChecked(c.notShow);
        page.accept();
        EXPECT_EQ(page.showDialog(), c.stored) << c.alwaysVisible << c.always << c.notShow;
    }
}

TEST(TranslatorSettings, WithoutLanguagesOkStoresNothing)
{
    ZoTest::styleWithPages();
    TranslatorSettings page;
    page.setShowDialog(true);
    page.setLanguages("en", "ru");
    QSignalSpy changed(&page, SIGNAL(settingsChanged()));
    page.settingsForm().cbAlwaysShow->setChecked(false);
    page.accept();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(page.languages(), qMakePair(QString("en"), QString("ru")));
    EXPECT_TRUE(page.showDialog());
}

TEST(LocaleSettings, CalendarSystems)
{
    ZoTest::styleWithPages();
    LocaleSettings page;
    ASSERT_EQ(page.settingsForm().calendar->count(), 5);
    page.setCalendar(-1);
    EXPECT_EQ(page.calendar(), 0);
    page.setCalendar(10);
    EXPECT_EQ(page.settingsForm().calendar->currentText(), "Jalali");
    EXPECT_EQ(page.calendar(), 10);
    page.setCalendar(3);
    EXPECT_EQ(page.calendar(), 10);
    page.setUseSystemLocale(true);
    EXPECT_TRUE(page.useSystemLocale());
}
