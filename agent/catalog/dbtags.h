// The tag store: the SQLite file that keeps, for the assets below one storage root, their
// tag values, where each asset's node lies under the root (node_location, keyed by the
// path relative to the root, "/shots/a.mov") and which assets changed since their asset
// descriptions were last written. An asset is known by its asset id (AID), a 32-byte
// value that the live tree chooses and keeps while the asset is renamed or moved.
//
//     Durnavel::DBTagsMaster store(dbFolder / "main.tags.sqlite", &schema);
//     {
//         Durnavel::DbTransaction tr(store, true);
//         store.addTagValue(5, aid, Vimu::Variant(3));   // false when it was there already
//         tr.commit();
//     }
//     Vimu::TableRef rows = store.tagValues(0, aid);     // aid, tagid, val of every tag
//
// Values live in three tables by the tag's type (integers and enumeration entries, reals
// and time stamps, texts); deleting a location row deletes its AID's values (a trigger),
// changing a row's AID moves them. The engine's recursive triggers stay off, so the
// INSERT OR REPLACE of a location never fires that delete.
//
// Every operation that names no transaction takes its own; those that run "in the caller's
// transaction" expect the caller to hold a write transaction of this store. Failures are
// Vimu::Error values: 6005 for a tag the schema does not know, 6008 for a value that does
// not fit its tag, 6012 for a value type no table holds, and the engine's own.
#pragma once

#include "catalog/dbstore.h"

#include <vimu/dbconn.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

class TagSchema;

class DBTags : public DBStore {
public:
    static constexpr int version = 4;

    // The rows of a word search, read one by one; holds a read transaction of the store
    // while it lives, so other threads' work on the store waits for it to go.
    class SearchCursor {
    public:
        SearchCursor(const SearchCursor&) = delete;
        SearchCursor& operator=(const SearchCursor&) = delete;
        ~SearchCursor();
        // rpath, flags, hash, aid; an empty reference after the last row.
        Vimu::Table::RowRef fetchRow();

    private:
        friend class DBTags;
        SearchCursor() = default;

        DbTransactionRef zTransaction;
        Vimu::StatementVectorRef zStatements;
        Vimu::Ref<Vimu::Query> zQuery;
    };
    using SearchCursorRef = Vimu::Ref<SearchCursor>;

    ~DBTags();

    // ---- Locations ----

    // aid, rpath, hash, flags of every node with that content hash, deleted ones too.
    Vimu::TableRef nodeByHash(const tcrypt::Hash& hash);
    // The same columns for the node at that path; at most one row.
    Vimu::TableRef nodeByRpath(const Vimu::String& rpath);

    // ---- Values ----

    // 0 for int and enum tags, 1 for time-stamp and float tags, 2 for string tags; a null
    // value gives the tag's own table.
    std::int32_t tagTableIndex(std::int32_t tagId, const Vimu::Variant& value) const;
    // The type in which the tag's values are read back.
    Vimu::Variant::Type tagTablesType(std::int32_t tagId) const;
    // In the caller's transaction. False when the asset holds exactly this value already.
    bool addTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Vimu::Variant& value);
    // In the caller's transaction. A null value removes every value of the tag. The search
    // text is not refreshed.
    void removeTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Vimu::Variant& value);
    // The value replaces every value of the tag, in one transaction.
    bool setScalarTag(std::int32_t tagId, const tcrypt::Hash& aid, const Vimu::Variant& value);
    // aid, tagid, val of the tag (every tag for id 0), each value in its tag's read type.
    Vimu::TableRef tagValues(std::int32_t tagId, const tcrypt::Hash& aid);
    // The same for one tag inside the given transaction, which is released at the end.
    Vimu::TableRef tagValuesOfTag(DbTransactionRef transaction, std::int32_t tagId, const tcrypt::Hash& aid);
    Vimu::TableRef allTagValues(const tcrypt::Hash& aid);
    // The single value (null when none); 6014 when the asset holds several.
    Vimu::Variant scalarTag(std::int32_t tagId, const tcrypt::Hash& aid);
    // Every value of every listed asset, read through one join per value table.
    Vimu::TableRef tagValuesOf(const std::vector<tcrypt::Hash>& aids);
    // Whether the asset holds any value of the tag; in the caller's transaction.
    bool hasTag(std::int32_t tagId, const tcrypt::Hash& aid);
    // The typed value of a text for the tag: a decimal integer, an ISO time stamp, a real
    // or the text itself; enumerations take no text.
    Vimu::Variant setTagStr(const Vimu::String& text, std::int32_t tagId) const;
    // In the caller's transaction: the values of `from` join `to`, tag by tag, for the
    // tags `to` holds no value of; what stays under `from` is left for its location row.
    void carryTagValues(const tcrypt::Hash& from, const tcrypt::Hash& to);

    // ---- Asset descriptions and the search text ----

    // Column hash: every asset whose tags changed since the last call; the list is emptied.
    Vimu::TableRef takePendingXmlUpdates();
    // The lower-case search text of an asset: its integer values (enumeration entries by
    // their text), then its texts, each followed by a blank. In the caller's transaction.
    Vimu::String buildSearchText(const tcrypt::Hash& aid);
    // Queues the asset's description for writing and rewrites its search text; in the
    // caller's write transaction.
    void refreshSearchText(const tcrypt::Hash& aid);
    // The locations whose search text or path holds every word of `text` (lower-cased;
    // "quoted phrases" are one word), leaving out paths with a hidden component; all
    // locations, deleted ones too, when the text has no word.
    SearchCursorRef search(const Vimu::String& text);
    // The words of a search text, as search() takes them.
    static std::vector<Vimu::String> searchWords(const Vimu::String& text);
    // A word as the pattern that finds it anywhere in a text, for "LIKE ? ESCAPE '\'": its
    // "\", "%" and "_" match only themselves.
    static Vimu::String likePattern(const Vimu::String& word);

    const TagSchema& schema() const { return *zSchema; }

