#include "catalog/dbtags.h"

#include "catalog/tagschema.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;
using Vimu::Table;
using Vimu::Variant;

namespace {

// Statement groups hold one statement per value table, in the order of tagTableIndex.
const char* const createStatements[] = {
    "CREATE TABLE tag_val_int(\tuid INTEGER PRIMARY KEY AUTOINCREMENT\t, aid BLOB NOT NULL\t, tagid INTEGER NOT "
    "NULL\t, val INTEGER);",
    "CREATE INDEX ix_tag_val_int ON tag_val_int(tagid, aid);CREATE INDEX ix_tag_val_int_aid ON tag_val_int(aid);CREATE "
    "UNIQUE INDEX k_tag_val_int_val ON tag_val_int(aid, tagid, val);",
    "CREATE TABLE tag_val_real(\tuid INTEGER PRIMARY KEY AUTOINCREMENT\t, aid BLOB NOT NULL\t, tagid INTEGER NOT "
    "NULL\t, val REAL);",
    "CREATE INDEX ix_tag_val_real ON tag_val_real(tagid, aid);CREATE INDEX ix_tag_val_real_aid ON "
    "tag_val_real(aid);CREATE UNIQUE INDEX k_tag_val_real ON tag_val_real(aid, tagid, val);",
    "CREATE TABLE tag_val_text(\tuid INTEGER PRIMARY KEY AUTOINCREMENT\t, aid BLOB NOT NULL\t, tagid INTEGER NOT "
    "NULL\t, val TEXT);",
    "CREATE INDEX ix_tag_val_text ON tag_val_text(tagid, aid);CREATE INDEX ix_tag_val_text_aid ON "
    "tag_val_text(aid);CREATE UNIQUE INDEX k_tag_val_text ON tag_val_text(aid, tagid, val);",
    "CREATE TABLE node_location(\trpath text NOT NULL,\taid blob NOT NULL,\thash blob NOT NULL,\tflags int NOT "
    "NULL,\tdeleted_ts REAL,\tfts TEXT,\tCONSTRAINT pk_node_location PRIMARY KEY (rpath))  WITHOUT ROWID;",
    "CREATE INDEX ix_node_location_hash ON node_location(hash);CREATE INDEX ix_node_location_aid ON "
    "node_location(aid);CREATE TRIGGER node_location_delete AFTER DELETE ON node_location FOR EACH ROW  BEGIN "
    "\tDELETE FROM tag_val_int WHERE aid = OLD.aid;\tDELETE FROM tag_val_real WHERE aid = OLD.aid;\tDELETE FROM "
    "tag_val_text WHERE aid = OLD.aid; END;CREATE TRIGGER node_location_update_aid AFTER UPDATE OF aid ON "
    "node_location FOR EACH ROW BEGIN\tUPDATE OR IGNORE tag_val_int\tSET aid = NEW.aid WHERE aid = "
    "OLD.aid;\tUPDATE OR IGNORE tag_val_real\tSET aid = NEW.aid WHERE aid = OLD.aid;\tUPDATE OR IGNORE "
    "tag_val_text\tSET aid = NEW.aid WHERE aid = OLD.aid; END;",
    "CREATE TABLE xmlUpdateInfo(hash BLOB PRIMARY KEY) WITHOUT ROWID;",
};

Variant aidValue(const tcrypt::Hash& aid) { return aid.asVariant(); }

Variant now() { return Variant(Vimu::TimeStamp::now().asSecFromMillenium()); }

} // namespace

// ---- SearchCursor ----

DBTags::SearchCursor::~SearchCursor()
{
    // The query borrows the statements, which borrow the connection that the transaction
    // ends on.
    zQuery.drop();
    zStatements.drop();
    zTransaction.drop();
}

Table::RowRef DBTags::SearchCursor::fetchRow() { return zQuery->fetchRow(); }

// ---- DBTags ----

