// The program as the handler of its URL scheme "pellora", so that links in mail and web pages
// open it.
//
// Registration is the base library's per-user desktop entry, made the scheme's default
// through xdg-mime (Vimu::urlRegisterProtoCmd); it needs no rights, so a failure is only
// logged. The record "url" ("url.personal.conf") remembers how often a failed registration was
// brought to the user's attention, and registrationDue keeps that to at most twice a day and
// four times in a row, then not again for 8 days.
//
//     registerUrlProtocol(args.regproto, "pellora");   // at every start; --regproto ends the run
//
// GUI thread.
#pragma once

#include <vimu/string.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

namespace URLProto {

// One scheme's tries: entry 0 "pellora", entry 1 "lunvex".
struct xmlProtoRegister : Vimu::xmlStruct {
    xmlProtoRegister(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~xmlProtoRegister() override;
    xmlProtoRegister& operator=(const xmlProtoRegister& other);

    Vimu::xmlString protocolName;       // "protocolName"
    Vimu::xmlInt registryTryCount;      // "registryTryCount"
    Vimu::xmlTimeStamp registryTryDate; // "registryTryDate"
};

struct Root : Vimu::xmlDoubleRoot {
    Root();
    ~Root() override;

    Vimu::xmlArray<xmlProtoRegister> protocols; // "ProtocolList/UrlProtocol"
};

} // namespace URLProto

// Without `force`: tryRegisterUrlProtocol(true, name). With it (the --regproto start):
// registers, logs the outcome, and always throws code 0 so that the run ends quietly.
void registerUrlProtocol(bool force, const Vimu::String& name);
// Registers; a failure is logged, and when `limitTries` the try is recorded (registrationDue).
// True on success. Load errors of the record reach the caller.
bool tryRegisterUrlProtocol(bool limitTries, const Vimu::String& name);
// Whether the user may be told again; records the try and stores the record when so. False
// for a scheme other than "pellora" and "lunvex" (nothing recorded). Reads ZoClock.
bool registrationDue(URLProto::Root& root, const Vimu::String& name);
// Runs "regproto.linux.sh" of the installation's "etc" folder with the program's path and the
// argument (the scheme); throws code 1 when the script is not there, and a spawn failure.
void runRegprotoScript(const Vimu::String& argument);
