// The XML-RPC value tree: kinds and casts, array and struct access, and the typed parameter
// accessor. Trees come from the message reader, the only code that builds them.
#include <vimu/xmlrpcmsg.h>
#include <vimu/xmlrpcvalue.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vimu;
using namespace Vimu::XmlRpc;

namespace {

RequestParser call(const std::string& params)
{
    const std::string text = "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params>" + params
                             + "</params></methodCall>";
    return RequestParser(Buffer<char, 1024>(text.data(), static_cast<int>(text.size())));
}

std::string str(const String& s) { return VimuTest::text(s); }

// Reaches the protected builder operation, for a slot the reader never leaves empty.
struct OpenArray : Array {
    using Array::addChild;
};

} // namespace

TEST(XmlRpcValue, KindsAndCasts)
{
    const RequestParser p = call("<param><value><i4>5</i4></value></param>"
                                 "<param><value><array><data><value><string>s</string></value></data></array></value></param>"
                                 "<param><value><struct><member><name>k</name><value><boolean>1</boolean></value></member>"
                                 "</struct></value></param>");
    const Array& root = p.params();
    ASSERT_EQ(root.size(), 3);

    const Entry& scalar = root[0];
    EXPECT_EQ(scalar.type(), Entry::typeScalar);
    // i4 and int alike are held as 64-bit integers.
    EXPECT_EQ(scalar.castScalar().value().type(), Variant::tpInt64);
    EXPECT_EQ(scalar.scalarValue().asInt64(), 5);
    EXPECT_EQ(scalar.castScalar()->asInt64(), 5);
    EXPECT_VIMU_ERROR(scalar.castArray(), 6005, "Entry is not Array");
    EXPECT_VIMU_ERROR(scalar.castStruct(), 6005, "Entry is not Struct");

    const Entry& array = root[1];
    EXPECT_EQ(array.type(), Entry::typeArray);
    EXPECT_EQ(array.castArray().size(), 1);
    EXPECT_EQ(str(array.castArray()[0].scalarValue().asString()), "s");
    EXPECT_VIMU_ERROR(array.castScalar(), 6005, "Entry is not Scalar");
    EXPECT_VIMU_ERROR(array.scalarValue(), 6005, "Entry is not Scalar");

    const Entry& record = root[2];
    EXPECT_EQ(record.type(), Entry::typeStruct);
    ASSERT_EQ(record.castStruct().value().size(), 1u);
    EXPECT_TRUE(record.castStruct().value().at(String("k"))->scalarValue().asBool());
    EXPECT_VIMU_ERROR(record.castArray(), 6005, "Entry is not Array");
}

TEST(XmlRpcValue, ArrayIndexChecks)
{
    const RequestParser p = call("<param><value><int>1</int></value></param>");
    EXPECT_VIMU_ERROR(p.params()[-1], 6005, "Array::operator[]: Index beyond Array");
    EXPECT_VIMU_ERROR(p.params()[1], 6005, "Array::operator[]: Index beyond Array");

    OpenArray holes;
    holes.addChild(Ref<Entry>());
    EXPECT_EQ(holes.size(), 1);
    EXPECT_VIMU_ERROR(holes[0], 6007, "Array::operator[]: zValue is NULL");
}

TEST(XmlRpcValue, StructMembersComeBackInNameOrder)
{
    const RequestParser p = call("<param><value><struct>"
                                 "<member><name>b</name><value><int>2</int></value></member>"
                                 "<member><name>a</name><value><int>1</int></value></member>"
                                 "<member><name>c</name><value><array><data/></array></value></member>"
                                 "</struct></value></param>");
    std::string order;
    for (const auto& [name, entry] : p.params()[0].castStruct().value())
        order += str(name);
    EXPECT_EQ(order, "abc");
}

