// TaskPeriods: the periods of a task read from its period tag: spans to skip in its work and
// labelled spans that the plan and Gantt views draw.
//
// The tag's value is a JSON object with the optional arrays "skipPeriods" (objects with
// "start" and "stop") and "labeledPeriods" (the same, with optional "color" and "label"):
//
//     TaskPeriods periods;
//     periods.parse(R"({"skipPeriods":[{"start":"2024-05-01T00:00:00","stop":"2024-05-03T00:00:00"}]})");
//
// A text that is no such object, and elements without both times, add nothing and report
// nothing; a time that is not ISO 8601 is kept as an invalid date-time.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

struct SkipPeriod {
    QDateTime start;
    QDateTime stop;
};

struct LabeledPeriod {
    QDateTime start;
    QDateTime stop;
    QString label;
    QColor color;
};

class TaskPeriods {
public:
    // Appends the periods the text describes; never clears.
    void parse(const QString& text);
    // The periods as the tag's compact JSON (an empty list leaves its key out; a colour only
    // when not fully transparent); empty when there are none.
    QString toJson() const;

    QList<SkipPeriod> skipPeriods;
    QList<LabeledPeriod> labeledPeriods;
};
