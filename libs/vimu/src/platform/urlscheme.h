// The per-user handler of a URL scheme as the desktop sees it: a desktop entry
// "<scheme>-url-handler.desktop" under $XDG_DATA_HOME/applications (default
// ~/.local/share/applications) that runs the program with the URL, declared for the MIME
// type "x-scheme-handler/<scheme>" and made that type's default through `xdg-mime` when the
// tool is installed (found on PATH; without it the entry alone is written).
//
// Both functions throw Vimu::Error: errInvalidArgument for a text that is no scheme name,
// the system error (with the file's path) for a file that cannot be written, code 6000 when
// xdg-mime fails or does not finish within 30 seconds.
#pragma once

#include <string>

namespace Vimu::Platform {

// Writes (replacing) the desktop entry for `program`, then makes it the scheme's default.
void registerUrlScheme(const std::string& scheme, const std::string& program);

// True when the scheme's entry runs `program` exactly as registerUrlScheme writes it now,
// and, where xdg-mime is installed, the entry is the scheme's default handler.
bool isUrlSchemeRegistered(const std::string& scheme, const std::string& program);

} // namespace Vimu::Platform
