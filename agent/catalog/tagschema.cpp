#include "catalog/tagschema.h"

#include "config/durnaconfig.h"

#include <vimu/error.h>
#include <vimu/variant.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

// The records of the schema file; they live only while a schema is built.
class XTag : public Vimu::xmlStruct {
public:
    XTag(Vimu::xmlContainer* parent, const String& key)
        : Vimu::xmlStruct(parent, key), name(this, "name"), id(this, "id"), subtype(this, "subtype", 0),
          inheritable(this, "inheritable", false)
    {
    }
    XTag& operator=(const XTag& other)
    {
        Vimu::xmlStruct::operator=(other);
        name = other.name;
        id = other.id;
        subtype = other.subtype;
        inheritable = other.inheritable;
        return *this;
    }

    Vimu::xmlString name;
    Vimu::xmlInt id;
    Vimu::xmlInt subtype;
    Vimu::xmlBool inheritable;
};

class XEnum : public Vimu::xmlStruct {
public:
    XEnum(Vimu::xmlContainer* parent, const String& key) : Vimu::xmlStruct(parent, key), id(this, "id"), value(this, "value") {}
    XEnum& operator=(const XEnum& other)
    {
        Vimu::xmlStruct::operator=(other);
        id = other.id;
        value = other.value;
        return *this;
    }

    Vimu::xmlInt id;
    Vimu::xmlString value;
};

class XEnumTag : public XTag {
public:
    XEnumTag(Vimu::xmlContainer* parent, const String& key) : XTag(parent, key), enums(this, "enums/entry", false) {}
    XEnumTag& operator=(const XEnumTag& other)
    {
        XTag::operator=(other);
        enums = other.enums;
        return *this;
    }

    Vimu::xmlArray<XEnum> enums;
};

class XTagSchema : public Vimu::xmlRoot {
public:
    XTagSchema()
        : ints(this, "int/tag", false), floats(this, "float/tag", false), strs(this, "str/tag", false),
          stamps(this, "timeStamp/tag", false), enums(this, "enum/tag", false)
    {
    }

    Vimu::xmlArray<XTag> ints;
    Vimu::xmlArray<XTag> floats;
    Vimu::xmlArray<XTag> strs;
    Vimu::xmlArray<XTag> stamps;
    Vimu::xmlArray<XEnumTag> enums;
};

const char* const builtInSchema = "<defaultTags>\n"
                                  "\t<int>\n\t\t<tag>\n\t\t\t<id>1</id>\n\t\t\t<name>mtm</name>\n\t\t</tag>\n\t</int>\n"
                                  "\t<str>\n\t\t<tag>\n\t\t\t<id>2</id>\n\t\t\t<name>meta</name>\n\t\t</tag>\n\t</str>\n"
                                  "</defaultTags>\n";

[[noreturn]] void duplicated(const char* format, std::int32_t id, const String& name)
{
    throw Error(Error::codeInvalidArgument, String(format).a(id).a(name));
}

template <class Tags>
const TagInfo& addTag(std::map<std::int32_t, TagInfo>& tags, const Tags& list, int index, std::int32_t type,
                      const char* duplicateText)
{
    const XTag& x = list[index];
    TagInfo info;
    info.name = x.name.xGet();
    info.id = x.id.xGet();
    info.subtype = x.subtype.xGet();
    info.type = type;
    info.inheritable = x.inheritable.xGet();
    const auto [at, added] = tags.emplace(info.id, info);
    if (!added)
        duplicated(duplicateText, info.id, info.name);
    return at->second;
}

// The id of the tag with this exact name (the highest of several), which must be of `type`.
std::int32_t namedTag(const std::map<std::int32_t, TagInfo>& tags, const char* name, std::int32_t type,
                      const char* wrongType)
{
    std::int32_t found = 0;
    const String wanted(name);
    for (const auto& [id, info] : tags) {
        if (info.name != wanted)
            continue;
        if (info.type != type)
            throw Error(Error::codeInvalidArgument, wrongType);
        found = id;
    }
    return found;
}

} // namespace

