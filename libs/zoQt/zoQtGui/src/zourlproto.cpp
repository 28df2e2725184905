// URL protocol registration.
#include "zourlproto.h"

#include "zoclock.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/process.h>
#include <vimu/url.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace URLProto {

xmlProtoRegister::xmlProtoRegister(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), protocolName(this, "protocolName", Vimu::String()),
      registryTryCount(this, "registryTryCount", 0), registryTryDate(this, "registryTryDate", Vimu::TimeStamp::fromTime_t(0))
{
}

xmlProtoRegister::~xmlProtoRegister() = default;

xmlProtoRegister& xmlProtoRegister::operator=(const xmlProtoRegister& other)
{
    xmlStruct::operator=(other);
    protocolName = other.protocolName;
    registryTryCount = other.registryTryCount;
    registryTryDate = other.registryTryDate;
    return *this;
}

Root::Root()
    : xmlDoubleRoot(Vimu::String("url"), false, Vimu::String(), Vimu::String()),
      protocols(this, "ProtocolList/UrlProtocol", false)
{
}

Root::~Root() = default;

} // namespace URLProto

namespace {

void logRegistered()
{
    Vimu::printInfo(Vimu::String("Protocol registration has been successful"));
}

QDate localDateOf(const Vimu::TimeStamp& stamp)
{
    const Vimu::DateTime local = stamp.local();
    return QDate(local.year(), static_cast<int>(local.month()), local.day());
}

} // namespace

void registerUrlProtocol(bool force, const Vimu::String& name)
{
    if (!force) {
        tryRegisterUrlProtocol(true, name);
        return;
    }
    try {
        Vimu::urlRegisterProtoCmd(name);
        logRegistered();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("Register url protocol"));
    }
    throw Vimu::Error(Vimu::Error::codeNoError, "Register url protocol \"pellora\"");
}

bool tryRegisterUrlProtocol(bool limitTries, const Vimu::String& name)
{
    try {
        Vimu::urlRegisterProtoCmd(name);
        logRegistered();
        return true;
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("Register url protocol"));
    }
    URLProto::Root root;
    root.xLoad();
    if (limitTries && !registrationDue(root, name))
        return false;
    // The desktop entry is the user's own: there are no rights to ask for, so the user is
    // told through the log only.
    Vimu::printWarning(Vimu::String("Links of the scheme \"") + name
                       + Vimu::String("\" will not open the program until the registration succeeds"));
    return false;
}

bool registrationDue(URLProto::Root& root, const Vimu::String& name)
{
    int index = -1;
    if (name == Vimu::String("pellora"))
        index = 0;
    else if (name == Vimu::String("lunvex"))
        index = 1;
    if (index < 0)
        return false;
    while (root.protocols.xSize() <= index)
        root.protocols.xInsert(root.protocols.xSize());
    URLProto::xmlProtoRegister& entry = root.protocols[index];

    int count = entry.registryTryCount.xGet();
    const QDate last = localDateOf(entry.registryTryDate.xGet());
    const QDate today = ZoClock::today();
    if (count >= 4) {
        if (today.toJulianDay() - last.toJulianDay() <= 7)
            return false;
        count = 0;
    } else if (last >= today && count >= 2) {
        return false;
    }
    entry.protocolName.xSet(name);
    entry.registryTryCount.xSet(count + 1);
    entry.registryTryDate.xSet(
        Vimu::TimeStamp::fromDoubleTime_t(static_cast<double>(ZoClock::now().toMSecsSinceEpoch()) * 0.001));
    root.xStore();
    return true;
}

void runRegprotoScript(const Vimu::String& argument)
{
    // Only the installation's own script: nothing on a search path or named by the
    // environment is run.
    const QString script = appEtcFolder() + QStringLiteral("regproto.linux.sh");
    if (!QFileInfo(script).isFile())
        throw Vimu::Error(Vimu::Error::codeDefault,
                          toVimuString(QCoreApplication::translate("QObject", "Register protocol script file not found!")));
    const Vimu::Process::Args args = {Vimu::String("/bin/sh"), toVimuString(script),
                                      toVimuString(QCoreApplication::applicationFilePath()), argument};
    Vimu::String line;
    for (const Vimu::String& arg : args)
        line << (line.isEmpty() ? "" : " ") << "\"" << arg << "\"";
    Vimu::printInfo(Vimu::String("Program start: ") + line);
    const Vimu::Error spawned = Vimu::Process::spawnDetached(args);
    if (spawned.code() != 0)
        throw spawned;
}