DBTags::DBTags(const Vimu::Path& path, const TagSchema* schema, double busyTimeout)
    : DBStore(path, true, false, busyTimeout), zSchema(schema)
{
    {
        DbTransaction tr(*this, true);
        int found = readVersion(tr);
        if (found < 0) {
            DbTransaction creation(*this, true);
            createSchema(creation);
            creation.commit();
            found = readVersion(tr);
        }
        if (found == 1 || found == 2)
            throw Vimu::errNotSupported("Existing Tags database format is not compatible with this version.");
        if (found != version) {
            Error mismatch(Error::codeDefault, String("Wrong Tags DB version. Expected %1, but has %2").a(version).a(found));
            mismatch << *path;
            throw mismatch;
        }
        tr.commit();
    }
    DbTransaction tr(*this, true);
    execSql(String("CREATE TEMP TABLE temp.hash(hash BLOB PRIMARY KEY) WITHOUT ROWID;"));
    zHashInsert = prepare(String("INSERT OR IGNORE INTO temp.hash(hash) VALUES(?1)"));
    zHashClear = prepare(String("DELETE FROM temp.hash;"));
    zValuesByAidTag = prepare(String("SELECT aid, tagid, val    FROM tag_val_int  WHERE aid=?1 AND tagid=?2; SELECT "
                                     "aid, tagid, val    FROM tag_val_real WHERE aid=?1 AND tagid=?2; SELECT aid, "
                                     "tagid, val    FROM tag_val_text WHERE aid=?1 AND tagid=?2; "));
    zValueExists = prepare(String("SELECT exists (SELECT 1 FROM tag_val_int  WHERE aid=?1 AND tagid=?2 AND val=$3); "
                                  "SELECT exists (SELECT 1 FROM tag_val_real WHERE aid=?1 AND tagid=?2 AND val=$3); "
                                  "SELECT exists (SELECT 1 FROM tag_val_text WHERE aid=?1 AND tagid=?2 AND val=$3); "));
    zTagExists = prepare(String("SELECT exists (SELECT 1 FROM tag_val_int  WHERE aid=?1 AND tagid=?2); SELECT exists "
                                "(SELECT 1 FROM tag_val_real WHERE aid=?1 AND tagid=?2); SELECT exists (SELECT 1 FROM "
                                "tag_val_text WHERE aid=?1 AND tagid=?2); "));
    zValuesOfHashSet = prepare(String("SELECT t.aid, t.tagid, t.val FROM tag_val_int  as t JOIN temp.hash as h on "
                                      "t.aid = h.hash;SELECT t.aid, t.tagid, t.val FROM tag_val_real as t JOIN "
                                      "temp.hash as h on t.aid = h.hash;SELECT t.aid, t.tagid, t.val FROM tag_val_text "
                                      "as t JOIN temp.hash as h on t.aid = h.hash;"));
    zValuesByAid = prepare(String("SELECT t.aid, t.tagid, t.val FROM tag_val_int  as t WHERE aid=?1;SELECT t.aid, "
                                  "t.tagid, t.val FROM tag_val_real as t WHERE aid=?1;SELECT t.aid, t.tagid, t.val "
                                  "FROM tag_val_text as t WHERE aid=?1;"));
    zNodeLookup = prepare(String("SELECT aid, rpath, hash, flags FROM node_location WHERE hash=?1;SELECT aid, rpath, "
                                 "hash, flags FROM node_location WHERE rpath=?1"));
    zValueInsert = prepare(String("INSERT OR REPLACE INTO tag_val_int (aid, tagid, val) VALUES(?1, ?2, ?3);INSERT OR "
                                  "REPLACE INTO tag_val_real(aid, tagid, val) VALUES(?1, ?2, ?3);INSERT OR REPLACE "
                                  "INTO tag_val_text(aid, tagid, val) VALUES(?1, ?2, ?3);"));
    zTagDelete = prepare(String("DELETE FROM tag_val_int\tWHERE aid=?1 AND tagid=?2; DELETE FROM tag_val_real\tWHERE "
                                "aid=?1 AND tagid=?2; DELETE FROM tag_val_text\tWHERE aid=?1 AND tagid=?2; "));
    zValueDelete = prepare(String("DELETE FROM tag_val_int\tWHERE aid=?1 AND tagid=?2 and val=?3; DELETE FROM "
                                  "tag_val_real\tWHERE aid=?1 AND tagid=?2 and val=?3; DELETE FROM tag_val_text\tWHERE "
                                  "aid=?1 AND tagid=?2 and val=?3; "));
    zSearchText = prepare(String("UPDATE node_location SET fts = ?1 WHERE aid = ?2; SELECT val, tagid FROM tag_val_int "
                                 "WHERE aid = ?1; SELECT group_concat(val, ' ') FROM tag_val_text WHERE aid = ?1; "));
    zXmlUpdate = prepare(String("SELECT * from xmlUpdateInfo;DELETE FROM xmlUpdateInfo;INSERT OR REPLACE INTO "
                                "xmlUpdateInfo(hash) VALUES(?1);"));
    // A tag lives in one table, so each statement only moves the tags of its own table.
    zValueCarry = prepare(String(
        "UPDATE OR IGNORE tag_val_int SET aid=?2 WHERE aid=?1 AND tagid NOT IN (SELECT tagid FROM tag_val_int WHERE "
        "aid=?2);UPDATE OR IGNORE tag_val_real SET aid=?2 WHERE aid=?1 AND tagid NOT IN (SELECT tagid FROM "
        "tag_val_real WHERE aid=?2);UPDATE OR IGNORE tag_val_text SET aid=?2 WHERE aid=?1 AND tagid NOT IN (SELECT "
        "tagid FROM tag_val_text WHERE aid=?2);"));
    tr.commit();
}

