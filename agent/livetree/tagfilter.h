// Tag filters: conditions on tag values that narrow a search, given as a small XML text.
//
//     <config><filter>
//       <tag><id>5</id><operator>==</operator><int><value>3</value></int></tag>
//       <tag><id>9</id><operator>in</operator><int><value>1</value><value>7</value></int></tag>
//     </filter></config>
//
// Each condition becomes a filter object whose test is given one value of the tag. The
// operators are "==", "!=", "<", ">", "<=", ">=" and "in" (any case; a set of integers).
// Only the value list of the tag's type is read: "int" for int and enumeration tags,
// "timestamp", "float" or "str". The text is read with the base library's configuration
// reader, which expands no external entity.
#pragma once

#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/variant.h>

#include <cstdint>
#include <list>
#include <set>

namespace Durnavel {

class TagSchema;

class Filter {
public:
    virtual ~Filter() = default;
    // True when the value passes.
    virtual bool test(const Vimu::Variant& value) const = 0;
};

using FilterRef = Vimu::Ref<Filter>;

class FilterTag : public Filter {
public:
    FilterTag(const Vimu::Variant& value, std::int32_t type, std::int32_t tagId, bool inheritable)
        : value(value), type(type), tagId(tagId), inheritable(inheritable)
    {
    }

    const Vimu::Variant value;
    const std::int32_t type;
    const std::int32_t tagId;
    // The search looks at the folders' values when the asset holds none of its own.
    const bool inheritable;
};

// Comparisons take the constant's type on the left: numbers compare in it, other types
// only equal their own; an ordering of values that do not order raises 6005.
class FilterTagEqu : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return value == v; }
};

class FilterTagNotEqu : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return !(value == v); }
};

class FilterTagLess : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return v.cmpLess(value); }
};

class FilterTagGreat : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return value.cmpLess(v); }
};

class FilterTagLessEqu : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return value == v || v.cmpLess(value); }
};

class FilterTagGreatEqu : public FilterTag {
public:
    using FilterTag::FilterTag;
    bool test(const Vimu::Variant& v) const override { return value == v || value.cmpLess(v); }
};

class FilterTagInInt : public FilterTag {
public:
    FilterTagInInt(std::int32_t tagId, bool inheritable, const std::set<std::int32_t>& values)
        : FilterTag(Vimu::Variant(), 0, tagId, inheritable), values(values)
    {
    }
    bool test(const Vimu::Variant& v) const override;

    const std::set<std::int32_t> values;
};

// Appends one filter per condition of the text, in document order. Errors (a tag the
// schema does not hold, an unknown operator, missing or extra values) end the building;
// the filters appended so far stay.
void buildTagFilters(const TagSchema& schema, const Vimu::String& text, std::list<FilterRef>& filters);

} // namespace Durnavel
