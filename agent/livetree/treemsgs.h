// The messages other threads put on a live tree's queue. Each names its kind; the tree's
// thread answers it (LiveTree::doTreeMsg) and the sender reads the answer from the message
// once LiveTree::send returns.
//
//     Vimu::ObjectQueue::MsgRef ref(new MsgTagQuery(String("/shots/a.mov"), tcrypt::Hash(), 9, 0));
//     LiveTree::send(*tree, ref);
//     Vimu::Variant state = static_cast<MsgTagQuery&>(*ref).value;
//
// Messages that several trees answer together (hash look-ups, searches) share one result
// table, to which every tree appends its rows under one process-wide lock.
#pragma once

#include "livetree/snapshot.h"

#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

class MsgTree : public Vimu::ObjectQueue::AbstractMsg {
public:
    enum Kind : int {
        kindRename = 0,
        kindSubTree = 1,
        kindHashToRPath = 2,
        kindHashLocation = 3,
        kindRestoreAid = 4,
        kindTagChangeValue = 5,
        kindTagQuery = 6,
        kindRestoreXML = 7,
        kindSaveXML = 8,
        kindSearch = 9
    };
    virtual int kind() const = 0;
};

// A message with a result table that several trees fill.
class MsgTreeMultiSend : public MsgTree {
public:
    // Appends under the process-wide result lock, making the table with the columns first
    // ("" for none); the row count after the append, other trees' rows included.
    int addRow(const Vimu::Table::RowRef& row, const char* columns);

    Vimu::TableRef table;
};

class MsgRename : public MsgTree {
public:
    MsgRename(const Vimu::String& rpath, const Vimu::String& newName) : rpath(rpath), newName(newName) {}
    int kind() const override { return kindRename; }

    Vimu::String rpath;
    Vimu::String newName;
};

// A snapshot of the target's parent folder with the target in it.
class MsgSubTree : public MsgTree {
public:
    // Request flags; the snapshot's fill flags (SnapshotNode) travel in the same word.
    // A target that the parent folder does not hold is no error.
    static constexpr std::int32_t missingAllowed = 0x04;
    // Refresh the parent's system folder too.
    static constexpr std::int32_t refreshSysDir = 0x08;
    // Copy the contents of the target folder as well.
    static constexpr std::int32_t contents = 0x10;
    // Refresh the folders concerned first.
    static constexpr std::int32_t refresh = 0x80;

    MsgSubTree(const Vimu::Path& rpath, std::int32_t flags) : rpath(rpath), flags(flags) {}
    int kind() const override { return kindSubTree; }

    Vimu::Path rpath;
    std::int32_t flags;
    SnapshotNode answer;
    Vimu::String rootName;
    SnapshotNode* target = nullptr;
    SnapshotNode* parentFolder = nullptr;
    SnapshotNode* sysFolder = nullptr;
    SnapshotNode* elementFolder = nullptr;
};

// Columns rootPath, aid, hash of the node whose asset id is the hash.
class MsgHashToRPath : public MsgTreeMultiSend {
public:
    explicit MsgHashToRPath(const tcrypt::Hash& hash) : hash(hash) {}
    int kind() const override { return kindHashToRPath; }

    tcrypt::Hash hash;
};

// Columns path, aid, hash, flags: the node whose asset id is the hash, then every stored
// location with that content hash.
class MsgHashLocation : public MsgTreeMultiSend {
public:
    explicit MsgHashLocation(const tcrypt::Hash& hash) : hash(hash) {}
    int kind() const override { return kindHashLocation; }

    tcrypt::Hash hash;
};

class MsgRestoreAid : public MsgTree {
public:
    MsgRestoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid) : oldAid(oldAid), newAid(newAid) {}
    int kind() const override { return kindRestoreAid; }

    tcrypt::Hash oldAid;
    tcrypt::Hash newAid;
};

// Changes tag values of one asset, named by its path or (with an empty path) its AID.
// Operations: 0 set, 1 add, 2 drop equal values (all for a null value), 3 set from text,
// 4 add, 5 set and 6 drop an enumeration entry (the ids are entry ids).
class MsgTagChangeValue : public MsgTree {
public:
    MsgTagChangeValue(const Vimu::String& rpath, const tcrypt::Hash& aid, std::int32_t operation)
        : rpath(rpath), aid(aid), operation(operation)
    {
    }
    int kind() const override { return kindTagChangeValue; }

    Vimu::String rpath;
    tcrypt::Hash aid;
    std::vector<std::uint32_t> ids;
    std::vector<Vimu::Variant> values;
    std::int32_t operation;
};

// Mode 0: the one value of a tag (inherited when the asset has none); 1: the rows of one
// asset (tag 0: every tag) and the values its folders hand down; 2: the rows of a folder's
// entries and the folder's own and inherited values.
class MsgTagQuery : public MsgTree {
public:
    MsgTagQuery(const Vimu::String& rpath, const tcrypt::Hash& aid, std::int32_t tagId, std::int32_t mode)
        : rpath(rpath), aid(aid), tagId(tagId), mode(mode)
    {
    }
    int kind() const override { return kindTagQuery; }

    Vimu::String rpath;
    tcrypt::Hash aid;
    std::int32_t tagId;
    std::int32_t mode;
    Vimu::Variant value;
    Vimu::TableRef table;
};

class MsgRestoreXML : public MsgTree {
public:
    explicit MsgRestoreXML(const Vimu::String& rpath) : rpath(rpath) {}
    int kind() const override { return kindRestoreXML; }

    Vimu::String rpath;
};

class MsgSaveXML : public MsgTree {
public:
    explicit MsgSaveXML(const Vimu::String& rpath) : rpath(rpath) {}
    int kind() const override { return kindSaveXML; }

    Vimu::String rpath;
};

// Columns path, flags, hash, aid of the locations that hold the words of the text and pass
// the tag filters, until the shared table holds `limit` rows.
class MsgSearch : public MsgTreeMultiSend {
public:
    MsgSearch(const Vimu::String& text, const Vimu::String& filter, std::int32_t limit)
        : text(text), filter(filter), limit(limit)
    {
    }
    int kind() const override { return kindSearch; }

    Vimu::String text;
    Vimu::String filter;
    std::int32_t limit;
};

// The base of the messages that name an asset by "<root>:<path>" or by its AID in text.
class MsgTreeAssetForwarded : public MsgTreeMultiSend {
public:
    // Text with ":": a root name and a path; otherwise an AID (Base64Alt).
    explicit MsgTreeAssetForwarded(const Vimu::String& text);

    Vimu::String rootName;
    Vimu::Path rpath;
    tcrypt::Hash aid;
};

} // namespace Durnavel
