#include "engine/param.h"

#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <QStringList>

QString Param::valueText(const Vimu::Variant& value)
{
    // Byte arrays have no text form of their own, and their bytes (digests, blobs) say
    // nothing useful in a log line.
    if (value.type() == Vimu::Variant::tpByteArray && !value.isNull())
        return QStringLiteral("[%1 bytes]").arg(value.asByteArray().size());
    return vimuStringToQString(value.asString());
}

QString Param::toString() const
{
    switch (state) {
    case NoSet:
        return QStringLiteral("NO_SET");
    case Null:
        return QStringLiteral("NULL");
    case Value:
        return valueText(value);
    case Procedure:
        return QStringLiteral("PROCEDURE ") + valueText(value);
    case Putoff:
        return QStringLiteral("PUTOFF");
    case PerCluster: {
        QStringList pairs;
        for (const ClusterValue& v : clusterValues.values)
            pairs << QString::number(v.cluster) + QStringLiteral(" : ") + valueText(v.value);
        return pairs.join(QStringLiteral(", "));
    }
    default:
        break;
    }
    Vimu::printWarning(Vimu::String("Param::toString() State does not exist."));
    return QString();
}

ParamBlock& ParamBlock::append(const Param& param)
{
    params.append(param);
    if (param.state == Param::Putoff)
        hasPutoff = true;
    else if (param.state == Param::Procedure)
        hasProcedure = true;
    return *this;
}

QString ParamBlock::toString(const QList<Param>& params)
{
    QStringList texts;
    texts.reserve(params.size());
    for (const Param& p : params)
        texts << p.toString();
    return texts.join(QLatin1Char(','));
}

QString ParamBlock::hiddenText(const QList<Param>& params)
{
    return QStringList(params.size(), QStringLiteral("***")).join(QLatin1Char(','));
}

QList<Vimu::Variant> ParamBlock::values(const QList<Param>& params)
{
    QList<Vimu::Variant> out;
    out.reserve(params.size());
    for (const Param& p : params)
        out.append(p.state == Param::Null ? Vimu::Variant() : p.value);
    return out;
}

void ParamBlock::fillPutoff(ParamBlock& block, const Vimu::Variant& value)
{
    bool changed = false;
    for (Param& p : block.params) {
        if (p.state != Param::Putoff)
            continue;
        p.state = Param::Value;
        p.value = value;
        p.clusterValues = ClusterValueList();
        changed = true;
    }
    if (changed)
        block.hasPutoff = false;
    else
        Vimu::printError(Vimu::String("list params does not contain put off parameter."));
}
