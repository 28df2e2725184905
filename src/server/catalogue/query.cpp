#include "catalogue/query.h"

#include "catalogue/querycatalogue.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <QStringList>

namespace CSql {

namespace {

QueryCatalogueEntry catalogueEntry(int id)
{
    return queryCatalogue ? queryCatalogue->entry(id) : QueryCatalogueEntry();
}

bool hidesValues(int procedureId)
{
    return catalogueEntry(procedureId).hidesValues;
}

bool onlyReads(const QList<int>& procedures)
{
    for (int id : procedures) {
        if (!catalogueEntry(id).isReadOnly())
            return false;
    }
    return true;
}

// Deeper nesting than this is a request that refers to itself; its values stay hidden.
constexpr int maxNesting = 32;

// The catalogue id a PROCEDURE parameter names; -1 when its value is no id at all.
int nestedId(const Param& param)
{
    const Vimu::Variant& v = param.value;
    if (v.isNull() || (v.type() != Vimu::Variant::tpInt32 && v.type() != Vimu::Variant::tpInt64))
        return -1;
    return static_cast<int>(v.asInt64());
}

} // namespace

QString procedureParamsText(int procedureId, const ParamList& params)
{
    return hidesValues(procedureId) ? ParamList::hiddenText(params.params) : ParamList::toString(params.params);
}

Query::Query(const WaitAnimation& animation, const QString& tag, int eventId, const QList<int>& clusters)
    : waitAnimation(animation), tag(tag), clusters(clusters)
{
    addEventId(eventId);
}

Query::Query(int procedureId, const ParamList& params, const QueryRef& putoff, const WaitAnimation& animation,
             const QString& tag, int eventId, const QList<int>& clusters)
    : Query(animation, tag, eventId, clusters)
{
    addProcedure(procedureId, params, putoff);
}

Query::Query(const WaitAnimation& animation, const QString& tag, const QList<int>& eventIds,
             const QList<int>& clusters)
    : waitAnimation(animation), tag(tag), clusters(clusters), eventIds(eventIds)
{
}

Query& Query::addProcedure(int procedureId, const ParamList& block, const QueryRef& putoff)
{
    procedures.append(procedureId);
    params.append(block);
    putoffQueries.append(putoff);
    return *this;
}

Query& Query::addCluster(int clusterId)
{
    clusters.append(clusterId);
    return *this;
}

void Query::addEventId(int eventId)
{
    if (eventId != -2)
        eventIds.append(eventId);
}

void Query::fillPutoffParams(const Vimu::Variant& value)
{
    for (ParamList& block : params) {
        if (block.hasPutoff)
            ParamList::fillPutoff(block, value);
    }
}

Query& Query::mergeProcedures(const Query& other)
{
    if (clusters != other.clusters)
        return *this;
    eventIds += other.eventIds;
    procedures += other.procedures;
    params += other.params;
    putoffQueries += other.putoffQueries;
    additiveProcedures.insert(other.additiveProcedures);
    textOverrides.insert(other.textOverrides);
    return *this;
}

bool Query::canRetry() const
{
    if (!onlyReads(procedures))
        return false;
    for (const QueryRef& putoff : putoffQueries) {
        if (putoff && !onlyReads(putoff->procedures))
            return false;
    }
    return true;
}

void Query::clearSent()
{
    sentStatements.clear();
    sentText.clear();
    sentParams = PSql::Params();
}

void Query::addSentParams(const QList<Vimu::Variant>& values)
{
    if (!sentParams)
        sentParams = PSql::Params(new PSql::ParamValues);
    sentParams->insert(sentParams->end(), values.cbegin(), values.cend());
}

bool Query::nestedHidesValues(const ParamList& block, int depth) const
{
    if (depth > maxNesting)
        return true;
    for (const Param& p : block.params) {
        if (p.state != Param::Procedure)
            continue;
        const int id = nestedId(p);
        if (hidesValues(id) || nestedHidesValues(additiveProcedures.value(id), depth + 1))
            return true;
    }
    return false;
}

bool Query::statementHidesValues(int i) const
{
    return i < procedures.size()
           && (hidesValues(procedures[i]) || nestedHidesValues(params.value(i), 0));
}

QString Query::paramsText(bool sent) const
{
    QStringList texts;
    if (sent && ~sentParams) {
        const PSql::ParamValues& values = *sentParams;
        size_t next = 0;
        for (int i = 0; i < sentStatements.size() && next < values.size(); ++i) {
            const bool hidden = statementHidesValues(i);
            for (int k = 0; k < sentStatements[i].paramCount && next < values.size(); ++k, ++next)
                texts << (hidden ? QStringLiteral("***") : Param::valueText(values[next]));
        }
        // Values that no statement claims cannot be told apart: show them only when no
        // statement hides its own.
        bool anyHidden = false;
        for (int i = 0; i < sentStatements.size() && !anyHidden; ++i)
            anyHidden = statementHidesValues(i);
        for (; next < values.size(); ++next)
            texts << (anyHidden ? QStringLiteral("***") : Param::valueText(values[next]));
        return texts.join(QLatin1Char(','));
    }
    for (int i = 0; i < params.size(); ++i)
        texts << procedureParamsText(procedures.value(i), params[i]);
    return texts.join(QLatin1Char(','));
}

QString Query::dump(bool sent) const
{
    const int level = Vimu::out().debugLevel();
    QString line = QStringLiteral("Query $tag ") + tag + QStringLiteral(" $procedures ");
    QStringList ids;
    for (int id : procedures)
        ids << QString::number(id);
    line += ids.join(QLatin1Char(','));
    if (sent && level >= 2)
        line += QStringLiteral(" $text ") + sentText;
    if (level >= 3)
        line += QStringLiteral(" $params ") + paramsText(sent);
    if (!sent && level >= 4) {
        QStringList additive;
        for (auto it = additiveProcedures.cbegin(); it != additiveProcedures.cend(); ++it)
            additive << procedureParamsText(it.key(), it.value());
        line += QStringLiteral(" $Additive procedures ") + additive.join(QStringLiteral(" || "));
        line += QStringLiteral(" $Putoff queries ");
        bool any = false;
        for (const QueryRef& putoff : putoffQueries) {
            if (!putoff)
                continue;
            line += putoff->dump(false);
            any = true;
        }
        if (!any)
            line += QStringLiteral("is not exist.");
    }
    return line;
}

} // namespace CSql
