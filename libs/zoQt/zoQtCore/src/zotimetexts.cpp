// Dates, relative date texts, work-time texts and time codes.
#include "zotimetexts.h"

#include "zoclock.h"
#include "zotexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <climits>
#include <cmath>
#include <numeric>

namespace {

QString tr(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("QObject", text, disambiguation);
}

// Seconds that QDateTime can take without overflow, with a wide margin.
bool isMoment(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) < 9.0e15;
}

QDateTime fromEpoch(double seconds)
{
    if (!isMoment(seconds))
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
}

Vimu::TimeStamp midnightOf(const QDate& date, bool utc)
{
    const Vimu::Date day(date.year(), static_cast<Vimu::Date::Month>(date.month()), date.day());
    return Vimu::TimeStamp(Vimu::DateTime(day, Vimu::Time()), utc);
}

bool isZero(double value)
{
    return value * value < 1e-16;
}

} // namespace

// ---- Dates and times ----

Vimu::TimeStamp timeStampFromDayHours(int julianDay, double hours, bool utc)
{
    Vimu::TimeStamp stamp = midnightOf(QDate::fromJulianDay(julianDay), utc);
    stamp += hours * 3600.0;
    return stamp;
}

Vimu::TimeStamp timeStampFromQDateTime(const QDateTime& dateTime, bool utc)
{
    Vimu::TimeStamp stamp = midnightOf(dateTime.date(), utc);
    stamp += static_cast<double>(QTime(0, 0).secsTo(dateTime.time()));
    return stamp;
}

QDateTime dateTimeFromTimeStamp(const Vimu::TimeStamp& stamp)
{
    if (stamp.isNull())
        return QDateTime();
    // Rounded on the instant: on a day with a daylight-saving change the wall clock's seconds
    // since midnight are not the seconds that passed since the day began, and a wall time in
    // the repeated hour names two instants.
    const double seconds = std::floor(stamp.asSecFromMillenium()) + 946684800.0;
    if (!isMoment(seconds))
        return QDateTime();
    const QDateTime exact = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
    const int rest = exact.time().second();
    return exact.addSecs(rest < 30 ? -rest : 60 - rest);
}

QDateTime nowRoundedToMinute()
{
    const QDateTime now = ZoClock::now();
    const QTime time = now.time();
    QDateTime whole(now.date(), QTime(time.hour(), time.minute(), time.second()));
    if (time.second() != 0)
        whole = whole.addSecs(60 - time.second());
    return whole;
}

int firstDayOfWeek()
{
    return QLocale::system().firstDayOfWeek();
}

QDateTime startOfWeek(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QDateTime();
    const int first = firstDayOfWeek();
    const int day = dateTime.date().dayOfWeek();
    int days = first - day;
    if (day < first)
        days -= 7;
    return dateTime.date().addDays(days).startOfDay();
}

QDateTime startOfWeekFromEpoch(double seconds)
{
    return startOfWeek(fromEpoch(seconds));
}

QDateTime mondayOf(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QDateTime();
    return dateTime.addDays(1 - dateTime.date().dayOfWeek());
}

QTime timeFromHours(double hours)
{
    // Hours whose seconds do not fit an int are no time of day.
    if (!std::isfinite(hours) || std::fabs(hours) > 500000.0)
        return QTime();
    if (hours > 24.0 && !isZero(hours - 24.0))
        hours -= 24.0;
    QTime time = QTime(0, 0).addSecs(static_cast<int>(hours * 3600.0));
    const int seconds = time.second();
    if (seconds != 0)
        time = time.addSecs(seconds < 30 ? -seconds : 60 - seconds);
    if (time == QTime(0, 0) && hours > 23.8)
        time = time.addSecs(-1);
    return time;
}

QDateTime dateFromEpoch(double seconds)
{
    const QDateTime moment = fromEpoch(seconds);
    return moment.isValid() ? moment.date().startOfDay() : QDateTime();
}

double dayStartToEpoch(const QDate& date)
{
    return static_cast<double>(date.startOfDay().toSecsSinceEpoch());
}

double dateTimeToEpoch(const QDateTime& dateTime)
{
    return static_cast<double>(dateTime.toSecsSinceEpoch());
}

QDateTime dateTimeFromEpoch(double seconds)
{
    return fromEpoch(seconds);
}

// ---- Texts ----

QString relativeDateText(const QDateTime& dateTime, int mode)
{
    if (dateTime.isNull())
        return QString();
    const QLocale locale = QLocale::system();
    const QString shortTime = locale.toString(dateTime.time(), QLocale::ShortFormat);
    const QString shortDate = locale.toString(dateTime.date(), QLocale::ShortFormat);
    if (mode == 3)
        return shortDate + QLatin1Char(' ') + shortTime;

    QString text;
    if (mode == 0)
        text = locale.toString(dateTime, QLocale::ShortFormat) + QStringLiteral(" (");
    const qint64 diff = dateTime.date().daysTo(ZoClock::today());
    const bool far = diff < -3 || diff > 3;
    if (diff == 0) {
        text += tr("today ") + shortTime;
    } else if (diff == -1) {
        text += tr("tomorrow ") + shortTime;
    } else if (diff == 1) {
        text += tr("yesterday ") + shortTime;
    } else if (far && mode != 0) {
        text += shortDate;
        if (mode == 1)
            text += QLatin1Char(' ') + shortTime;
        return text;
    } else if (diff < 0) {
        const auto days = static_cast<unsigned int>(qMin<qint64>(-diff, UINT_MAX));
        text += pluralFormNumber(days, tr("%1 days later", "plural"), tr("1 day later", "1"),
                                 tr("%1 days later", "[2,4]"), tr("%1 days later", "last digit = 1"))
                + QLatin1Char(' ') + shortTime;
    } else {
        const auto days = static_cast<unsigned int>(qMin<qint64>(diff, UINT_MAX));
        text += pluralFormNumber(days, tr("%1 days ago", "plural"), tr("1 day ago", "1"), tr("%1 days ago", "[2,4]"),
                                 tr("%1 days ago", "last digit = 1"))
                + QLatin1Char(' ') + shortTime;
    }
    if (mode == 0)
        text += QLatin1Char(')');
    return text;
}

