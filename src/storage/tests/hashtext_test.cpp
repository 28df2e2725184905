// The text forms of content hashes: the 64-digit form read back, every other length refused
// with the error that names it, and the conversions to the other forms.
#include <ifaceDurno/hashtext.h>

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class HashText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Vimu::init(true); }
    static void TearDownTestSuite() { Vimu::done(); }
};

std::string text(const Vimu::String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

const std::string digits = "00112233445566778899AABBCCDDEEFF0123456789abcdefFEDCBA9876543210";

TEST_F(HashText, SixtyFourDigitsReadInEitherCaseAndWriteUpperCase)
{
    const tcrypt::Hash h = hashFromText(Vimu::String(digits.c_str()));
    std::string upper = digits;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(text(hashText(h)), upper);
    EXPECT_EQ(hashFromText(Vimu::String(upper.c_str())), h);
    // Another form and back.
    const Vimu::String base64 = convertHashText(Vimu::String(digits.c_str()), Vimu::Base64);
    EXPECT_EQ(base64.size().bytes(), 44);
    EXPECT_EQ(tcrypt::Hash(base64, Vimu::Base64), h);
    EXPECT_EQ(text(formatArg(Vimu::String("a %2 b %1 c"), Vimu::String("x"))), "a %2 b x c");
}

TEST_F(HashText, OtherLengthsAndDigitsAreRefused)
{
    struct Case {
        std::string input;
        std::string message;
    };
    const std::string base64 = text(convertHashText(Vimu::String(digits.c_str()), Vimu::Base64Alt));
    const Case cases[] = {
        {digits.substr(0, 63), "has bad length"},
        {digits + "00", "has bad length"},
        {digits.substr(0, 40), "Invalid hash string"},
        // The 44-character Base64 form is no form of ours.
        {base64, "Invalid hash string"},
        {std::string(), "Invalid hash string"},
        {std::string(62, 'A') + "zz", "character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            hashFromText(Vimu::String(c.input.c_str()));
            ADD_FAILURE() << "accepted";
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6005);
            EXPECT_NE(text(e.msg()).find(c.message), std::string::npos) << text(e.msg());
            if (c.message == "Invalid hash string")
                EXPECT_NE(text(e.msg()).find(c.input), std::string::npos) << text(e.msg());
        }
    }
    // The odd length names the hexadecimal form, the even one the Base64 form.
    std::string odd, even;
    try {
        hashFromText(Vimu::String(digits.substr(0, 63).c_str()));
    } catch (const Vimu::Error& e) {
        odd = text(e.msg());
    }
    try {
        hashFromText(Vimu::String((digits + "00").c_str()));
    } catch (const Vimu::Error& e) {
        even = text(e.msg());
    }
    EXPECT_NE(odd, even);
}

} // namespace
