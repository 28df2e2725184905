#include "dloginqml.h"

#include <connection/serverconnection.h>

#include <vimu/log.h>

#include <zobrands.h>
#include <zomessages.h>
#include <zomodels.h>
#include <zostylesettings.h>
#include <zovalues.h>

#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

using Vimu::String;

const QString DLoginQml::savedTokensMark = QStringLiteral("********");

namespace {

QString simplified(const QString& text)
{
    return text.simplified();
}

} // namespace

DLoginQml::DLoginQml(LoginHost* host, QObject* parent) : QObject(parent), zHost(host)
{
    zUserList = new ModelDataList({QStringLiteral("id"), QStringLiteral("name")}, this);
    loadAccounts();
}

DLoginQml::~DLoginQml()
{
    delete zWindow.data();
}

void DLoginQml::setConnection(ServerConnection* connection)
{
    zConnection = connection;
}

tcrypt::GostContext DLoginQml::dataKey() const
{
    return accountDataKey(zHost ? zHost->accountKeyHex() : QString());
}

// ---- Saved accounts ----

void DLoginQml::loadAccounts()
{
    if (!loadSealedAccounts(zContainer, zAccounts))
        zAccounts.xReset();
    if (zAccounts.accounts.xSize() == 0) {
        // The older account file: carried over once, stored with the next login.
        xUsersObsolette old;
        try {
            old.xLoad();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("lgs"));
        }
        if (!(*old.xFindPersonalCfg(false)).isEmpty()) {
            zAccounts.autoLogin.xSet(old.autoLogin.xGet());
            zAccounts.activeDirectory.xSet(old.activeDirectory.xGet());
            zAccounts.lastUserIndex.xSet(old.lastUserIndex.xGet());
        }
        for (int i = 0; i < old.users.xSize(); ++i) {
            zAccounts.accounts.xInsert(i);
            xAccount& account = zAccounts.accounts[i];
            account.account.xSet(old.users[i].user.xGet());
            account.remember.xSet(old.users[i].savePassword.xGet());
            if (old.users[i].savePassword.xGet()) {
                try {
                    const tcrypt::GostContext key = dataKey();
                    const QString password = unsealText(toByteArray(old.users[i].password.xGet()), key);
                    if (!password.isEmpty())
                        account.password.xSet(toBuffer(sealText(password, key)));
                } catch (const Vimu::Error& e) {
                    Vimu::printError(e, String("lgs"));
                }
            }
        }
    }
    updateModelUserList();
    const int last = zAccounts.lastUserIndex.xGet();
    if (last >= 0 && last < zAccounts.accounts.xSize())
        selectAccount(last);
    setUseLDAP(zAccounts.activeDirectory.xGet());
}

void DLoginQml::storeAccounts()
{
    try {
        storeSealedAccounts(zContainer, zAccounts);
        if (zHost)
            zHost->storeMainConf();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("saved accounts"));
    }
}

void DLoginQml::saveLogin()
{
    zAccounts.activeDirectory.xSet(useLDAP());
    if (useLDAP()) {
        zAccounts.autoLogin.xSet(autoLoginFlag());
    } else {
        const QString name = simplified(zUser);
        int found = -1;
        for (int i = 0; i < zAccounts.accounts.xSize() && found < 0; ++i)
            if (toQString(zAccounts.accounts[i].account.xGet()).compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found >= 0) {
            storeAccount(found);
        } else {
            zAccounts.accounts.xInsert(0);
            storeAccount(0);
            updateModelUserList();
        }
    }
    storeAccounts();
}

void DLoginQml::storeAccount(int index)
{
    xAccount& account = zAccounts.accounts[index];
    account.remember.xSet(savePass());
    account.password.xSet(Vimu::Buffer<char, 512>());
    account.keys.xResize(0);
    account.account.xSet(toVimuString(simplified(zUser)));
    if (savePass()) {
        zAccounts.autoLogin.xSet(autoLoginFlag());
        if (zConnection) {
            const tcrypt::GostContext key = dataKey();
            for (const ServerClusterRef& cluster : zConnection->rpcClusters()) {
                if (!cluster)
                    continue;
                xAccountToken& token = account.keys.xAppend();
                token.cluster.xSet(cluster->clusterId);
                token.address.xSet(toVimuString(cluster->rpcUrl));
                token.token.xSet(toBuffer(sealText(cluster->longToken, key)));
                token.login_flags.xSet(cluster->loginFlags);
            }
        }
    } else {
        zAccounts.autoLogin.xSet(false);
        zPass.clear();
        emit currentChanged();
    }
    zAccounts.lastUserIndex.xSet(index);
}

