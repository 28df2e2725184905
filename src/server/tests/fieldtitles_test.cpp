// Field titles follow the translation installed when they are built.
#include "catalogue/querycatalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

namespace {

// A translator of the general QObject context, from a table.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(QMap<QString, QString> table) : zTable(std::move(table)) {}

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (QLatin1String(context) != QLatin1String("QObject") || disambiguation)
            return QString();
        return zTable.value(QString::fromUtf8(source));
    }

private:
    QMap<QString, QString> zTable;
};

class FieldTitles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "fieldtitles_test";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }

    static inline QCoreApplication* app = nullptr;
    QueryCatalogue catalogue;
};

} // namespace

TEST_F(FieldTitles, EmptyUntilBuilt)
{
    EXPECT_TRUE(catalogue.fieldTitles.isEmpty());
    EXPECT_EQ(catalogue.fieldTitle(426, QStringLiteral("perm_enter_bits")), QStringLiteral("perm_enter_bits"));
}

TEST_F(FieldTitles, CaptionsComeFromTheInstalledTranslation)
{
    TableTranslator german({{QStringLiteral("switch to"), QStringLiteral("wechseln zu")},
                            {QStringLiteral("icon"), QStringLiteral("Symbol")},
                            {QStringLiteral("uid"), QStringLiteral("Kennung")},
                            {QStringLiteral("start date"), QStringLiteral("Beginn")}});
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    catalogue.buildFieldTitles();

    struct Case {
        int id;
        const char* column;
        const char* title;
    };
    const Case cases[] = {
        {426, "perm_enter_bits", "wechseln zu"},
        {426, "icon_xpm", "Symbol"},
        // Not translated, whatever the translation holds.
        {426, "uid", "uid"},
        // Translated, but the translation has no text for it.
        {426, "perm_leave_bits", "switch from"},
        {426, "order_no", "order_no"},
        // The whole name, case and all.
        {426, "Name", "Name"},
        {426, "perm_enter", "perm_enter"},
        {425, "name", "name"},
        {10102, "startdate", "Beginn"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(catalogue.fieldTitle(k.id, QString::fromLatin1(k.column)), QString::fromUtf8(k.title)) << k.column;
    EXPECT_EQ(catalogue.fieldTitles.keys(), (QList<int>{426, 10102}));
    EXPECT_EQ(catalogue.fieldTitles.value(426).size(), 10);

    // A new translation reaches the titles only with the next build.
    QCoreApplication::removeTranslator(&german);
    TableTranslator french({{QStringLiteral("switch to"), QStringLiteral("passer à")}});
    ASSERT_TRUE(QCoreApplication::installTranslator(&french));
    EXPECT_EQ(catalogue.fieldTitle(426, QStringLiteral("perm_enter_bits")), QStringLiteral("wechseln zu"));
    catalogue.buildFieldTitles();
    EXPECT_EQ(catalogue.fieldTitle(426, QStringLiteral("perm_enter_bits")), QStringLiteral("passer à"));
    EXPECT_EQ(catalogue.fieldTitle(426, QStringLiteral("icon_xpm")), QStringLiteral("icon"));
    QCoreApplication::removeTranslator(&french);
}
