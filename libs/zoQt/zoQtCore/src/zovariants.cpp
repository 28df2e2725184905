// Value bridges between Vimu::Variant and QVariant.
#include "zovariants.h"

#include "zovalues.h"

#include <vimu/error.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

QVariant typedNull(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

QDate toQDate(const Vimu::Date& date)
{
    return QDate(date.year(), static_cast<int>(date.month()), date.day());
}

// Text with its null kept apart from its empty form (toQString and toVimuString fold the two).
QString qTextOf(const Vimu::String& text)
{
    if (text.isNull())
        return QString();
    return text.isEmpty() ? QStringLiteral("") : toQString(text);
}

Vimu::String vimuTextOf(const QString& text)
{
    if (text.isNull())
        return Vimu::String();
    return text.isEmpty() ? Vimu::String("") : toVimuString(text);
}

QTime toQTime(const Vimu::Time& time)
{
    // Hour 24 stands for the end of the day, which QTime cannot hold.
    if (time.hour() >= 24)
        return QTime(23, 59, 59, 999);
    return QTime(time.hour(), time.minute(), time.second(), time.microSec() / 1000);
}

} // namespace

bool variantsEqual(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull();
    const bool bNull = b.isNull();
    if (aNull || bNull)
        return aNull && bNull;
    return a == b;
}

QVariant variantToQVariant(const Vimu::Variant& value)
{
    using V = Vimu::Variant;
    const bool null = value.isNull();
    switch (value.type()) {
    case V::tpBool: return null ? typedNull(QMetaType::Bool) : QVariant(value.asBool());
    case V::tpInt32: return null ? typedNull(QMetaType::Int) : QVariant(value.asInt32());
    case V::tpInt64: return null ? typedNull(QMetaType::LongLong) : QVariant(static_cast<qlonglong>(value.asInt64()));
    case V::tpFloat:
    case V::tpDouble: return null ? typedNull(QMetaType::Double) : QVariant(value.asDouble());
    case V::tpString: return null ? typedNull(QMetaType::QString) : QVariant(qTextOf(value.asStringRef()));
    case V::tpStringList: {
        if (null)
            return typedNull(QMetaType::QStringList);
        QStringList list;
        for (const Vimu::String& text : value.asStringList())
            list.append(qTextOf(text));
        return QVariant(list);
    }
    case V::tpByteArray: {
        if (null)
            return typedNull(QMetaType::QByteArray);
        const V::ByteArray bytes = value.asByteArray();
        return QVariant(QByteArray(bytes.constData(), bytes.size()));
    }
    case V::tpDate: return null ? typedNull(QMetaType::QDate) : QVariant(toQDate(value.asDate()));
    case V::tpTime: return null ? typedNull(QMetaType::QTime) : QVariant(toQTime(value.asTime()));
    case V::tpTimeStamp: {
        if (null)
            return typedNull(QMetaType::QDateTime);
        const Vimu::DateTime local = value.asTimeStamp().local();
        return QVariant(QDateTime(toQDate(local), toQTime(local)));
    }
    case V::tpNone: return QVariant();
    }
    throw Vimu::errInvalidArgument();
}

Vimu::Variant variantFromQVariant(const QVariant& value)
{
    using V = Vimu::Variant;
    if (!value.isValid())
        return V();
    const bool null = value.isNull();
    switch (value.typeId()) {
    case QMetaType::Bool: return null ? V(V::tpBool) : V(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::QChar: return null ? V(V::tpInt32) : V(value.toInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return null ? V(V::tpInt64) : V(static_cast<long long>(value.toLongLong()));
    case QMetaType::Double: return null ? V(V::tpDouble) : V(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isNull() ? V(V::tpString) : V(vimuTextOf(text));
    }
    case QMetaType::QStringList: {
        if (null)
            return V(V::tpStringList);
        V::StringList list;
        for (const QString& text : value.toStringList())
            list.push_back(vimuTextOf(text));
        return V(list);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isNull())
            return V(V::tpByteArray);
        return V(V::ByteArray(bytes.constData(), static_cast<int>(bytes.size())));
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return V(V::tpDate);
        return V(Vimu::Date(date.year(), static_cast<Vimu::Date::Month>(date.month()), date.day()));
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return V(V::tpTime);
        return V(Vimu::Time(time.hour(), time.minute(), time.second(), time.msec() * 1000));
    }
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        if (!stamp.isValid())
            return V(V::tpTimeStamp);
        return V(Vimu::TimeStamp::fromDoubleTime_t(static_cast<double>(stamp.toMSecsSinceEpoch()) * 0.001));
    }
    default: break;
    }
    throw Vimu::Error(Vimu::Error::codeFormatError, "Convert from 'Qvariant' failed");
}

QStringList variantListToStringList(const QVariantList& list)
{
    QStringList strings;
    strings.reserve(list.size());
    for (const QVariant& value : list)
        strings.append(value.toString());
    return strings;
}

QStringList stringsFromVariantList(const QVariantList& list)
{
    return variantListToStringList(list);
}

QVariantList stringListToVariantList(const QStringList& list, int metaTypeId)
{
    const QMetaType type(metaTypeId);
    QVariantList values;
    values.reserve(list.size());
    for (const QString& text : list) {
        QVariant value(text);
        if (!value.convert(type))
            value = QVariant(type);
        values.append(value);
    }
    return values;
}

QVariantList qStringsToVariantList(const QStringList& list)
{
    QVariantList values;
    values.reserve(list.size());
    for (const QString& text : list)
        values.append(text);
    return values;
}

QVariantList vimuStringsToVariantList(const Vimu::Variant::StringList& list)
{
    QVariantList values;
    for (const Vimu::String& text : list)
        values.append(toQString(text));
    return values;
}

QList<qint64> idsFromQStrings(const QStringList& list)
{
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const QString& text : list)
        ids.append(text.toLongLong());
    return ids;
}

QList<qint64> idsFromStrings(const Vimu::Variant::StringList& list)
{
    QList<qint64> ids;
    for (const Vimu::String& text : list)
        ids.append(toQString(text).toLongLong());
    return ids;
}

QVariantList vimuStringsToIdVariants(const Vimu::Variant::StringList& list)
{
    QVariantList values;
    for (const qint64 id : idsFromStrings(list))
        values.append(id);
    return values;
}
