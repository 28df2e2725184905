// DLoginQml: the controller behind the QML login window "qrc:/qml/LoginWindow.qml", the first
// window a user sees. The application makes one at start and keeps it for the run; the
// session's ServerConnection attaches to it and asks it either to log in at once with the
// saved account (autoLogin) or to show the window and wait (exec).
//
//     DLoginQml login(&host);                  // loads the saved accounts
//     connection.attachLoginWindow(&login);
//     if (!connection.loginWithDialog(true) && !connection.loginWithDialog(false))
//         throw Vimu::Error(0, "login abandoned");
//
// The window reaches this object as the context property "loginObject". After a login the
// account is kept (accounts.h): with "Remember me" the session tokens of every cluster, so
// that the next start with "Login automatically" signs in without the window.
//
// GUI thread; exec runs a nested event loop.
#pragma once

#include "accounts.h"

#include <connection/connectionhooks.h>
#include <jsonrpc/jsrpcdriver.h>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class ModelDataList;
class QQmlEngine;
class QScreen;
class ServerConnection;

// What the login window needs of the application around it.
class LoginHost {
public:
    virtual ~LoginHost() = default;
    virtual QQmlEngine* loginQmlEngine() = 0;
    virtual void hideSplash() = 0;
    // Rebuilds the brand pictures after a brand change.
    virtual void refreshBrand() = 0;
    virtual void setTranslations(const QString& language) = 0;
    // A session has run in this process (a language change then restarts the program).
    virtual bool sessionStarted() const = 0;
    virtual bool appRestart(bool isLogoff) = 0;
    virtual QString siteUrl(const QString& language) = 0;
    virtual void supportLogin() = 0;
    // The main configuration holds the presets the window may change.
    virtual void storeMainConf() = 0;
    // The account-data key, 64 hexadecimal digits.
    virtual QString accountKeyHex() = 0;
};

class DLoginQml : public QObject, public LoginWindowLink {
    Q_OBJECT
    Q_PROPERTY(QString currentUser READ currentUser WRITE setCurrentUserText NOTIFY currentChanged)
    Q_PROPERTY(QString currentPass READ currentPass WRITE setCurrentPass NOTIFY currentChanged)
    Q_PROPERTY(bool hasPass READ hasPass NOTIFY currentChanged)
    Q_PROPERTY(bool savePass READ savePass WRITE setSavePass NOTIFY flagsChanged)
    Q_PROPERTY(bool autoLogin READ autoLoginFlag WRITE setAutoLoginFlag NOTIFY flagsChanged)
    Q_PROPERTY(bool useLDAP READ useLDAP WRITE setUseLDAP NOTIFY flagsChanged)
    Q_PROPERTY(QVariant modelUserList READ modelUserList NOTIFY staticModelsChanged)
    Q_PROPERTY(QStringList brandSelection READ brandSelection NOTIFY brandSelectionChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY brandChanged)
    Q_PROPERTY(QString loginTitle READ loginTitle NOTIFY brandChanged)
    Q_PROPERTY(int brandCount READ brandCount NOTIFY brandChanged)
    Q_PROPERTY(int brandCounter READ brandCounter NOTIFY brandChanged)
public:
    enum ConnectionTypes { CONN_AUTO = 0, CONN_RPC = 1, CONN_NATIVE = 2 };
    Q_ENUM(ConnectionTypes)
    enum StorageTypes { STOR_AUTO = 0, STOR_LOCAL = 1, STOR_NETWORK = 2 };
    Q_ENUM(StorageTypes)

    // The password field's stand-in for saved session tokens.
    static const QString savedTokensMark;

    explicit DLoginQml(LoginHost* host, QObject* parent = nullptr);
    ~DLoginQml() override;

    // ---- LoginWindowLink ----
    void setConnection(ServerConnection* connection) override;
    bool autoLogin() override { return tryAutoLogin(); }
    int exec() override;
    void resetTestStates() override {}
    bool setCurrentUser(const QString& user, const QString& password) override;

    bool tryAutoLogin();
    bool isBusy() const { return zFlags & FlagBusy; }
    QScreen* screen() const;
    // The loaded window; null before the first exec.
    QQuickWindow* window() const { return zWindow; }

    QString currentUser() const { return zUser; }
    void setCurrentUserText(const QString& user);
    QString currentPass() const { return zPass; }
    void setCurrentPass(const QString& pass);
    bool hasPass() const { return zPass != savedTokensMark; }
    bool savePass() const { return zFlags & FlagSavePass; }
    void setSavePass(bool on) { setFlag(FlagSavePass, on); }
    bool autoLoginFlag() const { return zFlags & FlagAutoLogin; }
    void setAutoLoginFlag(bool on) { setFlag(FlagAutoLogin, on); }
    bool useLDAP() const { return zFlags & FlagLdap; }
    void setUseLDAP(bool on) { setFlag(FlagLdap, on); }
    QVariant modelUserList() const;
    QStringList brandSelection() const { return zBrands; }
    QString windowTitle() const;
    QString loginTitle() const;
    int brandCount() const;
    int brandCounter() const { return zBrandCounter; }

    xAccounts& accounts() { return zAccounts; }
    // The plug-ins' credentials of the last account (`user` and `password` unchanged when
    // nothing is kept under `key`).
    void apiCredentials(const QString& key, QString& user, QString& password);
    void saveApiCredentials(const QString& key, const QString& user, const QString& password, int days);

    Q_INVOKABLE void selectUser(int index);
    Q_INVOKABLE void selectBrand(int index);
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openForgot();
    Q_INVOKABLE void openRegistration();
    Q_INVOKABLE void connectDefault();
    Q_INVOKABLE void connectGoogle();
    Q_INVOKABLE void connectLDAP();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void dismiss();

signals:
    void currentChanged();
    void flagsChanged();
    void brandChanged();
    void brandSelectionChanged();
    void staticModelsChanged();
    void focusOnPass();
    void finished();
    // A login attempt ended with the error shown to the user (code 0: nothing was shown).
    void loginFailed(int code, const QString& text);

private:
    enum Flag : unsigned {
        FlagBusy = 0x1,
        FlagSavePass = 0x2,
        FlagAutoLogin = 0x4,
        FlagLdap = 0x8,
        FlagLanguage = 0x10
    };

    void setFlag(unsigned flag, bool on);
    void loadAccounts();
    void storeAccounts();
    void saveLogin();
    void storeAccount(int index);
    void selectAccount(int index);
    void updateModelUserList();
    void loadWindow();
    void refreshBrandLook();
    bool connectToServer();
    QList<ServerClusterRef> loginWithTokens(const QString& login, const QString& password);
    void reportFailure(const Vimu::Error& error);
    tcrypt::GostContext dataKey() const;

    LoginHost* zHost;
    ServerConnection* zConnection = nullptr;
    ModelDataList* zUserList = nullptr;
    QPointer<QQuickWindow> zWindow;
    xUlac zContainer;
    xAccounts zAccounts;
    QString zUser;
    QString zPass;
    QStringList zBrands;
    unsigned zFlags = 0;
    int zResult = 0;
    int zBrandCounter = 0;
    // The account whose tokens the running attempt offered, for the token-failure handler.
    int zTokenAccount = -1;
};
