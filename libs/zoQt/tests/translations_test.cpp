// The library's Russian translation of the value texts: the plural forms by their
// disambiguation, and work-time units that read back what they write.
#include "support/zotest.h"

#include "zoclock.h"
#include "zodaction.h"
#include "zodbox.h"
#include "zotexts.h"
#include "zotimetexts.h"
#include "zovalidators.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTranslator>

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        ASSERT_TRUE(zTranslator.load(QStringLiteral(":/translationsZoGui/zoqtgui_ru.qm")));
        QCoreApplication::installTranslator(&zTranslator);
    }
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&zTranslator);
        ZoClock::release();
    }

    QTranslator zTranslator;
};

TEST_F(TranslationsTest, ValueTextsInRussian)
{
    EXPECT_EQ(formatFileSize(1025024), QStringLiteral("0.98 Мб"));
    EXPECT_EQ(hoursToText(90, 2, -1), QStringLiteral("1 ч 30 мин"));
    EXPECT_EQ(hoursFromText(QStringLiteral("2 ч"), 1, -1).toInt(), 120);
    EXPECT_EQ(hoursToText(480, 3, 8), QStringLiteral("1.00 д"));

    ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
    const QLocale locale = QLocale::system();
    const auto text = [&](const QDate& date, const char* relative) {
        const QDateTime moment(date, QTime(9, 0));
        return QString::fromUtf8(relative) + QLatin1Char(' ') + locale.toString(moment.time(), QLocale::ShortFormat);
    };
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), 2), text(QDate(2024, 3, 10), "3 дня назад"));
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2024, 4, 3), QTime(9, 0)), 0).section(QLatin1Char('('), 1),
              text(QDate(2024, 4, 3), "через 21 день") + QLatin1Char(')'));
    EXPECT_EQ(relativeDateText(QDateTime(QDate(2024, 3, 12), QTime(9, 0)), 2), text(QDate(2024, 3, 12), "вчера"));

    EXPECT_EQ(toQString(validateLogin(QStringLiteral("Ann")).msg()), QStringLiteral("Логин указан неверно"));
}

TEST_F(TranslationsTest, DialogsInRussian)
{
    ZoDAction dialog;
    EXPECT_EQ(dialog.actionForm().label->text(), QStringLiteral("В дальнейшем :"));
    EXPECT_EQ(dialog.actionForm().showDialog->text(), QStringLiteral("Всегда спрашивать"));
    EXPECT_EQ(dialog.form().ok->text(), QStringLiteral("Ок"));
    EXPECT_EQ(dialog.form().cancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(dialog.form().help->text(), QStringLiteral("Справка"));
    ZoDialogContainer container(new QLabel);
    EXPECT_EQ(container.cancelButton()->text(), QStringLiteral("Отмена"));
}

} // namespace
