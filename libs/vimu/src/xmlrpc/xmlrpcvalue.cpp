#include <vimu/xmlrpcvalue.h>

namespace Vimu {
namespace XmlRpc {

Entry::~Entry() = default;

const Scalar& Entry::castScalar() const
{
    if (type() != typeScalar)
        throw errInvalidArgument("Entry is not Scalar");
    return static_cast<const Scalar&>(*this);
}

Scalar& Entry::castScalar()
{
    return const_cast<Scalar&>(static_cast<const Entry*>(this)->castScalar());
}

const Array& Entry::castArray() const
{
    if (type() != typeArray)
        throw errInvalidArgument("Entry is not Array");
    return static_cast<const Array&>(*this);
}

Array& Entry::castArray()
{
    return const_cast<Array&>(static_cast<const Entry*>(this)->castArray());
}

const Struct& Entry::castStruct() const
{
    if (type() != typeStruct)
        throw errInvalidArgument("Entry is not Struct");
    return static_cast<const Struct&>(*this);
}

Struct& Entry::castStruct()
{
    return const_cast<Struct&>(static_cast<const Entry*>(this)->castStruct());
}

Variant Entry::scalarValue() const
{
    return castScalar().value();
}

const Entry& Array::operator[](int index) const
{
    if (index < 0 || index >= size())
        throw errInvalidArgument("Array::operator[]: Index beyond Array");
    const Ref<Entry>& child = zValue[static_cast<std::size_t>(index)];
    if (!child)
        throw errObjectIsClosed("Array::operator[]: zValue is NULL");
    return *child;
}

void Struct::addChild(const Ref<Entry>& child)
{
    if (zName.isEmpty())
        throw errXmlCfgParseError("Struct member has no name");
    if (zValue.find(zName) != zValue.end()) {
        String text("Duplicate struct value: ");
        text << zName;
        throw Error(Error::codeXmlCfgParseError, text);
    }
    zValue.emplace(zName, child);
    zName = String();
}

Params::Params() : zRoot(new Array) {}

} // namespace XmlRpc
} // namespace Vimu
