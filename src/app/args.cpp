#include "args.h"

#include <initializer_list>

using Vimu::String;

Args::Args(const String& header)
    : Vimu::CmdArgs(header, 18, 36),
      keep(*this, nullptr, "--keep", String("Allow run multiple Pellora instances"), false),
      suicide(*this, nullptr, "--suicide", String("Suicide all Pellora instances"), false),
      killBrother(*this, nullptr, "--killbrother", String("Suicide other active Pellora instances"), false),
      url(*this, nullptr, nullptr, String("Run Pellora instances with url"), String()),
      regProto(*this, nullptr, "--regproto", String("Register url protocol \"pellora\""), false),
      admin(*this, nullptr, "--admin", String("Open Administrator window"), false),
      userConf(*this, nullptr, "--userconf", String("Override local user config directory"), String())
{
    // A switch given twice is refused where its value is read, with 6005 "Value has multiple
    // values" and its name, not while the line is parsed.
    for (Arg* entry : std::initializer_list<Arg*>{&keep, &suicide, &killBrother, &regProto, &admin, &userConf})
        entry->setMultiValued(true);
}

Args::~Args() = default;