void DLoginQml::selectAccount(int index)
{
    if (index < 0 || index >= zAccounts.accounts.xSize())
        return;
    const xAccount& account = zAccounts.accounts[index];
    zUser = toQString(account.account.xGet());
    if (account.remember.xGet()) {
        setSavePass(true);
        if (index == zAccounts.lastUserIndex.xGet() && zAccounts.autoLogin.xGet())
            setAutoLoginFlag(true);
        QString password = account.keys.xSize() > 0 ? savedTokensMark : QString();
        const QByteArray sealed = toByteArray(account.password.xGet());
        if (!sealed.isEmpty()) {
            try {
                password = unsealText(sealed, dataKey());
            } catch (const Vimu::Error& e) {
                Vimu::printError(e, String("saved accounts"));
            }
        }
        zPass = password;
        emit currentChanged();
    } else {
        setSavePass(false);
        setAutoLoginFlag(false);
        zPass.clear();
        emit currentChanged();
        emit focusOnPass();
    }
}

void DLoginQml::updateModelUserList()
{
    QList<QVariantMap> rows;
    for (int i = 0; i < zAccounts.accounts.xSize(); ++i)
        rows.append(QVariantMap{{QStringLiteral("id"), i},
                                {QStringLiteral("name"), toQString(zAccounts.accounts[i].account.xGet())}});
    zUserList->setRows(rows, true);
    emit staticModelsChanged();
}

void DLoginQml::apiCredentials(const QString& key, QString& user, QString& password)
{
    const int last = zAccounts.lastUserIndex.xGet();
    if (key.isEmpty() || last < 0 || last >= zAccounts.accounts.xSize())
        return;
    xAccount& account = zAccounts.accounts[last];
    for (int i = 0; i < account.apiaccounts.xSize(); ++i) {
        xAccountAPI& entry = account.apiaccounts[i];
        if (toQString(entry.key.xGet()) != key)
            continue;
        const QString saved = toQString(entry.dataSavePass.xGet());
        const int days = entry.daysStorePass.xGet();
        if (!saved.isEmpty() && days >= 0) {
            const QDate date = QDate::fromString(saved, Qt::ISODate);
            if (!date.isValid() || date.daysTo(QDate::currentDate()) >= days) {
                Vimu::printInfo(String("Clean password ") + entry.user.xGet());
                entry.password.xSet(Vimu::Buffer<char, 512>());
                entry.dataSavePass.xSet(String());
            }
        }
        const QByteArray sealed = toByteArray(entry.password.xGet());
        if (!sealed.isEmpty())
            password = unsealText(sealed, dataKey());
        user = toQString(entry.user.xGet());
        return;
    }
}

void DLoginQml::saveApiCredentials(const QString& key, const QString& user, const QString& password, int days)
{
    const int last = zAccounts.lastUserIndex.xGet();
    if (key.isEmpty() || last < 0 || last >= zAccounts.accounts.xSize())
        return;
    xAccount& account = zAccounts.accounts[last];
    int found = -1;
    for (int i = 0; i < account.apiaccounts.xSize() && found < 0; ++i)
        if (toQString(account.apiaccounts[i].key.xGet()) == key)
            found = i;
    if (found < 0) {
        account.apiaccounts.xInsert(0);
        account.apiaccounts[0].key.xSet(toVimuString(key));
        found = 0;
    }
    xAccountAPI& entry = account.apiaccounts[found];
    entry.password.xSet(Vimu::Buffer<char, 512>());
    entry.user.xSet(toVimuString(user));
    if (!password.isEmpty()) {
        entry.password.xSet(toBuffer(sealText(password, dataKey())));
        if (entry.dataSavePass.xGet().isEmpty())
            entry.dataSavePass.xSet(toVimuString(QDate::currentDate().toString(Qt::ISODate)));
        entry.daysStorePass.xSet(days);
    }
    storeAccounts();
}

// ---- Properties ----

void DLoginQml::setFlag(unsigned flag, bool on)
{
    const unsigned flags = on ? (zFlags | flag) : (zFlags & ~flag);
    if (flags == zFlags)
        return;
    zFlags = flags;
    emit flagsChanged();
}

void DLoginQml::setCurrentUserText(const QString& user)
{
    if (user == zUser)
        return;
    zUser = user;
    if (zPass == savedTokensMark)
        zPass.clear();
    emit currentChanged();
}