DBTags::~DBTags()
{
    zValueCarry.drop();
    zXmlUpdate.drop();
    zSearchText.drop();
    zValueDelete.drop();
    zTagDelete.drop();
    zValueInsert.drop();
    zNodeLookup.drop();
    zValuesByAid.drop();
    zValuesOfHashSet.drop();
    zTagExists.drop();
    zValueExists.drop();
    zValuesByAidTag.drop();
    zHashClear.drop();
    zHashInsert.drop();
}

void DBTags::createSchema(const DbTransaction& held)
{
    for (const char* statement : createStatements)
        execSql(String(statement));
    writeVersion(held, version);
}

Vimu::TableRef DBTags::run(const Vimu::StatementVectorRef& group, int index, const Table::Row& params, int columns,
                           long long* affected)
{
    static const std::vector<int> anyTypes;
    return runStatement(group[index], &params, columns >= 0 ? &anyTypes : nullptr, columns, affected);
}

void DBTags::convertValues(Table& rows) const
{
    for (int i = 0; i < rows.size(); ++i) {
        Table::Row& row = rows.row(i);
        // A tag the schema no longer holds keeps its value as stored: one such value must
        // not make every read of the asset fail.
        if (!zSchema->findTag(row[1].asInt32()))
            continue;
        row[2].convert(tagTablesType(row[1].asInt32()));
    }
}

// ---- Locations ----

Vimu::TableRef DBTags::nodeByHash(const tcrypt::Hash& hash)
{
    DbTransaction tr(*this, false);
    Vimu::TableRef rows = run(zNodeLookup, 0, {aidValue(hash)}, 4);
    tr.commit();
    return rows;
}

Vimu::TableRef DBTags::nodeByRpath(const String& rpath)
{
    DbTransaction tr(*this, false);
    Vimu::TableRef rows = run(zNodeLookup, 1, {Variant(rpath)}, 4);
    tr.commit();
    return rows;
}

// ---- Values ----

std::int32_t DBTags::tagTableIndex(std::int32_t tagId, const Variant& value) const
{
    const TagInfo* tag = zSchema->findTag(tagId);
    if (!tag)
        throw Error(Error::codeInvalidArgument, "Tag with is not found. Id:") << tagId;
    const std::int32_t type = tag->type;
    const bool integral = type == TagSchema::tagInt || type == TagSchema::tagEnum;
    const bool real = type == TagSchema::tagTimeStamp || type == TagSchema::tagFloat;
    if (value.isNull())
        return integral ? 0 : real ? 1 : 2;
    switch (value.type()) {
    case Variant::tpBool:
    case Variant::tpInt32:
    case Variant::tpInt64:
        if (integral)
            return 0;
        break;
    case Variant::tpFloat:
    case Variant::tpDouble:
        if (real)
            return 1;
        break;
    case Variant::tpString:
        if (type == TagSchema::tagStr)
            return 2;
        break;
    default:
        throw Vimu::errInvalidArgument(" DBTags::tagTableIndex");
    }
    throw Error(Error::codeFormatError, "tagTableIndex : bad value type given");
}

