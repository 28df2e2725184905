// The name and address validators, with their messages byte for byte.
#include "zovalidators.h"

#include "zovalues.h"

#include <gtest/gtest.h>

#include <vimu/vimu.h>

namespace {

class ValidatorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Vimu::init(); }

    static void expectValid(const Vimu::Error& result, const char* input)
    {
        EXPECT_EQ(result.code(), 0) << input << ": " << toQString(result.msg()).toStdString();
        EXPECT_TRUE(result.msg().isEmpty()) << input;
    }
    static void expectInvalid(const Vimu::Error& result, const QString& message, const char* input)
    {
        EXPECT_EQ(result.code(), 1) << input;
        EXPECT_EQ(toQString(result.msg()), message) << input;
    }
};

TEST_F(ValidatorsTest, Host)
{
    const QString incorrect = QStringLiteral("DNS name or IP address is incorrect.\n\\ / # : ? & ' \" , + | symbols are not allowed");
    for (const char* host : {"192.168.0.1", "files.example-host.org", "localhost", "сервер"})
        expectValid(validateHost(QString::fromUtf8(host)), host);
    for (const char* host : {"host:5432", "a/b", "a\\b", "a#b", "a?b", "a&b", "a'b", "a\"b", "a,b", "a|b", "a+b"})
        expectInvalid(validateHost(QString::fromUtf8(host)), incorrect, host);
    expectInvalid(validateHost(QString()), QStringLiteral("DNS name or IP address is empty"), "");
}

TEST_F(ValidatorsTest, Email)
{
    for (const char* email : {"ann@example.org", "ann.lee+tag@mail.example.co", "a_b%c-d@x1.io"})
        expectValid(validateEmail(QString::fromUtf8(email)), email);
    for (const char* email : {"Ann@example.org", "ann@EXAMPLE.org", "ann@localhost", "ann@-x.org", "ann@x-.org",
                              "ann..lee@x.org", "@x.org", "ann@", "ann@x.org."})
        expectInvalid(validateEmail(QString::fromUtf8(email)), QStringLiteral("Email address is incorrect"), email);
    expectInvalid(validateEmail(QString()), QStringLiteral("Email is empty"), "");
}

TEST_F(ValidatorsTest, Login)
{
    for (const char* login : {"ann", "ann.lee@example.org", "a-b_c.9"})
        expectValid(validateLogin(QString::fromUtf8(login)), login);
    for (const char* login : {"Ann", "ann lee", "ann!"})
        expectInvalid(validateLogin(QString::fromUtf8(login)), QStringLiteral("Login is incorrect"), login);
    expectInvalid(validateLogin(QString()), QStringLiteral("Login is empty"), "");
}

TEST_F(ValidatorsTest, Name)
{
    const auto incorrect = [](const QString& name) {
        return name
               + QStringLiteral(" - Name is incorrect.\n\\ / \" ' : ? | * < > symbols are not allowed and name cannot "
                                "begin or end with a dot.");
    };
    for (const char* name : {"Report 2024", "Сцена 5", "a.b", "#1 & co"})
        expectValid(validateName(QString::fromUtf8(name)), name);
    for (const char* name : {"report.", ".hidden", "a/b", "a:b", "a*b", "a<b", "a|b", "a\"b", "a'b", "a?b", "a\\b"})
        expectInvalid(validateName(QString::fromUtf8(name)), incorrect(QString::fromUtf8(name)), name);
    // A name holding a placeholder is written as typed.
    expectInvalid(validateName(QStringLiteral("%2.")), incorrect(QStringLiteral("%2.")), "%2.");
    expectInvalid(validateName(QString()), QStringLiteral("Name is empty"), "");
}

TEST_F(ValidatorsTest, UniverseName)
{
    const QString incorrect =
        QStringLiteral("Universe name is incorrect.\nOnly letters, digits, space, \"_\", \"-\" and \".\" are allowed");
    for (const char* name : {"Studio One", "Студия 2", "東京_スタジオ", "a.b-c"})
        expectValid(validateUniverseName(QString::fromUtf8(name)), name);
    for (const char* name : {"A&B", "a/b", "a@b"})
        expectInvalid(validateUniverseName(QString::fromUtf8(name)), incorrect, name);
    expectInvalid(validateUniverseName(QString()), QStringLiteral("Universe name is empty"), "");
}

} // namespace
