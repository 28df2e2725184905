// Readers of cached task rows with their fallbacks and warnings, the pattern of id and count
// pairs, task periods and their work segments.
#include "support/datatest.h"

#include <QTimeZone>

namespace {

class ReadersTest : public DataTest {
protected:
    void SetUp() override
    {
        // A task row: mtm, name, path, progress, flags, start, duration, project, rights.
        QList<QVariant> row(26);
        row[0] = mtm;
        row[4] = QStringLiteral("Design");
        row[5] = QStringLiteral("/Studio/Film/");
        row[12] = 40.0;
        row[22] = 100.0;
        row[23] = 10.0;
        row[24] = qint64(77);
        manager.taskRowCache->columns = QStringList({"mtm"});
        task = manager.localId(5000);
        manager.taskRowCache->store(task, rowOf(row));
    }

    void setRights(quint64 rights, quint64 flags)
    {
        RowRef row = manager.taskRowCache->row(task);
        (*row)[25] = rights;
        (*row)[17] = flags;
    }

    void setSkips(const QList<QPair<double, double>>& days)
    {
        TaskPeriods periods;
        for (const auto& d : days)
            periods.skipPeriods.append({timeOfDay(d.first), timeOfDay(d.second)});
        manager.taskSegments->insert(task, periods);
    }

    static QDateTime timeOfDay(double day)
    {
        return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qRound64(day * 86400));
    }

