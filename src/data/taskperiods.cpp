// The period records of tasks.
#include "taskperiods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QDateTime timeOf(const QJsonObject& period, QLatin1String key)
{
    return QDateTime::fromString(period.value(key).toString(), Qt::ISODate);
}

} // namespace

void TaskPeriods::parse(const QString& text)
{
    if (text.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject root = document.object();
    const QLatin1String start("start");
    const QLatin1String stop("stop");

    const QJsonArray skips = root.value(QLatin1String("skipPeriods")).toArray();
    for (const QJsonValue& element : skips) {
        const QJsonObject period = element.toObject();
        if (!element.isObject() || !period.contains(start) || !period.contains(stop))
            continue;
        skipPeriods.append(SkipPeriod{timeOf(period, start), timeOf(period, stop)});
    }

    const QJsonArray labeled = root.value(QLatin1String("labeledPeriods")).toArray();
    for (const QJsonValue& element : labeled) {
        const QJsonObject period = element.toObject();
        if (!period.contains(start) || !period.contains(stop))
            continue;
        const QLatin1String color("color");
        const QLatin1String label("label");
        LabeledPeriod entry;
        entry.start = timeOf(period, start);
        entry.stop = timeOf(period, stop);
        entry.label = period.contains(label) ? period.value(label).toString() : QString();
        entry.color = period.contains(color) ? QColor(period.value(color).toString()) : QColor(0, 0, 0, 0);
        labeledPeriods.append(entry);
    }
}

QString TaskPeriods::toJson() const
{
    if (skipPeriods.isEmpty() && labeledPeriods.isEmpty())
        return QString();
    const auto span = [](const QDateTime& start, const QDateTime& stop) {
        return QJsonObject{{QStringLiteral("start"), start.toString(Qt::ISODate)},
                           {QStringLiteral("stop"), stop.toString(Qt::ISODate)}};
    };
    QJsonObject root;
    if (!skipPeriods.isEmpty()) {
        QJsonArray skips;
        for (const SkipPeriod& period : skipPeriods)
            skips.append(span(period.start, period.stop));
        root.insert(QStringLiteral("skipPeriods"), skips);
    }
    if (!labeledPeriods.isEmpty()) {
        QJsonArray labeled;
        for (const LabeledPeriod& period : labeledPeriods) {
            QJsonObject entry = span(period.start, period.stop);
            entry.insert(QStringLiteral("label"), period.label);
            if (period.color.isValid() && period.color.alpha() > 0)
                entry.insert(QStringLiteral("color"), period.color.name());
            labeled.append(entry);
        }
        root.insert(QStringLiteral("labeledPeriods"), labeled);
    }
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}