TagSchema::TagSchema(const Vimu::Path& file, const xDurnaConfig& conf) : zConf(conf)
{
    XTagSchema x;
    if (file.isFile())
        x.xLoad(file.resolveAbsolute());
    else
        x.xLoadFromString(String(builtInSchema));

    const char* const duplicateTag = "tag schema id %1 duplicated for tag %2";
    for (int i = 0; i < x.ints.xSize(); ++i)
        addTag(zTags, x.ints, i, tagInt, duplicateTag);
    for (int i = 0; i < x.floats.xSize(); ++i)
        addTag(zTags, x.floats, i, tagFloat, duplicateTag);
    for (int i = 0; i < x.strs.xSize(); ++i)
        addTag(zTags, x.strs, i, tagStr, duplicateTag);
    for (int i = 0; i < x.stamps.xSize(); ++i)
        addTag(zTags, x.stamps, i, tagTimeStamp, duplicateTag);
    for (int i = 0; i < x.enums.xSize(); ++i) {
        const TagInfo& tag = addTag(zTags, x.enums, i, tagEnum, "tag schema id %1 is duplicated for tag %2");
        const XEnumTag& xe = x.enums[i];
        for (int j = 0; j < xe.enums.xSize(); ++j) {
            const XEnum& entry = xe.enums[j];
            EnumInfo info;
            info.value = entry.value.xGet();
            info.id = entry.id.xGet();
            info.tag = &tag;
            if (!zEnums.emplace(info.id, info).second)
                duplicated("enum id %1 is duplicated. (Value %2)", info.id, info.value);
        }
    }

    const auto& properties = conf.mosaic.tagFileProperty;
    for (int i = 0; i < properties.xSize(); ++i)
        zFileProperties.insert(properties[i].xGet());
    const auto& extensions = conf.media.seqFileExtensions;
    for (int i = 0; i < extensions.xSize(); ++i)
        zSequenceExtensions.insert(extensions[i].xGet().asLower());

    mtmTagId = namedTag(zTags, "mtm", tagInt, "tag <mtm> must be <int>");
    metaTagId = namedTag(zTags, "meta", tagStr, "tag <meta> must be <str>");
}

const TagInfo* TagSchema::findTag(std::int32_t id) const
{
    const auto at = zTags.find(id);
    return at == zTags.end() ? nullptr : &at->second;
}

const EnumInfo* TagSchema::findEnum(std::int32_t id) const
{
    const auto at = zEnums.find(id);
    return at == zEnums.end() ? nullptr : &at->second;
}

bool TagSchema::isFileProperty(std::int32_t id) const
{
    return id == mtmTagId || id == metaTagId || zFileProperties.count(id) > 0;
}

bool TagSchema::isSequenceExtension(const String& extension) const
{
    return zSequenceExtensions.count(extension.asLower()) > 0;
}

Vimu::TableRef TagSchema::tagListTable() const
{
    Vimu::TableRef table(new Vimu::Table("uid, datatype, name, subtype"));
    for (const auto& [id, tag] : zTags) {
        table->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{
            Vimu::Variant(static_cast<long long>(id)), Vimu::Variant(static_cast<long long>(tag.type)),
            Vimu::Variant(tag.name), Vimu::Variant(static_cast<long long>(tag.subtype))}));
    }
    return table;
}

Vimu::TableRef TagSchema::enumListTable() const
{
    Vimu::TableRef table(new Vimu::Table("uid, tagid, enum"));
    for (const auto& [id, entry] : zEnums) {
        table->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{
            Vimu::Variant(static_cast<long long>(id)), Vimu::Variant(static_cast<int>(entry.tag->id)),
            Vimu::Variant(entry.value)}));
    }
    return table;
}

} // namespace Durnavel
