// The accounts that logged in on this computer, as the login window keeps them: the login
// name, "Remember me", the session tokens the server handed out per cluster, and the
// credentials plug-ins store for their own services.
//
// The record (xAccounts) never reaches a disk in the clear: its XML text is sealed with a key
// derived from the computer's identity and kept as the one value of the container ".ulac"
// (xUlac, a personal file of mode 0600). Passwords and tokens inside it are sealed a second
// time with the account-data key, an installation setting ("accountKey" of local.conf).
//
//     xAccounts accounts;
//     xUlac container;
//     loadSealedAccounts(container, accounts);           // nothing found: stays empty
//     ...
//     storeSealedAccounts(container, accounts);          // 0600, under this machine's key
//
// GUI thread.
#pragma once

#include <vimu/tcrypt.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

class xAccountToken : public Vimu::xmlStruct {
public:
    xAccountToken(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlInt cluster;
    Vimu::xmlInt login_flags;
    Vimu::xmlString address;
    Vimu::xmlBinary token;
};

class xAccountAPI : public Vimu::xmlStruct {
public:
    xAccountAPI(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlString key;
    Vimu::xmlString user;
    Vimu::xmlBinary password;
    Vimu::xmlString dataSavePass;
    Vimu::xmlInt daysStorePass;
};

class xAccount : public Vimu::xmlStruct {
public:
    xAccount(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlString account;
    Vimu::xmlBool remember;
    Vimu::xmlBinary password;
    Vimu::xmlArray<xAccountToken> keys;
    Vimu::xmlArray<xAccountAPI> apiaccounts;
};

// Loaded from and stored to text only.
class xAccounts : public Vimu::xmlRoot {
public:
    xAccounts();
    ~xAccounts() override;

    Vimu::xmlBool autoLogin;
    Vimu::xmlBool activeDirectory;
    Vimu::xmlInt lastUserIndex;
    Vimu::xmlArray<xAccount> accounts;
};

// The container ".ulac" (".ulac.personal.conf" in the user's configuration folder).
class xUlac : public Vimu::xmlDoubleRoot {
public:
    xUlac();
    ~xUlac() override;

    Vimu::xmlBinary token;
};

// The account file of an older layout, "lgs"; read once to carry its accounts over.
class xUserObsolette : public Vimu::xmlStruct {
public:
    xUserObsolette(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlString user;
    Vimu::xmlBinary password;
    Vimu::xmlBool savePassword;
    Vimu::xmlString dataSavePass;
    Vimu::xmlArray<xAccountAPI> accounts;
};

class xUsersObsolette : public Vimu::xmlDoubleRoot {
public:
    xUsersObsolette();
    ~xUsersObsolette() override;

    Vimu::xmlInt daysStorePass;
    Vimu::xmlBool autoLogin;
    Vimu::xmlBool activeDirectory;
    Vimu::xmlInt lastUserIndex;
    Vimu::xmlArray<xUserObsolette> users;
};

// The text's UTF-8 bytes, zero-padded to whole 8-byte blocks (at least 32 bytes, at least one
// zero), each block enciphered on its own.
QByteArray sealText(const QString& text, const tcrypt::GostContext& key);
// Deciphers every whole block and reads up to the first zero byte.
QString unsealText(const QByteArray& bytes, const tcrypt::GostContext& key);

// The account-data key from its setting: 64 hexadecimal digits (eight 32-bit words, each
// written most significant digit first). Anything else raises 6005.
tcrypt::GostContext accountDataKey(const QString& hex);
// The key derived from one identity text of the machine.
tcrypt::GostContext machineKey(const QString& identity);
// The identities a container may have been sealed under, most likely first: the hardware
// address of every non-loopback interface, the host name, the empty text.
QStringList machineIdentitiesForReading();
// The identity the container is sealed under now: the first Ethernet or Wi-Fi interface that is
// up and not loopback, else the host name.
QString machineIdentityForWriting();

// Loads the container and opens its record under the first identity that gives a readable
// text; false (the record reset) when none does. Read errors are logged at debug level 1.
bool loadSealedAccounts(xUlac& container, xAccounts& accounts,
                        const QStringList& identities = machineIdentitiesForReading());
// Seals the record under this machine's identity and stores the container (mode 0600).
// Raises what the store raises.
void storeSealedAccounts(xUlac& container, const xAccounts& accounts,
                         const QString& identity = machineIdentityForWriting());

inline QByteArray toByteArray(const Vimu::Buffer<char, 512>& bytes)
{
    return QByteArray(bytes.constData(), bytes.length());
}
inline Vimu::Buffer<char, 512> toBuffer(const QByteArray& bytes)
{
    return Vimu::Buffer<char, 512>(bytes.constData(), static_cast<int>(bytes.size()));
}
