// Size and plural texts.
#include "zotexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The form the count takes (without the zero rule).
const QString& chooseForm(unsigned int count, const QString& plural, const QString& one, const QString& twoToFour,
                          const QString& lastDigitOne)
{
    const unsigned int lastTwo = count % 100;
    if (count >= 10 && lastTwo >= 11 && lastTwo <= 19)
        return plural;
    if (count == 1)
        return one;
    switch (count % 10) {
    case 1: return lastDigitOne;
    case 2:
    case 3:
    case 4: return twoToFour;
    default: return plural;
    }
}

// QString::arg warns about a text without a placeholder; such a form stays as it is.
QString withCount(const QString& form, unsigned int count)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    return form.contains(placeholder) ? form.arg(count) : form;
}

} // namespace

QString formatFileSize(double bytes)
{
    double number = bytes / 1024.0;
    const char* unit = "Kb";
    if (number > 1000.0) {
        number /= 1024.0;
        unit = "Mb";
        if (number > 1000.0) {
            number /= 1024.0;
            unit = "Gb";
        }
    }
    QString text;
    text.setNum(number, 'f', 2);
    return text + QLatin1Char(' ') + QCoreApplication::translate("QObject", unit);
}

QString formatFileSizeWithBytes(qint64 bytes)
{
    return QStringLiteral("%1 (%2 %3)")
        .arg(formatFileSize(static_cast<double>(bytes)), QString::number(bytes),
             QCoreApplication::translate("QObject", "bytes"));
}

QString pluralForm(unsigned int count, const QString& plural, const QString& one, const QString& twoToFour,
                   const QString& lastDigitOne, const QString& zero)
{
    if (count == 0)
        return zero;
    return withCount(chooseForm(count, plural, one, twoToFour, lastDigitOne), count);
}

QString pluralFormNumber(unsigned int count, const QString& plural, const QString& one, const QString& twoToFour,
                         const QString& lastDigitOne)
{
    return withCount(chooseForm(count, plural, one, twoToFour, lastDigitOne), count);
}

QString commonPrefix(const QString& first, const QString& second)
{
    const qsizetype limit = qMin(first.size(), second.size());
    qsizetype length = 0;
    while (length < limit && first.at(length) == second.at(length))
        ++length;
    return length < 3 ? first : first.left(length);
}