Variant::Type DBTags::tagTablesType(std::int32_t tagId) const
{
    const TagInfo* tag = zSchema->findTag(tagId);
    if (!tag)
        throw Error(Error::codeInvalidArgument, "Tag with is not found: id: ") << tagId;
    switch (tag->type) {
    case TagSchema::tagInt:
        return Variant::tpInt64;
    case TagSchema::tagTimeStamp:
        return Variant::tpTimeStamp;
    case TagSchema::tagFloat:
        return Variant::tpDouble;
    case TagSchema::tagStr:
        return Variant::tpString;
    case TagSchema::tagEnum:
        return Variant::tpInt32;
    default:
        throw Vimu::errInvalidArgument(" DBTags::tagTablesType");
    }
}

bool DBTags::addTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Variant& value)
{
    Variant normal(value);
    switch (value.type()) {
    case Variant::tpBool:
    case Variant::tpInt32:
        if (!value.isNull())
            normal = Variant(value.asInt64());
        break;
    case Variant::tpFloat:
        if (!value.isNull())
            normal = Variant(value.asDouble());
        break;
    case Variant::tpTimeStamp:
        if (!value.isNull())
            normal = Variant(value.asTimeStamp().asSecFromMillenium());
        break;
    case Variant::tpByteArray:
    case Variant::tpDate:
    case Variant::tpTime:
        throw Vimu::errNotSupported("Unsupported Tag Type");
    default:
        break;
    }
    const std::int32_t index = tagTableIndex(tagId, normal);
    const Table::Row params{aidValue(aid), Variant(static_cast<int>(tagId)), normal};
    Vimu::TableRef exists = runStatement(zValueExists[index], &params);
    if (exists->size() > 0) {
        if (exists->size() != 1 || exists->columns().size() != 1)
            throw Vimu::errLogicAlgorithm("multiple rows are returned for scalar value");
        if (exists[0][0].asBool())
            return false;
    }
    runStatement(zValueInsert[index], &params);
    refreshSearchText(aid);
    return true;
}

void DBTags::removeTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Variant& value)
{
    const std::int32_t index = tagTableIndex(tagId, Variant());
    if (value.isNull())
        run(zTagDelete, index, {aidValue(aid), Variant(static_cast<int>(tagId))});
    else
        run(zValueDelete, index, {aidValue(aid), Variant(static_cast<int>(tagId)), value});
}

bool DBTags::setScalarTag(std::int32_t tagId, const tcrypt::Hash& aid, const Variant& value)
{
    // One transaction: a value that the add refuses takes the removal back with it.
    DbTransaction tr(*this, true);
    removeTagValue(tagId, aid, Variant());
    const bool added = addTagValue(tagId, aid, value);
    tr.commit();
    return added;
}

Vimu::TableRef DBTags::tagValues(std::int32_t tagId, const tcrypt::Hash& aid)
{
    if (tagId == 0)
        return allTagValues(aid);
    return tagValuesOfTag(beginTransaction(false), tagId, aid);
}

Vimu::TableRef DBTags::tagValuesOfTag(DbTransactionRef transaction, std::int32_t tagId, const tcrypt::Hash& aid)
{
    const std::int32_t index = tagTableIndex(tagId, Variant());
    Vimu::TableRef rows = run(zValuesByAidTag, index, {aidValue(aid), Variant(static_cast<int>(tagId))}, 3);
    convertValues(*rows);
    transaction.drop();
    return rows;
}

Vimu::TableRef DBTags::allTagValues(const tcrypt::Hash& aid)
{
    DbTransaction tr(*this, false);
    Vimu::TableRef all(new Table());
    for (int index = 0; index < 3; ++index) {
        Vimu::TableRef rows = run(zValuesByAid, index, {aidValue(aid)}, 3);
        convertValues(*rows);
        all->merge(*rows);
    }
    tr.commit();
    return all;
}