TEST(XmlRpcValue, StructMemberNamesAreChecked)
{
    EXPECT_VIMU_ERROR(call("<param><value><struct>"
                           "<member><name>x</name><value><int>1</int></value></member>"
                           "<member><name>x</name><value><int>2</int></value></member>"
                           "</struct></value></param>"),
                      6202, "Duplicate struct value: x");
    EXPECT_VIMU_ERROR(call("<param><value><struct><member><value><int>1</int></value></member></struct></value></param>"),
                      6202, "Struct member has no name");
    // A name is used up by its value: a second value needs a name of its own.
    EXPECT_VIMU_ERROR(call("<param><value><struct><member><name>x</name><value><int>1</int></value>"
                           "<value><int>2</int></value></member></struct></value></param>"),
                      6202, "Struct member has no name");
}

TEST(XmlRpcValue, EmptyParameterListHasARoot)
{
    const RequestParser p = call("");
    EXPECT_EQ(p.params().size(), 0);
    const std::string none = "<methodCall><methodName>m</methodName></methodCall>";
    const RequestParser q(Buffer<char, 1024>(none.data(), static_cast<int>(none.size())));
    EXPECT_EQ(q.params().size(), 0);
}

TEST(XmlRpcValue, CopiesShareTheTree)
{
    const RequestParser p = call("<param><value><int>1</int></value></param>");
    const RequestParser copy = p;
    EXPECT_EQ(&copy.params(), &p.params());
    EXPECT_EQ(str(copy.method()), "m");
}

TEST(XmlRpcValue, TemplateParamConvertsEachType)
{
    const RequestParser p = call("<param><value><int>-7</int></value></param>"
                                 "<param><value><int>5000000000</int></value></param>"
                                 "<param><value><double>2.5</double></value></param>"
                                 "<param><value><boolean>true</boolean></value></param>"
                                 "<param><value><string>text</string></value></param>"
                                 "<param><value><dateTime.iso8601>2024-02-07T09:05:03Z</dateTime.iso8601></value></param>"
                                 "<param><value><array><data/></array></value></param>"
                                 "<param><value><nil/></value></param>");
    EXPECT_EQ(int(TemplateParam<int>(&p, 1)), -7);
    EXPECT_EQ((long long)(TemplateParam<long long>(&p, 2)), 5000000000LL);
    EXPECT_EQ(double(TemplateParam<double>(&p, 3)), 2.5);
    EXPECT_TRUE(bool(TemplateParam<bool>(&p, 4)));
    EXPECT_EQ(str(String(TemplateParam<String>(&p, 5))), "text");
    const TimeStamp when = TemplateParam<TimeStamp>(&p, 6);
    EXPECT_EQ(when, TimeStamp(DateTime(Date(2024, Date::February, 7), Time(9, 5, 3)), true));
    // Conversions follow the Variant's rules: a number reads as text, a text as a number fails.
    EXPECT_EQ(str(String(TemplateParam<String>(&p, 1))), "-7");
    EXPECT_VIMU_ERROR(static_cast<void>(int(TemplateParam<int>(&p, 5))), 6008, nullptr);
    // A 64-bit value is narrowed back only when it fits.
    EXPECT_VIMU_ERROR(static_cast<void>(int(TemplateParam<int>(&p, 2))), 6002, nullptr);
    EXPECT_VIMU_ERROR(static_cast<void>(String(TemplateParam<String>(&p, 7))), 6005, "Entry is not Scalar");
    // A nil parameter holds its place and reads as a null value.
    EXPECT_VIMU_ERROR(static_cast<void>(int(TemplateParam<int>(&p, 8))), 6007, "Variant is NULL");
    EXPECT_TRUE(String(TemplateParam<String>(&p, 8)).isNull());
}

TEST(XmlRpcValue, TemplateParamCountsFromOne)
{
    const RequestParser p = call("<param><value><int>1</int></value></param><param><value><int>2</int></value></param>");
    EXPECT_EQ(int(TemplateParam<int>(&p, 2)), 2);
    for (int number : {0, -5, 3, -2147483647 - 1})
        EXPECT_VIMU_ERROR(static_cast<void>(int(TemplateParam<int>(&p, number))), 6005, "Array::operator[]: Index beyond Array");
}
