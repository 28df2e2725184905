// Work schedules: quarter-hour masks, intervals, the shift of a week, and the schedule-week
// model's choice of week and its shift to local time, checked against the cases worked out by
// hand and against a small Python model run under the same pinned time zones.
#include "support/datatest.h"

#include "cachedbmodels.h"
#include "ifacescheduleweek.h"

#include "catalogue/querycatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>

namespace {

ScheduleDayMask quarters(int first, int last)
{
    return ScheduleDayMask::fromQuarters(last - first + 1).later(first);
}

void expectNear(const QList<double>& got, const QList<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << "boundary " << i;
}

ScheduleWeekDays emptyWeek()
{
    ScheduleWeekDays w(1, QDate(2026, 3, 2));
    w.days.fill(ScheduleDayMask::empty());
    return w;
}

TEST(ScheduleMasks, RangesIntervalsAndShifts)
{
    expectNear(scheduleDayIntervals(quarters(32, 67), 2), {2.333333, 2.708333});
    EXPECT_EQ(ScheduleDayMask::fromRange(0.5, 0.5), ScheduleDayMask::empty());
    EXPECT_EQ(ScheduleDayMask::fromRange(0.25, 0.5), quarters(24, 47));
    EXPECT_EQ(ScheduleDayMask::fromRange(-0.5, 1), ScheduleDayMask());
    EXPECT_EQ(ScheduleDayMask::fromQuarters(200), ScheduleDayMask());
    EXPECT_EQ(ScheduleDayMask::fromQuarters(0), ScheduleDayMask::empty());
    expectNear(scheduleDayIntervals(ScheduleDayMask(), 3), {3, 4});

    ScheduleWeekDays w = emptyWeek();
    w.days[0] = quarters(88, 95);
    w.days[1] = quarters(0, 7);
    expectNear(scheduleWeekIntervals(w).boundaries, {0.916667, 1.083333});
    w.firstDate = QDate();
    EXPECT_TRUE(scheduleWeekIntervals(w).boundaries.isEmpty());

    ScheduleWeekDays nine = emptyWeek();
    nine.days[0] = ScheduleDayMask::fromRange(9.0 / 24, 18.0 / 24);
    expectNear(scheduleWeekIntervals(nine.shifted(3)).boundaries, {0.5, 0.875});
    EXPECT_EQ(nine.shifted(0.1).days, nine.days);
    ScheduleWeekDays early = emptyWeek();
    early.days[0] = ScheduleDayMask::fromRange(1.0 / 24, 2.0 / 24);
    expectNear(scheduleWeekIntervals(early.shifted(-3)).boundaries, {6 + 22.0 / 24, 6 + 23.0 / 24});

    // Painting: set and clear within a day, a pair ending on midnight counts to the day before.
    ScheduleWeekDays painted = emptyWeek();
    painted.applyIntervals({1.25, 1.5, 2.75, 3.0}, true);
    expectNear(scheduleWeekIntervals(painted).boundaries, {1.25, 1.5, 2.75, 3.0});
    painted.applyIntervals({1.25, 1.375}, false);
    expectNear(scheduleWeekIntervals(painted).boundaries, {1.375, 1.5, 2.75, 3.0});
    ScheduleWeekDays undated;
    undated.applyIntervals({0.5, 0.75}, true);
    EXPECT_EQ(undated.days[0], quarters(48, 71));
    EXPECT_EQ(undated.days[1], ScheduleDayMask::empty());
}

// ---- The schedule-week model under pinned time zones ----

// Given weeks (first date, seven (low, high) pairs) and the asked date, the Python model
// picks the latest week on or before the date in local time, rotates its 672 quarters by the
// local offset of the week's first midnight UTC and writes the merged intervals.
const char* pythonModel = R"py(
import json, sys, time, calendar, datetime
cases = json.load(sys.stdin)
out = []
for case in cases:
    best = None
    for week in sorted(case["weeks"], key=lambda w: w["first"], reverse=True):
        d = datetime.date.fromisoformat(week["first"])
        ts = calendar.timegm(d.timetuple())
        lt = time.localtime(ts)
        if datetime.date(lt.tm_year, lt.tm_mon, lt.tm_mday) <= datetime.date.fromisoformat(case["asked"]):
            best = (week, lt.tm_gmtoff)
            break
    if best is None:
        out.append({"id": -2, "b": []})
        continue
    week, off = best
    bits = []
    for low, high in week["days"]:
        v = low | (high << 32)
        bits += [(v >> q) & 1 for q in range(96)]
    hours = off / 3600.0
    q = abs(hours) * 4
    n = int(q) + (1 if q - int(q) > 0.5 else 0)
    n %= 672
    if hours < 0:
        n = (672 - n) % 672
    bits = bits[-n:] + bits[:-n] if n else bits
    b = []
    for day in range(7):
        s = None
        for i in range(96):
            if bits[day * 96 + i]:
                if s is None: s = i
            elif s is not None:
                b += [day + s / 96.0, day + i / 96.0]; s = None
        if s is not None:
            b += [day + s / 96.0, day + 1.0]
    merged = []
    for i in range(0, len(b), 2):
        if merged and abs(merged[-1] - b[i]) < 1e-8:
            merged[-1] = b[i + 1]
        else:
            merged += [b[i], b[i + 1]]
    out.append({"id": week["id"], "b": merged})
print(json.dumps(out))
)py";

class ScheduleWeekModel : public DataTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
    }

private:
    ZonePin zZone{GetParam()};
};

