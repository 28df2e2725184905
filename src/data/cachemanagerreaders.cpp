// Readers of cached task rows, message kind names and the shared text helpers.
//
// A reader never throws for a task whose row is not cached: it answers a fixed fallback and,
// where the miss means that a dependent model shows an unloaded task, says so in the log.
#include "cachemanager.h"

#include "cachedbmodels.h"

#include <vimu/datetime.h>
#include <vimu/log.h>

#include "engine/vimuqt.h"

#include <QLocale>
#include <QMap>

namespace {

enum TaskColumn {
    MtmColumn = 0,
    NameColumn = 4,
    PathColumn = 5,
    ProgressColumn = 12,
    FlagsColumn = 17,
    StartColumn = 22,
    DurationColumn = 23,
    ProjectColumn = 24,
    RightsColumn = 25,
};

constexpr int MessageTaskColumn = 11;
// The flag that widens the rights: a right is also granted through the next bit.
constexpr int WideRightsBit = 38;

void missingTask(int level, int id)
{
    const char* text = level >= 2 ? "task id: %1 is not exist cache.(for dependent models)"
                                  : "Warning: task id %1 is not exist cache.(for dependent models)";
    Vimu::printDebug(level, Vimu::String(text).a(id));
}

double daysOf(const QDateTime& time)
{
    const double seconds = static_cast<double>(time.toMSecsSinceEpoch()) * 0.001;
    return Vimu::TimeStamp::fromDoubleTime_t(seconds).asSecFromMillenium() / 86400.0;
}

bool bitSet(quint64 word, int bit)
{
    return bit >= 0 && bit < 64 && ((word >> bit) & 1u) != 0;
}

} // namespace

QString CacheManager::eventTypeName(int kind) const
{
    if (kind >= 0 && kind < eventKindNames.size())
        return eventKindNames[kind];
    return tr("Unknown");
}

QDateTime CacheManager::taskMtm(int id) const
{
    const RowRef row = taskRowCache->row(id);
    if (!row) {
        missingTask(2, id);
        return QDateTime();
    }
    return row->value(MtmColumn).toDateTime();
}

QString CacheManager::taskName(int id) const
{
    const RowRef row = taskRowCache->row(id);
    return ~row ? row->value(NameColumn).toString() : QString();
}

QString CacheManager::taskPath(int id) const
{
    const RowRef row = taskRowCache->row(id);
    return ~row ? row->value(PathColumn).toString() + row->value(NameColumn).toString() : QString();
}

double CacheManager::taskProgress(int id) const
{
    const RowRef row = taskRowCache->row(id);
    if (!row) {
        missingTask(1, id);
        return -1;
    }
    return row->value(ProgressColumn).toDouble();
}

qint64 CacheManager::taskProjectId(int id)
{
    if (id < 0)
        return -2;
    qint64 project = -2;
    if (const RowRef row = taskRowCache->row(id); ~row) {
        project = row->value(ProjectColumn).toLongLong();
    } else {
        const qint64 known = taskProjects->value(id, -2);
        if (known != -2) {
            project = known;
        } else {
            project = cacheDbModels->taskProjectId(idMap->serverId(id));
            if (project != -2)
                taskProjects->insert(id, project);
        }
        missingTask(1, id);
    }
    return project == 0 ? -2 : project;
}

bool taskRowHasPermission(const RowRef& row, int right)
{
    if (!row || right < 0 || right > 63)
        return false;
    const quint64 rights = row->value(RightsColumn).toULongLong();
    const quint64 flags = row->value(FlagsColumn).toULongLong();
    // For the last right there is no next bit: it reads as clear.
    return bitSet(rights, right) || (bitSet(flags, WideRightsBit) && bitSet(rights, right + 1));
}

bool CacheManager::taskHasPermission(int id, int right) const
{
    if (taskRowCache->columns.isEmpty())
        return false;
    return taskRowHasPermission(taskRowCache->row(id), right);
}

QList<QPair<double, double>> CacheManager::taskWorkSegments(int id) const
{
    QList<QPair<double, double>> segments;
    const RowRef row = taskRowCache->row(id);
    if (!row)
        return segments;
    const double start = row->value(StartColumn).toDouble();
    const double finish = start + row->value(DurationColumn).toDouble();
    const TaskPeriods* periods = taskSegments->find(id);
    if (!periods || periods->skipPeriods.isEmpty() || qFuzzyCompare(start, finish)) {
        segments.append({start, finish});
        return segments;
    }
    // Skip periods inside the span by their start; of two with one start the longer stays.
    QMap<double, double> kept;
    for (const SkipPeriod& skip : periods->skipPeriods) {
        if (!skip.start.isValid() || !skip.stop.isValid())
            continue;
        const double from = daysOf(skip.start);
        const double to = daysOf(skip.stop);
        if (!(from < to && start < from && to < finish))
            continue;
        const auto it = kept.find(from);
        if (it == kept.end())
            kept.insert(from, to);
        else
            it.value() = qMax(it.value(), to);
    }
    // The cursor never moves back: an overlapped period ends no earlier than the one before.
    double cursor = start;
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        if (cursor < it.key())
            segments.append({cursor, it.key()});
        cursor = qMax(cursor, it.value());
    }
    segments.append({cursor, finish});
    return segments;
}

qint64 CacheManager::messageTaskId(qint64 messageServerId) const
{
    const int local = idMap->localId(messageServerId);
    if (local == 0)
        return -2;
    const RowRef row = messageRows->row(local);
    return ~row ? row->value(MessageTaskColumn).toLongLong() : -2;
}

const QRegularExpression& taskReferencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)([A-Fa-fN0-9]+):([A-Fa-fN0-9]+)\\b(?!:)"));
    return pattern;
}

Vimu::String& dateTimeArg(const Vimu::String& format, Vimu::String& out, const QDateTime& time)
{
    QString text;
    if (time.isNull())
        text = QStringLiteral("NULL");
    else if (!time.isValid())
        text = QStringLiteral("Invalid DateTime");
    else
        text = QLocale::system().toString(time, QLocale::ShortFormat);
    out = format.a(qStringToVimuString(text), 0, Vimu::Char::Space);
    return out;
}
