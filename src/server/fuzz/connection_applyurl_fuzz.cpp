// Program URLs, which any web page can open, into the connection before the login: a URL
// without "db_host" changes nothing, a server not in the profiles is added only when the
// user says yes, at most one profile is added, and the password of a URL never reaches
// the login window. A first byte "Y" answers the question yes.

#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/vimu.h>

#include <QUrl>
#include <QUrlQuery>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class Hooks : public ConnectionHooks {
public:
    MainConf::Root& mainConf() override { return *root; }
    int messageBox(BoxKind, const QString&, const QString&, int, int defaultButton) override
    {
        ++questions;
        return yes ? Yes : defaultButton;
    }
    MainConf::Root* root = nullptr;
    bool yes = false;
    int questions = 0;
};

class Window : public LoginWindowLink {
public:
    void setConnection(ServerConnection*) override {}
    bool autoLogin() override { return false; }
    int exec() override { return 0; }
    void resetTestStates() override {}
    bool setCurrentUser(const QString& u, const QString& p) override
    {
        check(p.isEmpty());
        const bool changed = u != user;
        user = u;
        return changed;
    }
    QString user;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (Vimu::init(true), true);
    (void)started;
    const bool yes = size > 0 && data[0] == 'Y';
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data) + (yes ? 1 : 0),
                                          static_cast<qsizetype>(size - (yes ? 1 : 0)));

    MainConf::Root root;
    root.currentAccount().db.address.xSet(Vimu::String("active.test:45432"));
    root.conf.xAppend().name.xSet(Vimu::String("Known"));
    root.conf[0].db.address.xSet(Vimu::String("known.test:45432"));
    Hooks hooks;
    hooks.root = &root;
    hooks.yes = yes;
    Window window;
    // No backend: a program URL is applied before any login.
    ServerConnection connection(-1);
    connection.setHooks(&hooks);
    connection.attachLoginWindow(&window);

    const bool changed = connection.applyUrl(url);
    const int profiles = root.conf.xSize();
    check(profiles == 1 || profiles == 2);
    if (profiles == 2)
        check(yes && hooks.questions == 1 && changed && root.activeConf.xGet() == root.conf[1].name.xGet());
    if (!changed)
        check(profiles == 1 && root.activeConf.xGet().isEmpty());
    if (!url.contains(QLatin1String("db_host")))
        check(!changed && hooks.questions == 0 && window.user.isEmpty());
    return 0;
}
