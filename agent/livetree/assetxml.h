// The asset description: a small XML file beside each asset that has an element folder
// (<folder>/.elements/<name>/.tags.xml with the default configuration), repeating the
// asset's kind, id, fingerprint, time and tag values, so that the asset keeps its identity
// and its tags when the tag store is lost or the folder is carried to another storage.
//
//     <config>
//       <type>0</type><aid>...</aid><hash>...</hash><mtm>2024-02-07T09:05:03Z</mtm>
//       <tags><tag><tagName>state</tagName><tagId>9</tagId><valueStr>Approved</valueStr>
//         <valueInt>70</valueInt></tag></tags>
//     </config>
//
// The agent never creates an element folder for it; without one nothing is read or
// written. The file is read with the base library's configuration reader, which expands no
// external entity.
#pragma once

#include <vimu/datetime.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Durnavel {

class TagSchema;
class xMosaic;

// One tag value; only the key of the tag's type is set (two for an enumeration: the entry's
// text and id).
class XTagInfo : public Vimu::xmlStruct {
public:
    XTagInfo(Vimu::xmlContainer* parent, const Vimu::String& key);
    XTagInfo& operator=(const XTagInfo& other);

    Vimu::xmlString tagName;
    Vimu::xmlInt tagId;
    Vimu::xmlString valueStr;
    Vimu::xmlInt64 valueInt;
    Vimu::xmlDouble valueDouble;
    Vimu::xmlTimeStamp valueTimestamp;
};

using XInfoTags = Vimu::xmlArray<XTagInfo>;

class XInfoAsset : public Vimu::xmlRoot {
public:
    XInfoAsset();

    // 1 folder, 2 sequence, 0 file.
    Vimu::xmlInt type;
    Vimu::xmlBinary aid;
    Vimu::xmlBinary hash;
    Vimu::xmlTimeStamp mtm;
    XInfoTags tags;
};

// What a description gives back to the store: the AID it names (null when none), the
// values of the scalar tags in file order, and the entry ids of each enumeration tag. The
// agent's own tags (the schema's file properties) and tags the schema does not know are
// left out.
struct AssetXmlValues {
    tcrypt::Hash aid;
    std::vector<std::pair<std::int32_t, Vimu::Variant>> scalars;
    std::map<std::int32_t, std::set<std::int32_t>> enums;
};
AssetXmlValues readAssetXml(const XInfoAsset& description, const TagSchema& schema);

// <parent folder>/<sysDir>/<name>/<xmlTagFile> of the asset at `assetPath`.
Vimu::Path assetXmlPath(const Vimu::Path& assetPath, const xMosaic& conf);

} // namespace Durnavel