Variant DBTags::scalarTag(std::int32_t tagId, const tcrypt::Hash& aid)
{
    Vimu::TableRef rows = tagValues(tagId, aid);
    if (rows->size() == 0)
        return Variant();
    if (rows->size() > 1)
        throw Vimu::errLogicAlgorithm("multiple rows are returned for scalar tag");
    return rows[0][2];
}

Vimu::TableRef DBTags::tagValuesOf(const std::vector<tcrypt::Hash>& aids)
{
    DbTransaction tr(*this, false);
    run(zHashClear, 0, {});
    for (const tcrypt::Hash& aid : aids)
        run(zHashInsert, 0, {aidValue(aid)});
    Vimu::TableRef all(new Table("aid, tagid, val"));
    for (int index = 0; index < 3; ++index) {
        Vimu::TableRef rows = run(zValuesOfHashSet, index, {}, 3);
        convertValues(*rows);
        all->merge(*rows);
    }
    tr.commit();
    return all;
}

bool DBTags::hasTag(std::int32_t tagId, const tcrypt::Hash& aid)
{
    const std::int32_t index = tagTableIndex(tagId, Variant());
    Vimu::TableRef exists = run(zTagExists, index, {aidValue(aid), Variant(static_cast<int>(tagId))});
    if (exists->size() != 1 || exists->columns().size() != 1)
        throw Vimu::errLogicAlgorithm("multiple rows are returned for scalar value");
    return exists[0][0].asBool();
}

Variant DBTags::setTagStr(const String& text, std::int32_t tagId) const
{
    const TagInfo* tag = zSchema->findTag(tagId);
    if (!tag)
        throw Vimu::errInvalidArgument(String("Bad tag id: ") << tagId);
    switch (tag->type) {
    case TagSchema::tagInt:
        return Variant(text.asLongLong());
    case TagSchema::tagTimeStamp:
        return Variant(Vimu::TimeStamp::fromISOStr(text));
    case TagSchema::tagFloat:
        return Variant(text.asDouble());
    case TagSchema::tagStr:
        return Variant(text);
    case TagSchema::tagEnum:
        throw Vimu::errInvalidArgument("tagSetScalarStr won't work with enums");
    default:
        throw Vimu::errLogicAlgorithm("DBTags::setTagStr bad tag type");
    }
}

void DBTags::carryTagValues(const tcrypt::Hash& from, const tcrypt::Hash& to)
{
    for (int index = 0; index < 3; ++index)
        run(zValueCarry, index, {aidValue(from), aidValue(to)});
}

// ---- Asset descriptions ----

Vimu::TableRef DBTags::takePendingXmlUpdates()
{
    DbTransaction tr(*this, true);
    Vimu::TableRef pending = run(zXmlUpdate, 0, {}, 1);
    run(zXmlUpdate, 1, {});
    tr.commit();
    return pending;
}

// ---- DBTagsMaster ----

DBTagsMaster::DBTagsMaster(const Vimu::Path& path, const TagSchema* schema, double busyTimeout)
    : DBTags(path, schema, busyTimeout)
{
    DbTransaction tr(*this, true);
    zNodeWrite = prepare(String(
        "INSERT OR REPLACE INTO node_location(hash, aid, rpath, flags, deleted_ts) VALUES(?1, ?2, ?3, ?4, NULL);UPDATE "
        "node_location SET deleted_ts = ?2 WHERE rpath = ?1;UPDATE node_location SET deleted_ts = ?1 where deleted_ts "
        "is null;DELETE FROM node_location WHERE rpath=?1;UPDATE node_location SET deleted_ts = NULL where rpath=?1"));
    zValuesByTag = prepare(String("SELECT aid, val    FROM tag_val_int  WHERE tagid=?1; SELECT aid, val    FROM "
                                  "tag_val_real WHERE tagid=?1; SELECT aid, val    FROM tag_val_text WHERE tagid=?1; "));
    zZombieSweep = prepare(String("DELETE FROM node_location WHERE deleted_ts < ?1;"));
    // The values are parked under a fresh id while the rows go, so that the delete trigger
    // finds none of them.
    zRetire = prepare(String(
        "SELECT count(1) FROM node_location WHERE aid=?1 AND rpath<>?2;UPDATE tag_val_int SET aid=?3 WHERE "
        "aid=?1;UPDATE tag_val_real SET aid=?3 WHERE aid=?1;UPDATE tag_val_text SET aid=?3 WHERE aid=?1;DELETE FROM "
        "node_location WHERE aid=?1 AND rpath<>?2;UPDATE tag_val_int SET aid=?1 WHERE aid=?3;UPDATE tag_val_real SET "
        "aid=?1 WHERE aid=?3;UPDATE tag_val_text SET aid=?1 WHERE aid=?3;"));
    tr.commit();
}