void DLoginQml::setCurrentPass(const QString& pass)
{
    if (pass == zPass)
        return;
    zPass = pass;
    emit currentChanged();
}

bool DLoginQml::setCurrentUser(const QString& user, const QString& password)
{
    if (user == zUser && (password.isEmpty() || password == zPass))
        return false;
    zUser = user;
    zPass = password;
    emit currentChanged();
    return true;
}

QVariant DLoginQml::modelUserList() const
{
    return QVariant::fromValue(static_cast<QObject*>(zUserList));
}

QString DLoginQml::windowTitle() const
{
    const QString title = brandTexts(currentBrandName())[ZoStyleSettings::AppTitle];
    if (!title.isEmpty())
        return title;
    return tr("Login to ") + QCoreApplication::applicationName();
}

QString DLoginQml::loginTitle() const
{
    const QString title = brandTexts(currentBrandName())[ZoStyleSettings::LoginTitle];
    return title.isEmpty() ? tr("Account login") : title;
}

int DLoginQml::brandCount() const
{
    return std::max<int>(1, static_cast<int>(brandNames().size()) - 1);
}

QScreen* DLoginQml::screen() const
{
    return zWindow ? zWindow->screen() : QGuiApplication::primaryScreen();
}

// ---- The window ----

void DLoginQml::loadWindow()
{
    if (!zWindow) {
        QQmlEngine* engine = zHost ? zHost->loginQmlEngine() : nullptr;
        if (!engine)
            throw Vimu::Error(Vimu::Error::codeObjectIsClosed, String("The login window has no QML engine"));
        auto* context = new QQmlContext(engine->rootContext(), this);
        context->setContextProperty(QStringLiteral("loginObject"), this);
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/LoginWindow.qml")));
        QObject* object = component.create(context);
        zWindow = qobject_cast<QQuickWindow*>(object);
        if (!zWindow) {
            delete object;
            throw Vimu::Error(Vimu::Error::codeFormatError, toVimuString(component.errorString()));
        }
    }
    zWindow->setScreen(QGuiApplication::primaryScreen());
    zResult = 0;
    emit brandSelectionChanged();
    emit flagsChanged();
}

void DLoginQml::refreshBrandLook()
{
    if (zHost)
        zHost->refreshBrand();
    ++zBrandCounter;
    emit brandChanged();
}

int DLoginQml::exec()
{
    QEventLoop loop;
    connect(this, &DLoginQml::finished, &loop, &QEventLoop::quit);
    loadWindow();
    refreshBrandLook();
    if (zHost)
        zHost->hideSplash();
    zWindow->show();
    zWindow->requestActivate();
    Vimu::printInfo(String("Login window opened"));
    loop.exec();
    if (zWindow)
        zWindow->hide();
    zFlags &= ~FlagLanguage;
    zBrands.clear();
    emit brandSelectionChanged();
    return zResult;
}

// ---- Logging in ----

void DLoginQml::reportFailure(const Vimu::Error& error)
{
    if (zHost)
        zHost->hideSplash();
    const QString title = tr("Connection to database failed");
    if (error.code() == Vimu::Error::codeNetConnOffline) {
        Vimu::printError(error, String("login"));
        emit loginFailed(error.code(), toQString(error.msg()));
        messageCritical(nullptr, title, tr("Connection failed.\nPlease check your network settings and try again."));
    } else if (!error.msg().isEmpty()) {
        emit loginFailed(error.code(), toQString(error.msg()));
        showErrorMessage(title, error);
    } else {
        emit loginFailed(0, QString());
    }
}

QList<ServerClusterRef> DLoginQml::loginWithTokens(const QString& login, const QString& password)
{
    // Saved tokens belong to the name exactly as it was typed when they were saved.
    zTokenAccount = -1;
    Vimu::Ref<SavedSessions> saved(new SavedSessions);
    for (int i = 0; i < zAccounts.accounts.xSize() && zTokenAccount < 0; ++i)
        if (toQString(zAccounts.accounts[i].account.xGet()) == login)
            zTokenAccount = i;
    if (zTokenAccount >= 0) {
        const tcrypt::GostContext key = dataKey();
        const xAccount& account = zAccounts.accounts[zTokenAccount];
        for (int i = 0; i < account.keys.xSize(); ++i) {
            const xAccountToken& token = account.keys[i];
            saved->insert(token.cluster.xGet(),
                          SavedSessionEntry{toQString(token.address.xGet()),
                                            unsealText(toByteArray(token.token.xGet()), key),
                                            token.login_flags.xGet()});
        }
    }
    try {
        return zConnection->login(login, password, saved);
    } catch (const Vimu::Error& e) {
        const bool tokenFailure = e.code() == Vimu::Error::codeAccessDenied
                                  || (e.code() == 6402 && toQString(e.msg()).contains(QStringLiteral("server login has been failing")));
        if (!tokenFailure)
            throw;
        if (zTokenAccount >= 0)
            zAccounts.accounts[zTokenAccount].keys.xResize(0);
        if (password.isEmpty()) {
            setCurrentPass(QString());
            throw;
        }
        if (!saved->isEmpty() && !e.msg().isEmpty())
            return zConnection->login(login, password, {});
        throw;
    }
}

