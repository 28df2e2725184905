#include "engine/sqltext.h"

#include "catalogue/querycatalogue.h"
#include "engine/sqlscan.h"

#include <vimu/error.h>

#include <utility>

namespace {

QueryCatalogueEntry knownEntry(int id)
{
    if (queryCatalogue && queryCatalogue->contains(id))
        return queryCatalogue->entry(id);
    // An empty statement in its place would hand every later result to the wrong
    // procedure.
    throw Vimu::Error(Vimu::Error::codeInvalidArgument, "The query catalogue holds no procedure") << id;
}

// A value as it is sent for placeholder k of `entry`: a list given for a single value sends
// its first string, and an empty list sends NULL.
Vimu::Variant sentValue(const Param& param, const QueryCatalogueEntry& entry, int k)
{
    if (param.state == Param::Null)
        return Vimu::Variant();
    const Vimu::Variant& v = param.value;
    if (v.type() != Vimu::Variant::tpStringList || k >= entry.paramTypes.size()
        || entry.paramTypes[k] == Vimu::Variant::tpStringList)
        return v;
    const Vimu::Variant::StringList list = v.asStringList();
    if (list.empty())
        return Vimu::Variant(Vimu::Variant::tpString);
    return Vimu::Variant(list.front());
}

QString nestedCall(const CSql::Query& query, const Param& param, QList<Vimu::Variant>& values, QList<int>& chain);

// `text` with each PROCEDURE parameter's placeholder replaced by its nested call in
// parentheses. The placeholders are counted in `text` itself, so an override text and
// several nested calls in one statement land where they belong; the values go to `values`
// in parameter order.
QString expand(const CSql::Query& query, const QString& text, const ParamList& block,
               const QueryCatalogueEntry& entry, QList<Vimu::Variant>& values, QList<int>& chain)
{
    const QList<int> at = sqlPlaceholders(text);
    QList<std::pair<int, QString>> calls;
    for (int k = 0; k < block.params.size(); ++k) {
        const Param& p = block.params[k];
        if (p.state != Param::Procedure) {
            values.append(sentValue(p, entry, k));
            continue;
        }
        if (k >= at.size())
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, "The statement has no placeholder for nested procedure")
                << p.value.asInt32();
        calls.append({at[k], QLatin1Char('(') + nestedCall(query, p, values, chain) + QLatin1Char(')')});
    }
    QString out = text;
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
        out.replace(it->first, 1, it->second);
    return out;
}

QString nestedCall(const CSql::Query& query, const Param& param, QList<Vimu::Variant>& values, QList<int>& chain)
{
    const int id = param.value.asInt32();
    if (chain.contains(id))
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "The nested procedure calls itself") << id;
    const QueryCatalogueEntry entry = knownEntry(id);
    chain.append(id);
    const QString text = expand(query, entry.text, query.additiveProcedures.value(id), entry, values, chain);
    chain.removeLast();
    return text;
}

} // namespace

QList<int> sqlPlaceholders(const QString& text)
{
    const std::vector<std::size_t> offsets =
        sqlPlaceholderOffsets(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
    QList<int> at;
    at.reserve(static_cast<qsizetype>(offsets.size()));
    for (std::size_t offset : offsets)
        at.append(static_cast<int>(offset));
    return at;
}

namespace CSql {

SqlText buildSqlText(Query& query)
{
    SqlText sql;
    QList<Vimu::Variant> values;
    QList<SentStatement> statements;
    for (int i = 0; i < query.procedures.size(); ++i) {
        const int id = query.procedures[i];
        const ParamList block = query.params.value(i);
        const QueryCatalogueEntry entry = knownEntry(id);
        if (entry.modifies())
            sql.modifies = true;
        const QString text = query.textOverrides.value(id, entry.text);
        if (!block.hasProcedure) {
            for (int k = 0; k < block.params.size(); ++k)
                values.append(sentValue(block.params[k], entry, k));
            statements.append({id, static_cast<int>(block.params.size())});
            sql.text += text;
        } else {
            QList<Vimu::Variant> own;
            QList<int> chain;
            sql.text += expand(query, text, block, entry, own, chain);
            statements.append({id, static_cast<int>(own.size())});
            values += own;
        }
        sql.text += QLatin1Char(';');
    }

    query.sentText = sql.text;
    query.sentParams = values.isEmpty() ? PSql::Params() : PSql::Params(new PSql::ParamValues(values.cbegin(), values.cend()));
    query.sentStatements = statements;
    if (sql.modifies)
        query.modifying = true;
    return sql;
}

QString buildNestedCall(const Query& query, const Param& param, QList<Vimu::Variant>& values)
{
    QList<int> chain;
    return nestedCall(query, param, values, chain);
}

} // namespace CSql