DBTagsMaster::~DBTagsMaster()
{
    zRetire.drop();
    zZombieSweep.drop();
    zValuesByTag.drop();
    zNodeWrite.drop();
}

void DBTagsMaster::putNodeLocationHeld(const String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                                       std::int32_t flags)
{
    run(zNodeWrite, 0, {aidValue(hash), aidValue(aid), Variant(rpath), Variant(static_cast<int>(flags))});
}

void DBTagsMaster::putNodeLocation(const String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                                   std::int32_t flags)
{
    DbTransaction tr(*this, true);
    putNodeLocationHeld(rpath, hash, aid, flags);
    tr.commit();
}

void DBTagsMaster::putNodeLocationAndRefresh(const String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                                             std::int32_t flags)
{
    DbTransaction tr(*this, true);
    putNodeLocationHeld(rpath, hash, aid, flags);
    refreshSearchText(aid);
    tr.commit();
}

void DBTagsMaster::removeNodeLocation(const String& rpath, bool soft)
{
    DbTransaction tr(*this, true);
    if (soft)
        run(zNodeWrite, 1, {Variant(rpath), now()});
    else
        run(zNodeWrite, 3, {Variant(rpath)});
    tr.commit();
}

void DBTagsMaster::markAllNodesDeleted()
{
    DbTransaction tr(*this, true);
    run(zNodeWrite, 2, {now()});
    tr.commit();
}

void DBTagsMaster::undeleteNode(const String& rpath)
{
    DbTransaction tr(*this, true);
    run(zNodeWrite, 4, {Variant(rpath)});
    tr.commit();
}

void DBTagsMaster::sweepZombies(double age)
{
    DbTransaction tr(*this, true);
    const Variant threshold(Vimu::TimeStamp::now().asSecFromMillenium() - age);
    long long removed = 0;
    run(zZombieSweep, 0, {threshold}, -1, &removed);
    tr.commit();
    if (removed > 0)
        Vimu::printDebug(3, String("sweepZombies() : removed %1 rows ").a(removed));
}

void DBTagsMaster::retireOtherLocations(const tcrypt::Hash& aid, const String& rpath)
{
    const Table::Row params{aidValue(aid), Variant(rpath), aidValue(tcrypt::Hash::fromRand())};
    Vimu::TableRef others = runStatement(zRetire[0], &params);
    if (others->size() != 1 || others[0][0].asInt64() == 0)
        return;
    for (int i = 1; i < zRetire.size(); ++i)
        runStatement(zRetire[i], &params);
}

void DBTagsMaster::loadInheritedTags(InheritedTagLoader& loader)
{
    for (const auto& [id, tag] : zSchema->tags()) {
        if (!tag.inheritable)
            continue;
        const std::int32_t index = tagTableIndex(id, Variant());
        DbTransaction tr(*this, false);
        const Table::Row params{Variant(static_cast<int>(id))};
        Vimu::Ref<Vimu::Query> query = zValuesByTag[index]->open(params);
        for (Table::RowRef row = query->fetchRow(); ~row; row = query->fetchRow())
            loader.onTagValue(id, tcrypt::Hash((*row)[0]), (*row)[1]);
        query.drop();
        tr.commit();
    }
}

} // namespace Durnavel
