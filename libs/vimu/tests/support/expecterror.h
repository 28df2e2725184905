// Checks for thrown Vimu::Error values, and Vimu::String as std::string for messages.
//
//     EXPECT_VIMU_ERROR(Vimu::Date::fromISOStr("2024-2-7"), 6005, "setMonth");
//     EXPECT_VIMU_ERROR(parse(text), 6008, nullptr);      // any text
//     VimuTest::expectError([&] { q.post(m); }, 6004, "Queue::postMsg");
//     Vimu::Error e = VimuTest::thrown([&] { parse(text); });   // code -1: nothing thrown
#pragma once

#include <vimu/error.h>
#include <vimu/string.h>

#include <gtest/gtest.h>

#include <string>

namespace VimuTest {

// The text's bytes; "<null>" for the null string, so that null and empty differ in output.
inline std::string text(const Vimu::String& s)
{
    return s.isNull() ? std::string("<null>")
                      : std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes());
}

// The error a call throws: its code and text; code -1 when it throws nothing.
template <typename F> Vimu::Error thrown(F&& call)
{
    try {
        call();
    } catch (const Vimu::Error& e) {
        return e;
    }
    return Vimu::Error(-1);
}

// The call must throw a Vimu::Error with the code and exactly that text (a null text counts
// as empty).
template <typename F> void expectError(F&& call, int code, const std::string& msgText)
{
    try {
        call();
        ADD_FAILURE() << "no error, expected " << code << " " << msgText;
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.msg().isNull() ? std::string() : text(e.msg()), msgText);
    }
}

} // namespace VimuTest

// The statement must throw a Vimu::Error with the code and, unless `msgText` is null, exactly
// that text.
#define EXPECT_VIMU_ERROR(statement, errCode, msgText)                                            \
    do {                                                                                          \
        try {                                                                                     \
            statement;                                                                            \
            ADD_FAILURE() << "no error from: " #statement;                                        \
        } catch (const Vimu::Error& vimuError_) {                                                 \
            EXPECT_EQ(vimuError_.code(), (errCode)) << #statement << ": " << VimuTest::text(vimuError_.msg()); \
            const char* expectedText_ = (msgText);                                                \
            if (expectedText_) {                                                                  \
                EXPECT_EQ(VimuTest::text(vimuError_.msg()), std::string(expectedText_)) << #statement; \
            }                                                                                     \
        }                                                                                         \
    } while (false)
