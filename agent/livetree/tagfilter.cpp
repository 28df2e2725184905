#include "livetree/tagfilter.h"

#include "catalog/tagschema.h"

#include <vimu/error.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

namespace Durnavel {

using Vimu::String;
using Vimu::Variant;

namespace {

class XFilterTag : public Vimu::xmlStruct {
public:
    XFilterTag(Vimu::xmlContainer* parent, const String& key)
        : Vimu::xmlStruct(parent, key), id(this, "id"), op(this, "operator"), strs(this, "str/value", false),
          ints(this, "int/value", false), floats(this, "float/value", false), stamps(this, "timestamp/value", false)
    {
    }
    XFilterTag& operator=(const XFilterTag& other)
    {
        Vimu::xmlStruct::operator=(other);
        id = other.id;
        op = other.op;
        strs = other.strs;
        ints = other.ints;
        floats = other.floats;
        stamps = other.stamps;
        return *this;
    }

    Vimu::xmlInt id;
    Vimu::xmlString op;
    Vimu::xmlArray<Vimu::xmlString> strs;
    Vimu::xmlArray<Vimu::xmlInt64> ints;
    Vimu::xmlArray<Vimu::xmlDouble> floats;
    Vimu::xmlArray<Vimu::xmlTimeStamp> stamps;
};

class XAdvFilter : public Vimu::xmlRoot {
public:
    XAdvFilter() : tags(this, "filter/tag", false) {}

    Vimu::xmlArray<XFilterTag> tags;
};

// The one value of a list that must hold exactly one.
template <class List> const List& single(const List& list, const char* absent, const char* multiple)
{
    if (list.xSize() == 0)
        throw Vimu::errInvalidArgument(absent);
    if (list.xSize() > 1)
        throw Vimu::errInvalidArgument(multiple);
    return list;
}

} // namespace

bool FilterTagInInt::test(const Variant& v) const
{
    if (values.empty() || v.isNull())
        return false;
    try {
        return values.count(v.asInt32()) > 0;
    } catch (const Vimu::Error&) {
        // A value that is no 32-bit integer is in no set of them.
        return false;
    }
}

void buildTagFilters(const TagSchema& schema, const String& text, std::list<FilterRef>& filters)
{
    XAdvFilter x;
    x.xLoadFromString(text);
    for (int i = 0; i < x.tags.xSize(); ++i) {
        const XFilterTag& condition = x.tags[i];
        const std::int32_t tagId = condition.id.xGet();
        const TagInfo* tag = schema.findTag(tagId);
        if (!tag)
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, String("Tag is not found. ID: ") << tagId);

        Variant constant;
        std::set<std::int32_t> ints;
        switch (tag->type) {
        case TagSchema::tagInt:
        case TagSchema::tagEnum:
            if (condition.ints.xSize() == 0)
                throw Vimu::errInvalidArgument("<int/value> values is absent");
            constant = Variant(static_cast<int>(static_cast<std::uint32_t>(condition.ints[0].xGet())));
            for (int j = 0; j < condition.ints.xSize(); ++j)
                ints.insert(static_cast<std::int32_t>(static_cast<std::uint32_t>(condition.ints[j].xGet())));
            break;
        case TagSchema::tagTimeStamp:
            constant = Variant(
                single(condition.stamps, "<timestamp/value> values is absent", "Multiple Timestamp values")[0].xGet());
            break;
        case TagSchema::tagFloat:
            constant = Variant(single(condition.floats, "<float/value> values is absent", "Multiple Float values")[0].xGet());
            break;
        case TagSchema::tagStr:
            constant = Variant(single(condition.strs, "<str/value> values is absent", "Multiple String values")[0].xGet());
            break;
        default:
            break;
        }

        const String& op = condition.op.xGet();
        const std::int32_t type = tag->type;
        const bool inheritable = tag->inheritable;
        FilterRef filter;
        if (op == String("=="))
            filter = FilterRef(new FilterTagEqu(constant, type, tagId, inheritable));
        else if (op == String("!="))
            filter = FilterRef(new FilterTagNotEqu(constant, type, tagId, inheritable));
        else if (op == String("<"))
            filter = FilterRef(new FilterTagLess(constant, type, tagId, inheritable));
        else if (op == String(">"))
            filter = FilterRef(new FilterTagGreat(constant, type, tagId, inheritable));
        else if (op == String("<="))
            filter = FilterRef(new FilterTagLessEqu(constant, type, tagId, inheritable));
        else if (op == String(">="))
            filter = FilterRef(new FilterTagGreatEqu(constant, type, tagId, inheritable));
        else if (op.compare(String("in"), false) == 0)
            filter = FilterRef(new FilterTagInInt(tagId, inheritable, ints));
        else
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, String("Unknown operator") << op);
        filters.push_back(filter);
    }
}

} // namespace Durnavel