    CacheManager manager;
    int task = 0;
    const QDateTime mtm = QDateTime(QDate(2024, 4, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(ReadersTest, CachedTask)
{
    EXPECT_EQ(manager.taskMtm(task), mtm);
    EXPECT_EQ(manager.taskName(task), "Design");
    EXPECT_EQ(manager.taskPath(task), "/Studio/Film/Design");
    EXPECT_EQ(manager.taskProgress(task), 40.0);
    EXPECT_EQ(manager.taskProjectId(task), 77);
    (*manager.taskRowCache->row(task))[24] = qint64(0);
    EXPECT_EQ(manager.taskProjectId(task), -2);
}

TEST_F(ReadersTest, UncachedTaskFallbacksAndWarnings)
{
    debugLevel(2);
    const int missing = task + 1;
    struct Case {
        const char* name;
        std::function<bool()> fallback;
        const char* warning;
    };
    const QList<Case> cases = {
        {"mtm", [&] { return manager.taskMtm(missing).isNull(); }, "task id: %1 is not exist cache.(for dependent models)"},
        {"name", [&] { return manager.taskName(missing).isEmpty(); }, nullptr},
        {"path", [&] { return manager.taskPath(missing).isEmpty(); }, nullptr},
        {"progress", [&] { return manager.taskProgress(missing) == -1; },
         "Warning: task id %1 is not exist cache.(for dependent models)"},
        {"permission", [&] { return !manager.taskHasPermission(missing, 0); }, nullptr},
        {"segments", [&] { return manager.taskWorkSegments(missing).isEmpty(); }, nullptr},
        {"negative project", [&] { return manager.taskProjectId(-5) == -2; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        EXPECT_TRUE(c.fallback());
        if (c.warning)
            EXPECT_TRUE(log.has(QString::fromLatin1(c.warning).arg(missing).toStdString()));
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(ReadersTest, ProjectOfAnUncachedTaskComesFromTheSideCache)
{
    debugLevel(1);
    const int other = manager.localId(5001);
    manager.taskProjects->insert(other, 12);
    for (int i = 0; i < 2; ++i) {
        LogWatch log;
        EXPECT_EQ(manager.taskProjectId(other), 12);
        EXPECT_TRUE(log.has("Warning: task id " + std::to_string(other) + " is not exist cache.(for dependent models)"));
    }
    // Without a server to ask the answer is unknown, and nothing is kept.
    EXPECT_EQ(manager.taskProjectId(other + 1), -2);
    EXPECT_FALSE(manager.taskProjects->contains(other + 1));
}

TEST_F(ReadersTest, Permissions)
{
    const quint64 wide = quint64(1) << 38;
    struct Case {
        const char* name;
        quint64 rights;
        quint64 flags;
        int right;
        bool granted;
    };
    const QList<Case> cases = {
        {"own bit", 1u << 3, 0, 3, true},
        {"clear bit", 0, 0, 3, false},
        {"next bit without the flag", 1u << 4, 0, 3, false},
        {"next bit with the flag", 1u << 4, wide, 3, true},
        {"bit 63", quint64(1) << 63, 0, 63, true},
        {"past bit 63 reads clear", ~(quint64(1) << 63), wide, 63, false},
        {"out of range", ~quint64(0), wide, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRights(c.rights, c.flags);
        EXPECT_EQ(manager.taskHasPermission(task, c.right), c.granted);
    }
    // No task result yet: no rights at all.
    manager.taskRowCache->columns.clear();
    setRights(~quint64(0), 0);
    EXPECT_FALSE(manager.taskHasPermission(task, 0));
}

TEST_F(ReadersTest, WorkSegments)
{
    using Segments = QList<QPair<double, double>>;
    struct Case {
        const char* name;
        Segments skips;
        Segments segments;
    };
    const QList<Case> cases = {
        {"no skips", {}, {{100, 110}}},
        {"one skip", {{102, 104}}, {{100, 102}, {104, 110}}},
        {"touching the start or finish", {{100, 101}, {109, 110}}, {{100, 110}}},
        {"two in order", {{101, 102}, {105, 106}}, {{100, 101}, {102, 105}, {106, 110}}},
        // Of two skips with one start the longer stays; an overlapped one never moves back.
        {"same start", {{102, 106}, {102, 103}}, {{100, 102}, {106, 110}}},
        {"inside another", {{101, 106}, {102, 103}}, {{100, 101}, {106, 110}}},
        {"backwards", {{104, 102}}, {{100, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSkips(c.skips);
        const Segments got = manager.taskWorkSegments(task);
        ASSERT_EQ(got.size(), c.segments.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.segments[i].first, 1e-6);
            EXPECT_NEAR(got[i].second, c.segments[i].second, 1e-6);
        }
    }
    // A task of no length has one segment whatever it skips.
    (*manager.taskRowCache->row(task))[23] = 0.0;
    setSkips({{100.5, 100.7}});
    EXPECT_EQ(manager.taskWorkSegments(task), Segments({{100, 100}}));
}

TEST_F(ReadersTest, TaskOfAMessage)
{
    const int message = manager.localId(9000);
    QList<QVariant> row(12);
    row[11] = qint64(5000);
    manager.messageRows->store(message, rowOf(row));
    EXPECT_EQ(manager.messageTaskId(9000), 5000);
    EXPECT_EQ(manager.messageTaskId(9001), -2);
    manager.localId(9002);
    EXPECT_EQ(manager.messageTaskId(9002), -2);
}

TEST_F(ReadersTest, ReferencePattern)
{
    struct Case {
        const char* text;
        int matches;
    };
    for (const Case& c : {Case{"1A:3 N:2", 2}, Case{"1A:3:4", 0}, Case{"x1A:3", 0}, Case{"see 2F:10", 1}}) {
        SCOPED_TRACE(c.text);
        int count = 0;
        auto it = taskReferencePattern().globalMatch(QString::fromLatin1(c.text));
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        EXPECT_EQ(count, c.matches);
    }
    const auto m = taskReferencePattern().match("1A:3 N:2");
    EXPECT_EQ(m.captured(1), "1A");
    EXPECT_EQ(m.captured(2), "3");
}

TEST_F(ReadersTest, TaskPeriods)
{
    TaskPeriods periods;
    periods.parse(R"({"skipPeriods":[{"start":"2024-05-01T00:00:00Z","stop":"2024-05-03T00:00:00Z"},
                                     {"start":"2024-06-01T00:00:00Z"}, 5],
                      "labeledPeriods":[{"start":"2024-07-01T00:00:00","stop":"2024-07-02T00:00:00"},
                                        {"start":"2024-08-01T00:00:00","stop":"bad","color":"#ff0000",
                                         "label":"Holidays"}]})");
    ASSERT_EQ(periods.skipPeriods.size(), 1);
    EXPECT_EQ(periods.skipPeriods[0].stop, QDateTime(QDate(2024, 5, 3), QTime(0, 0), Qt::UTC));
    ASSERT_EQ(periods.labeledPeriods.size(), 2);
    EXPECT_EQ(periods.labeledPeriods[0].color, QColor(0, 0, 0, 0));
    EXPECT_TRUE(periods.labeledPeriods[0].label.isEmpty());
    EXPECT_EQ(periods.labeledPeriods[1].color, QColor(255, 0, 0));
    EXPECT_EQ(periods.labeledPeriods[1].label, "Holidays");
    EXPECT_FALSE(periods.labeledPeriods[1].stop.isValid());

    // Appended to, never cleared; what is not such an object adds nothing.
    for (const char* text : {"", "[1,2]", "{broken", R"({"labeledPeriods":[{"start":"2024-01-01T00:00:00"}]})"})
        periods.parse(QString::fromLatin1(text));
    EXPECT_EQ(periods.skipPeriods.size(), 1);
    EXPECT_EQ(periods.labeledPeriods.size(), 2);
    TaskPeriods labeledOnly;
    labeledOnly.parse(R"({"labeledPeriods":[{"start":"2024-01-01T00:00:00","stop":"2024-01-02T00:00:00"}]})");
    EXPECT_TRUE(labeledOnly.skipPeriods.isEmpty());
    EXPECT_EQ(labeledOnly.labeledPeriods.size(), 1);
}

TEST_F(ReadersTest, DateTimeArg)
{
    Vimu::String out;
    EXPECT_EQ(std::string(dateTimeArg(Vimu::String("mtm %1"), out, QDateTime()).utf8()), "mtm NULL");
    EXPECT_EQ(std::string(out.utf8()), "mtm NULL");
    const QDateTime gap(QDate(2024, 3, 31), QTime(2, 30), QTimeZone("Europe/Berlin"));
    if (!gap.isValid() && !gap.isNull()) {
        EXPECT_EQ(std::string(dateTimeArg(Vimu::String("mtm %1"), out, gap).utf8()), "mtm Invalid DateTime");
    }
    const QString shown = QLocale::system().toString(mtm, QLocale::ShortFormat);
    EXPECT_EQ(QString::fromUtf8(dateTimeArg(Vimu::String("at %1"), out, mtm).utf8()), "at " + shown);
}

} // namespace
