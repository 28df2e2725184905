// Numbers as display text: byte counts, counted phrases, and the common start of two texts.
//
// The plural rule knows the forms Slavic languages need: one, a last digit of 2 to 4, a last
// digit of 1, and the rest. Callers translate each form themselves, with the disambiguations
// "plural", "1", "[2,4]" and "last digit = 1", so that a translation words each its own way:
//
//     pluralForm(n, tr("%1 tasks selected", "plural"), tr("1 task selected", "1"),
//                tr("%1 tasks selected", "[2,4]"), tr("%1 tasks selected", "last digit = 1"),
//                tr("No tasks selected"));
//     formatFileSize(1025024);                      // "0.98 Mb"
//
// Qt Core only; no state, any thread.
#pragma once

#include <QString>

// Kb up to 1000 Kb, then Mb up to 1000 Mb, then Gb; two decimals, a point, no grouping.
QString formatFileSize(double bytes);
// formatFileSize followed by the exact count: "1.50 Kb (1536 bytes)".
QString formatFileSizeWithBytes(qint64 bytes);
// The zero text unchanged for 0; otherwise the form the count takes, its lowest placeholder
// replaced by the count.
QString pluralForm(unsigned int count, const QString& plural, const QString& one, const QString& twoToFour,
                   const QString& lastDigitOne, const QString& zero);
// The same rule where 0 needs no text of its own (it takes the plural form).
QString pluralFormNumber(unsigned int count, const QString& plural, const QString& one, const QString& twoToFour,
                         const QString& lastDigitOne);
// The common beginning of the two texts when it has 3 characters or more, else the first text.
QString commonPrefix(const QString& first, const QString& second);
