// The SQL text of a request for the PostgreSQL backend: one text with "?" placeholders,
// the flat list of values in placeholder order, and per statement how many of those
// values are its. Nested procedure calls (PROCEDURE parameters) are written into the text
// in place of their placeholder, in parentheses, and their values take that parameter's
// place among the statement's values.
//
//     CSql::QueryRef q(new CSql::Query);
//     q->addProcedure(13, ParamList());
//     const CSql::SqlText sql = CSql::buildSqlText(*q);   // select "versionApi"();
//     q->sentStatements;                                   // {13, 0}
//
// The operations read the catalogue through queryCatalogue and are plain functions, so
// the query sender and the PostgreSQL interface call them on whatever thread prepares the
// request.
#pragma once

#include "catalogue/query.h"

#include <QList>
#include <QString>

// Where the placeholders of an SQL text stand, in UTF-16 units (the rules of
// engine/sqlscan.h, which the driver binds values by as well).
QList<int> sqlPlaceholders(const QString& text);

namespace CSql {

struct SqlText {
    // Every statement followed by ";".
    QString text;
    // Some procedure creates, deletes or changes data.
    bool modifies = false;
};

// Writes the request's sent record (sentText, sentParams, sentStatements, replacing what
// was there) and sets `modifying` when a procedure changes data. A procedure or nested
// procedure that the catalogue does not hold, a nested call without its placeholder and a
// nested procedure that calls itself raise 6005; the sent record is then left as it was.
SqlText buildSqlText(Query& query);

// The text of the nested call that a PROCEDURE parameter stands for (the catalogue text of
// the entry it names, with the parameters the request keeps for it in additiveProcedures,
// nested calls expanded to any depth); its values are appended to `values`. Raises as
// buildSqlText does.
QString buildNestedCall(const Query& query, const Param& param, QList<Vimu::Variant>& values);

} // namespace CSql
