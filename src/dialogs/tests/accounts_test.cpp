// The saved accounts: sealing texts in whole blocks, the container that opens only under the
// identity it was sealed with (and the host name as the fallback), and its file mode.

#include "accounts.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zovalues.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QString keyHex = QStringLiteral("00112233445566778899aabbccddeeff0123456789abcdef0011223344556677");

struct Folder {
    Folder()
    {
        Vimu::init();
        Vimu::Path::setUserLocalConfigDir(toVimuString(dir.path()));
    }
    ~Folder() { Vimu::done(); }
    QTemporaryDir dir;
};

} // namespace

TEST(Accounts, SealedTextsTakeWholeBlocks)
{
    const tcrypt::GostContext key = accountDataKey(keyHex);
    struct Case {
        QString text;
        qsizetype sealed;
    };
    const Case cases[] = {
        {QString(), 32},
        {QString(24, QLatin1Char('a')), 32},
        {QString(32, QLatin1Char('b')), 40},
        {QString(33, QLatin1Char('c')), 40},
        {QStringLiteral("пароль-ключ-€"), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray sealed = sealText(c.text, key);
        EXPECT_EQ(sealed.size(), c.sealed);
        EXPECT_EQ(sealed.size() % 8, 0);
        EXPECT_EQ(unsealText(sealed, key), c.text);
        if (!c.text.isEmpty())
            EXPECT_FALSE(sealed.contains(c.text.toUtf8()));
    }
    EXPECT_TRUE(unsealText(QByteArray(), key).isEmpty());
    // Another key opens nothing readable.
    EXPECT_NE(unsealText(sealText(QStringLiteral("secret"), key), accountDataKey(QString(64, QLatin1Char('f')))),
              QStringLiteral("secret"));
}

TEST(Accounts, KeySettingIsChecked)
{
    for (const QString& bad : {QString(), QStringLiteral("abc"), QString(64, QLatin1Char('x'))}) {
        try {
            accountDataKey(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), Vimu::Error::codeInvalidArgument);
        }
    }
}

TEST(Accounts, ContainerOpensOnlyUnderItsIdentity)
{
    Folder folder;
    xAccounts accounts;
    accounts.autoLogin.xSet(true);
    accounts.lastUserIndex.xSet(0);
    xAccount& a = accounts.accounts.xAppend();
    a.account.xSet(Vimu::String("demo"));
    xAccountToken& t = a.keys.xAppend();
    t.cluster.xSet(1);
    t.token.xSet(toBuffer(sealText(QStringLiteral("token-1"), accountDataKey(keyHex))));

    {
        xUlac container;
        storeSealedAccounts(container, accounts, QStringLiteral("02:42:ac:11:00:02"));
    }
    const QString file = QDir(folder.dir.path()).filePath(QStringLiteral(".ulac.personal.conf"));
    ASSERT_TRUE(QFile::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("demo"));

    xUlac container;
    xAccounts read;
    EXPECT_FALSE(loadSealedAccounts(container, read, {QStringLiteral("aa:bb:cc:dd:ee:ff"), QString()}));
    EXPECT_EQ(read.accounts.xSize(), 0);
    ASSERT_TRUE(loadSealedAccounts(container, read, {QStringLiteral("aa:bb:cc:dd:ee:ff"), QStringLiteral("02:42:ac:11:00:02")}));
    ASSERT_EQ(read.accounts.xSize(), 1);
    EXPECT_EQ(toQString(read.accounts[0].account.xGet()), QStringLiteral("demo"));
    EXPECT_TRUE(read.autoLogin.xGet());
    EXPECT_EQ(unsealText(toByteArray(read.accounts[0].keys[0].token.xGet()), accountDataKey(keyHex)),
              QStringLiteral("token-1"));

    // Sealed under the host name (no interface was up): still found among the candidates.
    storeSealedAccounts(container, accounts, QSysInfo::machineHostName());
    xAccounts again;
    EXPECT_TRUE(loadSealedAccounts(container, again));
    EXPECT_EQ(again.accounts.xSize(), 1);
}