QString hoursToText(const QVariant& minutes, int format, double hoursPerDay)
{
    if (minutes.isNull() || !minutes.isValid())
        return QString();
    double m = minutes.toDouble();
    if (!std::isfinite(m))
        return QString();
    QString text;
    if (m < 0) {
        text = QStringLiteral("- ");
        m = -m;
    } else if (m <= 1.02) {
        m = 0;
    }
    const double h = m / 60.0;
    if (format <= 0) {
        text += QString::number(h, 'g', 6);
        return text.trimmed();
    }
    const QString hourUnit = tr("h");
    if (format == 3 && hoursPerDay != -1) {
        text += QString::number(m / (hoursPerDay * 60.0), 'f', 2) + QLatin1Char(' ') + tr("d");
        return text.trimmed();
    }
    double whole = std::trunc(h);
    qint64 mins = qRound64((h - whole) * 60.0);
    // A rest that rounds up to a full hour belongs to the hours ("2 h", not "1 h 60 min").
    if (mins == 60) {
        whole += 1;
        mins = 0;
    }
    bool written = false;
    if (format == 2 || !isZero(whole)) {
        text += QString::number(whole, 'f', 0) + QLatin1Char(' ') + hourUnit + QLatin1Char(' ');
        written = true;
    }
    if (mins != 0 || format == 2) {
        text += QString::number(mins) + QLatin1Char(' ') + tr("min");
        written = true;
    }
    if (!written)
        text += QStringLiteral("0 ") + hourUnit + QLatin1Char(' ');
    return text.trimmed();
}

QVariant hoursFromText(const QString& text, int format, double hoursPerDay)
{
    // Days only where a day has a length; without one, format 3 reads hours like format 1.
    const bool days = format == 3 && hoursPerDay != -1;
    const double hourFactor = days ? hoursPerDay * 60.0 : 60.0;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    double value = 0;
    if (parts.size() == 2) {
        const double number = parts.at(0).toDouble();
        if (days)
            value = number * hourFactor;
        else
            value = parts.at(1) == tr("h") ? number * 60.0 : number;
    } else if (parts.size() == 3 || parts.size() == 4) {
        value = parts.at(0).toInt() * 60.0 + parts.at(2).toInt();
    } else {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            value = number * hourFactor;
    }
    if (!std::isfinite(value) || std::fabs(value) > INT_MAX)
        return QVariant(0);
    return QVariant(QVariant(value).toInt());
}

namespace {

// Frames and frame rate that make a time: a count of 0 or more, a positive rate, and whole
// seconds that fit.
bool readFrames(const QVariant& frames, const QVariant& fps, double& count, double& rate, qint64& seconds)
{
    count = frames.toDouble();
    rate = fps.toDouble();
    if (!std::isfinite(count) || !std::isfinite(rate) || count < 0 || rate <= 0)
        return false;
    const double whole = std::floor(count / rate);
    if (!std::isfinite(whole) || whole > 1.0e15)
        return false;
    seconds = static_cast<qint64>(whole);
    return true;
}

const QString kNoTime = QStringLiteral("0:00:00:00");

} // namespace

QString framesToTimecode(const QVariant& frames, const QVariant& fps)
{
    double count = 0;
    double rate = 0;
    qint64 s = 0;
    if (!readFrames(frames, fps, count, rate, s))
        return kNoTime;
    const double rest = count - static_cast<double>(s) * rate;
    return QStringLiteral("%1:%2:%3:%4f")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 'f', 0, QLatin1Char('0'));
}

QString framesToClockText(const QVariant& frames, const QVariant& fps)
{
    double count = 0;
    double rate = 0;
    qint64 s = 0;
    if (!readFrames(frames, fps, count, rate, s))
        return kNoTime;
    const double hundredths = (count / rate - static_cast<double>(s)) * 100.0;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60)
        .arg(hundredths, 0, 'f', 0);
}

QString durationFraction(int milliseconds)
{
    const int g = std::gcd(1000, milliseconds % 1000);
    if (g == 1000)
        return QStringLiteral("%1s").arg(milliseconds / 1000);
    return QStringLiteral("%1/%2s").arg(milliseconds / g).arg(1000 / g);
}

int timecodeToFrames(const QString& timecode, const QVariant& fps)
{
    const QStringList parts = timecode.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return -1;
    QString frames = parts.at(3).trimmed();
    if (frames.endsWith(QLatin1Char('f')))
        frames.chop(1);
    const double f = fps.toDouble();
    const double value = (frames.toDouble() - 1.0)
                         + f * (parts.at(2).toDouble() + 60.0 * parts.at(1).toDouble() + 3600.0 * parts.at(0).toDouble());
    if (!std::isfinite(value) || std::fabs(value) > INT_MAX)
        return -1;
    return static_cast<int>(value);
}
