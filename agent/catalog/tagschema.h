// The tag schema: which tags the agent attaches to the assets of its storage roots, the
// type of each, and the entries of its enumerations. Read once from the schema file (or,
// without one, the built-in schema of two tags, 1 "mtm" and 2 "meta") when the storage
// roots are set up, and never changed afterwards, so any thread reads it without a lock.
//
//     Durnavel::TagSchema schema(dbFolder / conf.catalog.DB.tagSchema.xGet(), conf);
//     if (const Durnavel::TagInfo* tag = schema.findTag(7))
//         if (tag->type == Durnavel::TagSchema::tagEnum) ...
//
// The schema file lists tags by type under its root element:
//
//     <tags>
//       <int><tag><id>1</id><name>mtm</name></tag></int>
//       <enum><tag><id>9</id><name>state</name><inheritable>true</inheritable>
//         <enums><entry><id>7</id><value>Approved</value></entry></enums></tag></enum>
//     </tags>
//
// Failures of the build are Vimu::Error values: the loader's own (a file that does not
// parse, a tag without id or name: 6201), and 6005 for a duplicated tag or entry id and for
// "mtm" or "meta" of the wrong type.
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/table.h>

#include <cstdint>
#include <map>
#include <set>

namespace Durnavel {

class xDurnaConfig;

struct TagInfo {
    Vimu::String name;
    std::int32_t id = 0;
    // Handed to clients only.
    std::int32_t subtype = 0;
    std::int32_t type = 0;
    // Folder values of the tag reach the folder's descendants.
    bool inheritable = false;
};

struct EnumInfo {
    Vimu::String value;
    std::int32_t id = 0;
    // The enumeration tag that declares the entry; lives as long as the schema.
    const TagInfo* tag = nullptr;
};

class TagSchema {
public:
    // Type codes; clients and the tag store rely on the numbers.
    enum TagType : std::int32_t { tagInt = 0, tagTimeStamp = 1, tagFloat = 2, tagStr = 3, tagEnum = 4 };

    // Reads the file when it is one, else the built-in schema; the file-property ids and
    // the sequence extensions come from the configuration.
    TagSchema(const Vimu::Path& file, const xDurnaConfig& conf);
    TagSchema(const TagSchema&) = delete;
    TagSchema& operator=(const TagSchema&) = delete;

    const TagInfo* findTag(std::int32_t id) const;
    const EnumInfo* findEnum(std::int32_t id) const;
    // "mtm", "meta" and the configured file-property tags: the agent's own, which the asset
    // description never reads back.
    bool isFileProperty(std::int32_t id) const;
    // Compared without regard to case.
    bool isSequenceExtension(const Vimu::String& extension) const;

    // Columns uid, datatype, name, subtype; one row per tag by id.
    Vimu::TableRef tagListTable() const;
    // Columns uid, tagid, enum; one row per entry by id.
    Vimu::TableRef enumListTable() const;

    const std::map<std::int32_t, TagInfo>& tags() const { return zTags; }
    const xDurnaConfig& config() const { return zConf; }

    // Ids of the tags named "mtm" and "meta"; 0 when the schema has none.
    std::int32_t mtmTagId = 0;
    std::int32_t metaTagId = 0;

private:
    std::set<std::int32_t> zFileProperties;
    const xDurnaConfig& zConf;
    std::map<std::int32_t, TagInfo> zTags;
    std::map<std::int32_t, EnumInfo> zEnums;
    std::set<Vimu::String> zSequenceExtensions;
};

} // namespace Durnavel
