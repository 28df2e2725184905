#include "livetree/assetxml.h"

#include "catalog/dbtags.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/livetree.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <cmath>

namespace Durnavel {

using Vimu::String;
using Vimu::Variant;

namespace {

using Binary = Vimu::Buffer<char, 512>;

Binary binaryOf(const tcrypt::Hash& hash) { return Binary(reinterpret_cast<const char*>(hash.words), 32); }

// The description keeps whole seconds.
Vimu::TimeStamp wholeSeconds(const Vimu::TimeStamp& stamp)
{
    return Vimu::TimeStamp::fromMilleniumSec(std::floor(stamp.asSecFromMillenium()));
}

bool sameValue(const Variant& a, const Variant& b)
{
    if (a.type() == Variant::tpTimeStamp && b.type() == Variant::tpTimeStamp && !a.isNull() && !b.isNull())
        return wholeSeconds(a.asTimeStamp()) == wholeSeconds(b.asTimeStamp());
    return a == b;
}

} // namespace

XTagInfo::XTagInfo(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), tagName(this, "tagName"), tagId(this, "tagId"), valueStr(this, "valueStr", String("")),
      valueInt(this, "valueInt", 0LL), valueDouble(this, "valueDouble", 0.0),
      valueTimestamp(this, "valueTimestamp", Vimu::TimeStamp())
{
}

XTagInfo& XTagInfo::operator=(const XTagInfo& other)
{
    Vimu::xmlStruct::operator=(other);
    tagName = other.tagName;
    tagId = other.tagId;
    valueStr = other.valueStr;
    valueInt = other.valueInt;
    valueDouble = other.valueDouble;
    valueTimestamp = other.valueTimestamp;
    return *this;
}

XInfoAsset::XInfoAsset()
    : type(this, "type", 0), aid(this, "aid", Binary('\0', 32)), hash(this, "hash"), mtm(this, "mtm"),
      tags(this, "tags/tag", false)
{
}

Vimu::Path assetXmlPath(const Vimu::Path& assetPath, const xMosaic& conf)
{
    return assetPath.parentDir() / conf.sysDir.xGet() / assetPath.fileName() / conf.xmlTagFile.xGet();
}

AssetXmlValues readAssetXml(const XInfoAsset& description, const TagSchema& schema)
{
    AssetXmlValues values;
    const Binary& aid = description.aid;
    if (description.aid.xIsDefined() && aid.length() == 32)
        values.aid = tcrypt::Hash::fromBin(aid.constData());
    for (int i = 0; i < description.tags.xSize(); ++i) {
        const XTagInfo& entry = description.tags[i];
        const std::int32_t tagId = entry.tagId.xGet();
        const TagInfo* tag = schema.findTag(tagId);
        if (!tag || schema.isFileProperty(tagId))
            continue;
        switch (tag->type) {
        case TagSchema::tagEnum:
            values.enums[tagId].insert(static_cast<std::int32_t>(entry.valueInt.xGet()));
            break;
        case TagSchema::tagInt:
            values.scalars.emplace_back(tagId, Variant(entry.valueInt.xGet()));
            break;
        case TagSchema::tagTimeStamp:
            values.scalars.emplace_back(tagId, Variant(entry.valueTimestamp.xGet()));
            break;
        case TagSchema::tagFloat:
            values.scalars.emplace_back(tagId, Variant(entry.valueDouble.xGet()));
            break;
        case TagSchema::tagStr:
            values.scalars.emplace_back(tagId, Variant(entry.valueStr.xGet()));
            break;
        default:
            throw Vimu::errLogicAlgorithm("LTNode::tryRestoreAssXml bad case");
        }
    }
    return values;
}

void LTNode::updateAssXml(LiveTree& tree)
{
    if (!parent)
        return;
    const Vimu::Path file = assetXmlPath(absolutePath(), tree.config());
    if (!file.parentDir().isDir())
        return;
    Vimu::TableRef rows = tree.store().tagValues(0, aid);
    const TagSchema& schema = tree.schema();

    XInfoAsset record;
    record.type.xSet(isDir() ? 1 : isSeq() ? 2 : 0);
    record.hash.xSet(binaryOf(hash));
    record.aid.xSet(binaryOf(aid));
    record.mtm.xSet(Vimu::TimeStamp::fromFTime(mtm, true));
    for (int i = 0; i < rows->size(); ++i) {
        const std::int32_t tagId = rows[i][1].asInt32();
        const Variant& value = rows[i][2];
        const TagInfo* tag = schema.findTag(tagId);
        if (!tag || value.isNull())
            continue;
        const EnumInfo* entry = nullptr;
        if (tag->type == TagSchema::tagEnum) {
            entry = schema.findEnum(value.asInt32());
            if (!entry)
                continue;
        }
        XTagInfo& x = record.tags.xAppend();
        switch (tag->type) {
        case TagSchema::tagEnum:
            x.valueInt.xSet(value.asInt64());
            x.valueStr.xSet(entry->value);
            break;
        case TagSchema::tagTimeStamp:
            x.valueTimestamp.xSet(value.asTimeStamp());
            break;
        case TagSchema::tagFloat:
            x.valueDouble.xSet(value.asDouble());
            break;
        case TagSchema::tagStr:
            x.valueStr.xSet(value.asString());
            break;
        case TagSchema::tagInt:
            x.valueInt.xSet(value.asInt64());
            break;
        default:
            throw Vimu::errLogicAlgorithm("LTNode::updateAssXml bad case");
        }
        x.tagName.xSet(tag->name);
        x.tagId.xSet(tag->id);
    }

    if (file.isFile()) {
        try {
            XInfoAsset stored;
            stored.xLoad(file);
            if (stored == record)
                return;
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(1, String("updateAssXml: load existed XML error. %2  File: %1").a(*file).a(e.formatMsg()));
        }
    }
    Vimu::printDebug(4, String("updateAssXml: %1").a(*absolutePath()));
    try {
        record.xStore(file);
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(String("updateAssXml: write XML failed: %1. File: %2").a(e.formatMsg()).a(*file));
    }
}

tcrypt::Hash LTNode::tryRestoreAssXml(LiveTree& tree)
{
    tcrypt::Hash result;
    if (!parent)
        return result;
    const Vimu::Path file = assetXmlPath(absolutePath(), tree.config());
    if (!file.parentDir().isDir() || !file.isFile())
        return result;
    try {
        XInfoAsset description;
        description.xLoad(file);
        const AssetXmlValues values = readAssetXml(description, tree.schema());
        result = values.aid;

        DBTagsMaster& store = tree.store();
        // All of the description or nothing of it; a failure here is logged, so it must not
        // take the transaction of a scan or batch around it with it.
        DbSavepoint tr(store);
        bool changed = false;
        for (const auto& [tagId, value] : values.scalars) {
            if (sameValue(store.scalarTag(tagId, aid), value))
                continue;
            store.removeTagValue(tagId, aid, Variant());
            store.addTagValue(tagId, aid, value);
            changed = true;
        }
        for (const auto& [tagId, ids] : values.enums) {
            Vimu::TableRef rows = store.tagValues(tagId, aid);
            std::set<std::int32_t> stored;
            for (int i = 0; i < rows->size(); ++i)
                if (!rows[i][2].isNull())
                    stored.insert(rows[i][2].asInt32());
            if (stored == ids)
                continue;
            store.removeTagValue(tagId, aid, Variant());
            for (const std::int32_t id : ids)
                store.addTagValue(tagId, aid, Variant(id));
            changed = true;
        }
        if (changed) {
            store.refreshSearchText(aid);
            Vimu::printDebug(4, String("tryRestoreAssXml: RESTORED %1").a(*absolutePath()));
        }
        tr.commit();
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, String("updateAssXml: restore XML failed: %1. File: %2").a(e.formatMsg()).a(*file));
    }
    return result;
}

} // namespace Durnavel