bool DLoginQml::connectToServer()
{
    const bool languageChanged = zFlags & FlagLanguage;
    if (languageChanged && zHost)
        zHost->setTranslations(QString());
    zFlags |= FlagBusy;
    bool success = false;
    try {
        if (!zConnection)
            throw Vimu::Error(Vimu::Error::codeObjectIsClosed, String("The login window has no server connection"));
        QList<ServerClusterRef> clusters;
        if (useLDAP()) {
            clusters = zConnection->login(QStringLiteral("."), QString(), {});
        } else {
            const QString login = simplified(zUser);
            QString password = simplified(zPass);
            if (login.isEmpty())
                throw Vimu::Error(Vimu::Error::codeDefault, toVimuString(tr("login is empty")));
            if (password.isEmpty())
                throw Vimu::Error(Vimu::Error::codeDefault, toVimuString(tr("password is empty")));
            if (password == savedTokensMark)
                password.clear();
            clusters = loginWithTokens(login, password);
        }
        zConnection->setClusters(clusters);
        zBrands = zConnection->checkApiVersion();
        success = zConnection->refreshProfile(languageChanged);
        if (zBrands.size() == 1) {
            setCurrentBrand(zBrands.first());
            refreshBrandLook();
        }
    } catch (const Vimu::Error& e) {
        zFlags &= ~FlagBusy;
        reportFailure(e);
        return false;
    }
    zFlags &= ~FlagBusy;
    emit brandSelectionChanged();
    return zBrands.size() < 2 && success;
}

bool DLoginQml::tryAutoLogin()
{
    if (!zAccounts.autoLogin.xGet())
        return false;
    const int last = zAccounts.lastUserIndex.xGet();
    const bool remembered = last >= 0 && last < zAccounts.accounts.xSize() && zAccounts.accounts[last].remember.xGet()
                            && !simplified(zPass).isEmpty();
    if (!remembered && !zAccounts.activeDirectory.xGet())
        return false;
    if (!connectToServer())
        return false;
    saveLogin();
    return true;
}

void DLoginQml::connectDefault()
{
    setUseLDAP(false);
    if (!connectToServer()) {
        emit focusOnPass();
        return;
    }
    saveLogin();
    zResult = 1;
    emit finished();
}

void DLoginQml::connectLDAP()
{
    setUseLDAP(true);
    if (!connectToServer()) {
        setUseLDAP(false);
        return;
    }
    saveLogin();
    zResult = 1;
    emit finished();
}

void DLoginQml::connectGoogle()
{
    setUseLDAP(false);
    // The Google sign-in comes with the session dialogs.
    Vimu::printInfo(String("Google sign-in is not available in this build"));
}

void DLoginQml::openForgot()
{
    Vimu::printInfo(String("Password recovery is not available in this build"));
}

void DLoginQml::openSupport()
{
    if (zHost)
        zHost->supportLogin();
}

void DLoginQml::openRegistration()
{
    if (zHost)
        QDesktopServices::openUrl(QUrl(zHost->siteUrl(currentLanguageCode()) + QStringLiteral("/registration/#form_anchor")));
}

void DLoginQml::accept()
{
    zResult = 1;
    emit finished();
}

void DLoginQml::dismiss()
{
    emit finished();
}

void DLoginQml::selectUser(int index)
{
    selectAccount(index);
}

void DLoginQml::selectBrand(int index)
{
    if (index >= 0 && index < zBrands.size()) {
        setCurrentBrand(zBrands.at(index));
        refreshBrandLook();
        saveLogin();
        zResult = 1;
        emit finished();
    }
    zBrands.clear();
    emit brandSelectionChanged();
}
