// The query catalogue: every server query the client sends, under its number.
//
// A request names catalogue ids and gives their parameters; the backends look each id up
// here for its SQL text (one "?" per parameter), the declared type of each placeholder,
// the procedure kind (what it changes), the routing rule over server clusters, and which
// parameters and result columns carry object ids. The same object keeps the field-title
// dictionary of plain query tables.
//
//     queryCatalogue = new QueryCatalogue;          // once, before the first login
//     const QueryCatalogueEntry e = queryCatalogue->entry(13);
//     e.text;                                       // select "versionApi"()
//
// The entries are written only by the constructor, on the GUI thread, before any request
// exists; afterwards any thread reads them without a lock (entry() never detaches). The
// field titles are built and read on the GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

struct QueryCatalogueEntry {
    // What a procedure does.
    enum Kind : int {
        Create = 1,
        Delete = 2,
        Change = 3,
        ListRead = 4,
        Read = 5
    };
    // Kinds of the ids that parameters and result columns carry.
    enum ObjectType : int {
        Universe = 0,
        Site = 2,
        Plugin = 3,
        PluginVersion = 4,
        Role = 5,
        Group = 6,
        User = 7,
        SchedulePlan = 8,
        ScheduleWeek = 9,
        Activity = 10,
        TagSchema = 11,
        TagValue = 12,
        Status = 13,
        StatusRule = 14,
        Hashtag = 15,
        Project = 16,
        Task = 17,
        Reference = 18,
        Link = 19,
        Payment = 20,
        Message = 21,
        Attachment = 22,
        Notification = 23,
        UserList = 24,
        Page = 25,
        Check = 26,
        BotChat = 27,
        ChatType = 28,
        UserProperty = 29
    };

    // 1 to 5; 0 for an id the catalogue does not hold.
    int kind = 0;
    // The routing rule over server clusters, 0 to 5 (one value, not bits).
    int flags = 0;
    // Parameter index to object type.
    QMap<int, int> paramObjects;
    // Result column index to object type.
    QMap<int, int> columnObjects;
    QString text;
    // One Vimu::Variant type code per placeholder, in placeholder order.
    QList<int> paramTypes;
    // The values carry passwords, keys or certificates: logs and error texts show "***".
    bool hidesValues = false;

    bool isReadOnly() const { return kind == ListRead || kind == Read; }
    bool modifies() const { return kind == Create || kind == Delete || kind == Change; }
    // Where the (n+1)-th placeholder of the text stands, in UTF-16 units; -1 for a negative
    // n or when the text has fewer placeholders.
    int placeholderPosition(int n) const;
};

// Whether the casts after the placeholders agree with the declared parameter types; an
// entry without placeholders passes. Two entries that put a placeholder inside an
// expression (500 and 535) do not.
bool checkPlaceholderCasts(const QueryCatalogueEntry& entry);

class QueryCatalogue {
public:
    // Builds every entry.
    QueryCatalogue();

    // Stores the entry under the id; only the constructor calls it.
    void insert(int id, const QueryCatalogueEntry& entry);
    // A copy of the entry, or the default entry (kind 0, no text) for an id not held.
    QueryCatalogueEntry entry(int id) const { return entries.value(id); }
    bool contains(int id) const { return entries.contains(id); }

    // (Re)builds the captions of plain query tables in the translation installed now; the
    // application calls it after every login.
    void buildFieldTitles();
    // The caption of result column `column` of catalogue query `id`, or the column name.
    QString fieldTitle(int id, const QString& column) const;

    QMap<int, QueryCatalogueEntry> entries;
    // Catalogue id to (column name to caption).
    QMap<int, QMap<QString, QString>> fieldTitles;

private:
    // The table of entries, kept in a file of its own.
    void addEntries();
};

// The program's one catalogue, set right after it is built and never changed after.
extern QueryCatalogue* queryCatalogue;