protected:
    // Opens or creates the store: a new file gets the schema at version 4; versions 1 and
    // 2 are refused with 6012, any other with code 1 and the path.
    DBTags(const Vimu::Path& path, const TagSchema* schema, double busyTimeout);

    // Runs a statement of a group; with columns >= 0 the result must have that many.
    static Vimu::TableRef run(const Vimu::StatementVectorRef& group, int index, const Vimu::Table::Row& params,
                              int columns = -1, long long* affected = nullptr);
    // Each val of the rows in the read type of its row's tagid.
    void convertValues(Vimu::Table& rows) const;

    const TagSchema* zSchema;

private:
    void createSchema(const DbTransaction& held);

    Vimu::StatementVectorRef zHashInsert;
    Vimu::StatementVectorRef zHashClear;
    Vimu::StatementVectorRef zValuesByAidTag;
    Vimu::StatementVectorRef zValueExists;
    Vimu::StatementVectorRef zTagExists;
    Vimu::StatementVectorRef zValuesOfHashSet;
    Vimu::StatementVectorRef zValuesByAid;
    Vimu::StatementVectorRef zNodeLookup;
    Vimu::StatementVectorRef zValueInsert;
    Vimu::StatementVectorRef zTagDelete;
    Vimu::StatementVectorRef zValueDelete;
    Vimu::StatementVectorRef zSearchText;
    Vimu::StatementVectorRef zXmlUpdate;
    Vimu::StatementVectorRef zValueCarry;
};

class DBTagsMaster : public DBTags {
public:
    // Told of every stored value of every inheritable tag; may raise to end the load.
    class InheritedTagLoader {
    public:
        virtual ~InheritedTagLoader() = default;
        virtual void onTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Vimu::Variant& value) = 0;
    };

    // WAL journal, synchronous writes.
    DBTagsMaster(const Vimu::Path& path, const TagSchema* schema, double busyTimeout = 30.0);
    ~DBTagsMaster();

    // The location row of a node, alive ("INSERT OR REPLACE").
    void putNodeLocation(const Vimu::String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                         std::int32_t flags);
    // The same in the caller's transaction.
    void putNodeLocationHeld(const Vimu::String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                             std::int32_t flags);
    // The location and the asset's search text, in one transaction.
    void putNodeLocationAndRefresh(const Vimu::String& rpath, const tcrypt::Hash& hash, const tcrypt::Hash& aid,
                                   std::int32_t flags);
    // Soft: the row is marked deleted now and keeps the asset's values; otherwise the row
    // goes, and its AID's values with it.
    void removeNodeLocation(const Vimu::String& rpath, bool soft);
    void markAllNodesDeleted();
    void undeleteNode(const Vimu::String& rpath);
    // Rows marked deleted more than `age` seconds ago go, with their values.
    void sweepZombies(double age);
    // In the caller's transaction: every location row naming `aid` but the one at `rpath`
    // goes, and the asset keeps its values. Rows left behind by a move would otherwise take
    // the values of the moved asset with them when they are swept.
    void retireOtherLocations(const tcrypt::Hash& aid, const Vimu::String& rpath);
    // Hands every stored value of every inheritable tag to the loader, tag by tag.
    void loadInheritedTags(InheritedTagLoader& loader);

private:
    Vimu::StatementVectorRef zNodeWrite;
    Vimu::StatementVectorRef zValuesByTag;
    Vimu::StatementVectorRef zZombieSweep;
    Vimu::StatementVectorRef zRetire;
};

using DBTagsMasterRef = Vimu::Ref<DBTagsMaster>;

} // namespace Durnavel
