#include "accounts.h"

#include <vimu/log.h>

#include <zovalues.h>

#include <QNetworkInterface>
#include <QSysInfo>

#include <algorithm>
#include <cstring>

using Vimu::String;

xAccountToken::xAccountToken(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      cluster(this, "cluster", -1),
      login_flags(this, "login_flags", 0),
      address(this, "address", String()),
      token(this, "token", Vimu::Buffer<char, 512>())
{
}

xAccountAPI::xAccountAPI(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      key(this, "key", String()),
      user(this, "user", String()),
      password(this, "password", Vimu::Buffer<char, 512>()),
      dataSavePass(this, "dataSavePass", String()),
      daysStorePass(this, "daysStorePass", -1)
{
}

xAccount::xAccount(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      account(this, "account", String()),
      remember(this, "remember", true),
      password(this, "password", Vimu::Buffer<char, 512>()),
      keys(this, "keys/key", false),
      apiaccounts(this, "apiaccounts/apiaccount", false)
{
}

xAccounts::xAccounts()
    : autoLogin(this, "autoLogin", false),
      activeDirectory(this, "activeDirectory", false),
      lastUserIndex(this, "lastUserIndex", -1),
      accounts(this, "accounts/account", false)
{
}

xAccounts::~xAccounts() = default;

xUlac::xUlac()
    : Vimu::xmlDoubleRoot(String(".ulac"), false, String(), String()),
      token(this, "token", Vimu::Buffer<char, 512>())
{
    xSetAppName(String("pellora"));
    // The sealed record is all the saved logins of the user: nobody else reads it.
    xSetOwnerOnly(true);
}

xUlac::~xUlac() = default;

xUserObsolette::xUserObsolette(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      user(this, "user", String()),
      password(this, "password", Vimu::Buffer<char, 512>()),
      savePassword(this, "savePassword", false),
      dataSavePass(this, "dataSavePass", String()),
      accounts(this, "accounts/account", false)
{
}

xUsersObsolette::xUsersObsolette()
    : Vimu::xmlDoubleRoot(String("lgs"), false, String(), String()),
      daysStorePass(this, "daysStorePass", -1),
      autoLogin(this, "autoLogin", false),
      activeDirectory(this, "activeDirectory", false),
      lastUserIndex(this, "lastUserIndex", -1),
      users(this, "users/user", false)
{
    xSetAppName(String("pellora"));
}

xUsersObsolette::~xUsersObsolette() = default;

// ---- Sealing ----

QByteArray sealText(const QString& text, const tcrypt::GostContext& key)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype n = bytes.size();
    const qsizetype padded = std::max<qsizetype>(n - n % 8 + 8, 32);
    bytes.append(QByteArray(padded - n, '\0'));
    for (qsizetype at = 0; at < padded; at += 8) {
        std::uint32_t block[1][2];
        std::memcpy(block, bytes.constData() + at, 8);
        key.encrypt(block, 1);
        std::memcpy(bytes.data() + at, block, 8);
    }
    return bytes;
}

QString unsealText(const QByteArray& bytes, const tcrypt::GostContext& key)
{
    const qsizetype whole = bytes.size() - bytes.size() % 8;
    QByteArray plain(whole, '\0');
    for (qsizetype at = 0; at < whole; at += 8) {
        std::uint32_t block[1][2];
        std::memcpy(block, bytes.constData() + at, 8);
        key.decrypt(block, 1);
        std::memcpy(plain.data() + at, block, 8);
    }
    const qsizetype end = plain.indexOf('\0');
    return QString::fromUtf8(end < 0 ? plain : plain.left(end));
}

tcrypt::GostContext accountDataKey(const QString& hex)
{
    const QString digits = hex.trimmed();
    std::uint32_t words[8] = {};
    bool ok = digits.size() == 64;
    for (int i = 0; ok && i < 8; ++i)
        words[i] = digits.mid(i * 8, 8).toUInt(&ok, 16);
    if (!ok)
        throw Vimu::Error(Vimu::Error::codeInvalidArgument,
                          String("accountKey: 64 hexadecimal digits expected"));
    return tcrypt::GostContext(words);
}

tcrypt::GostContext machineKey(const QString& identity)
{
    const QByteArray bytes = identity.toUtf8();
    return tcrypt::GostContext(tcrypt::Hash::calc(bytes.constData(), static_cast<std::uint64_t>(bytes.size())));
}

QStringList machineIdentitiesForReading()
{
    QStringList identities;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.hardwareAddress().isEmpty())
            continue;
        identities.append(i.hardwareAddress());
    }
    identities.append(QSysInfo::machineHostName());
    identities.append(QString());
    return identities;
}

QString machineIdentityForWriting()
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)
            || i.hardwareAddress().isEmpty())
            continue;
        if (i.type() == QNetworkInterface::Ethernet || i.type() == QNetworkInterface::Wifi)
            return i.hardwareAddress();
    }
    return QSysInfo::machineHostName();
}

bool loadSealedAccounts(xUlac& container, xAccounts& accounts, const QStringList& identities)
{
    accounts.xReset();
    try {
        container.xLoad();
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, String("saved accounts: ") + e.msg());
        return false;
    }
    const QByteArray sealed = toByteArray(container.token.xGet());
    if (sealed.isEmpty())
        return false;
    for (const QString& identity : identities) {
        const QString text = unsealText(sealed, machineKey(identity));
        if (text.isEmpty())
            continue;
        try {
            accounts.xLoadFromString(toVimuString(text));
            return true;
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(1, String("saved accounts: ") + e.msg());
            accounts.xReset();
        }
    }
    return false;
}

void storeSealedAccounts(xUlac& container, const xAccounts& accounts, const QString& identity)
{
    const QString text = toQString(accounts.xStoreToString());
    container.token.xSet(toBuffer(sealText(text, machineKey(identity))));
    container.xStore();
}