TEST_P(ScheduleWeekModel, PicksAndShiftsWeeksAsThePythonModelDoes)
{
    // Weeks of owner 7 (and one of owner 8), with masks that make every shift visible.
    struct Week {
        qint64 id;
        qint64 owner;
        QDate first;
        QList<QPair<uint32_t, uint64_t>> days;
    };
    QList<Week> weeks;
    const QList<QDate> firsts{QDate(2026, 1, 5), QDate(2026, 3, 23), QDate(2026, 3, 30), QDate(2026, 10, 26)};
    for (int i = 0; i < firsts.size(); ++i) {
        Week w{100 + i, 7, firsts[i], {}};
        for (int d = 0; d < 7; ++d) {
            const ScheduleDayMask m = ScheduleDayMask::fromRange((8 + i + d % 3) / 24.0, (17 + d % 2) / 24.0 + 0.01 * i);
            w.days.append({m.low, d == 6 ? (m.high | (uint64_t(1) << 63)) : m.high});
        }
        weeks.append(w);
    }
    weeks.append(Week{200, 8, QDate(2026, 2, 2), QList<QPair<uint32_t, uint64_t>>(7, {~0u, ~uint64_t(0)})});

    QStringList columns;
    for (int c = 0; c < 20; ++c)
        columns << QStringLiteral("c%1").arg(c);
    QList<QList<QVariant>> rows;
    QJsonArray jsonWeeks;
    for (const Week& w : weeks) {
        QList<QVariant> row(20);
        row[0] = QDateTime(QDate(2025, 12, 1), QTime(0, 0), Qt::UTC);
        row[2] = w.id;
        row[3] = w.owner;
        row[4] = w.first;
        QJsonArray days;
        for (int d = 0; d < 7; ++d) {
            row[6 + 2 * d] = static_cast<qint64>(w.days[d].first);
            row[7 + 2 * d] = static_cast<qint64>(w.days[d].second);
            days.append(QJsonArray{static_cast<double>(w.days[d].first),
                                   QString::number(w.days[d].second)});
        }
        rows.append(row);
        if (w.owner == 7)
            jsonWeeks.append(QJsonObject{{"id", w.id}, {"first", w.first.toString(Qt::ISODate)}, {"days", days}});
    }
    IFaceScheduleWeek model("weeks", nullptr);
    model.result(1, SqlTableRef(new SqlTable(tableOf(columns, rows))), 10100, PSql::Params());
    ASSERT_EQ(model.rowCount(), weeks.size());

    const QList<QDate> asked{QDate(2025, 12, 31), QDate(2026, 1, 4), QDate(2026, 1, 5),  QDate(2026, 3, 29),
                             QDate(2026, 3, 30), QDate(2026, 6, 1), QDate(2026, 10, 26), QDate(2027, 1, 1)};
    QJsonArray cases;
    for (const QDate& d : asked)
        cases.append(QJsonObject{{"asked", d.toString(Qt::ISODate)}, {"weeks", jsonWeeks}});
    // The high parts travel as text: JSON numbers lose their low bits above 2^53.
    QByteArray input = QJsonDocument(cases).toJson(QJsonDocument::Compact);
    QByteArray script(pythonModel);
    script.replace("for low, high in week[\"days\"]:", "for low, high in ((l, int(h)) for l, h in week[\"days\"]):");

    const QJsonArray expected = QJsonDocument::fromJson(runPython(script, input, GetParam())).array();
    ASSERT_EQ(expected.size(), asked.size());

    for (int i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i].toString(Qt::ISODate).toStdString());
        const QJsonObject want = expected[i].toObject();
        const ScheduleWeekIntervals got = model.intervalsFor(7, asked[i]);
        EXPECT_EQ(got.id, want["id"].toInteger());
        QList<double> boundaries;
        for (const QJsonValue& v : want["b"].toArray())
            boundaries.append(v.toDouble());
        expectNear(got.boundaries, boundaries);
    }
    EXPECT_EQ(model.weekFor(8, QDate(2026, 1, 31)).id, qint64(-2));
    EXPECT_EQ(model.weekFor(8, QDate(2026, 2, 2)).id, qint64(200));
    EXPECT_EQ(model.weekFor(9, QDate(2027, 1, 1)).id, qint64(-2));
}

INSTANTIATE_TEST_SUITE_P(Zones, ScheduleWeekModel, ::testing::ValuesIn(pinnedZones),
                         [](const ::testing::TestParamInfo<const char*>& info) { return pinnedZoneName(info.index); });

} // namespace

namespace {

TEST_F(DataTest, CachedWeeksWaitForTheWeekListAndAreKept)
{
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    CacheManager manager;
    const int day = QDate(2026, 3, 4).toJulianDay();
    EXPECT_EQ(manager.scheduleWeek(7, day).id, qint64(-2));
    EXPECT_TRUE(manager.scheduleEntries.isEmpty());

    QStringList columns;
    for (int c = 0; c < 20; ++c)
        columns << QStringLiteral("c%1").arg(c);
    QList<QVariant> row(20, QVariant(qint64(0)));
    row[2] = qint64(100);
    row[3] = qint64(7);
    row[4] = QDate(2026, 3, 2);
    row[6] = qint64(0xFFFFFFFF);
    IFaceScheduleWeek* weeks = manager.cacheDbModels->scheduleWeeksModel(7, CSql::QueryRef(new CSql::Query), false);
    weeks->result(1, SqlTableRef(new SqlTable(tableOf(columns, {row}))), 10100, PSql::Params());
    const ScheduleWeekIntervals week = manager.scheduleWeek(7, day);
    EXPECT_EQ(week.id, qint64(100));
    EXPECT_EQ(week.firstDate, QDate(2026, 3, 2));
    EXPECT_TRUE(manager.scheduleEntries.value(7).contains(day));
    manager.dropScheduleWeeks(7);
    EXPECT_TRUE(manager.scheduleEntries.isEmpty());
}

} // namespace
