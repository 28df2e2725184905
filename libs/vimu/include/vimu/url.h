// Vimu::Url: a URL split into its parts, and the per-user handler of a URL scheme.
//
// A Url keeps the text it was parsed from and the parts found in it: scheme, user,
// password, host (with its port, when one is written), resource (the path without its
// first "/") and the query arguments, whose names match without regard to case. Nothing is
// decoded: callers that need decoded text run urlDecode on the whole text first.
//
//     Vimu::Url url(Vimu::String("http://ann@example:8080/a/b?x=1&Y=2"));
//     url.host();                        // "example:8080"
//     url.arg("y");                      // "2"
//     url.connectAddress();              // "example:8080"; "example:80" without a port
//
// The text is never composed back from the parts: after a setter, asStr fails.
//
// The scheme handler: urlRegisterProtoCmd makes the running program the handler of a
// scheme for the current user (a desktop entry under $XDG_DATA_HOME/applications, made the
// default handler through xdg-mime where that tool is installed); urlCheckProtoCmd tells
// whether the registered handler is the running program.
#pragma once

#include <vimu/global.h>
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include <map>

namespace Vimu {

class VIMU_EXPORT Url {
public:
    // Query arguments, one entry per name; the first occurrence of a name wins.
    using Args = std::map<String, String, CaselessCmpPredicate>;

    // Null parts, no arguments, no source text.
    Url();
    // Parses the text. A query piece without "=" throws Error 400 "Bad arguments format: ".
    explicit Url(const String& text);
    Url(const Url& other);
    Url(Url&& other) noexcept;
    Url& operator=(const Url& other);
    Url& operator=(Url&& other) noexcept;
    ~Url();

    // The scheme: the text before "://"; null when there is none.
    const String& protocol() const noexcept { return zProtocol; }
    // Null when the text has no "@".
    const String& user() const noexcept { return zUser; }
    // Null when the user part has no ":".
    const String& password() const noexcept { return zPassword; }
    // Host name or address as written, with ":port" when a port is written; may be empty.
    const String& host() const noexcept { return zHost; }
    // The path after its first "/"; "/" when there is no path or it is empty.
    const String& resource() const noexcept { return zResource; }
    const Args& args() const noexcept { return zArgs; }

    // Each setter replaces its part and drops the source text.
    Url& setProtocl(const String& protocol);
    Url& setUser(const String& user);
    Url& setPassword(const String& password);
    Url& setHost(const String& host);
    Url& setResource(const String& resource);

    // The argument's value, the name matched without regard to case; an absent name throws
    // Error 6007 "Specified key has not found: " + name.
    String arg(const String& name) const;
    // The argument's value, or `fallback` when there is none.
    String arg(const String& name, const String& fallback) const;

    // The text this value was parsed from, unchanged. A default value, one changed by a
    // setter or one parsed from an empty text throws errObjectIsClosed.
    const String& asStr() const;

    // "host:port" to connect to: the host as written when it has a port, else the host
    // with the default port of "http" (80) or "https" (443). Throws errInvalidArgument
    // for another scheme, for no scheme, and for a host with more than one ":".
    String connectAddress() const;

    // "+" becomes a space and "%XX" the byte XX; the bytes are read as UTF-8 up to the
    // first zero byte. A "%" without two more bytes throws errFormatError "Bad URL encode
    // format"; digits that are no hexadecimal number throw 6008 as well.
    static String urlDecode(const String& text);

private:
    String zProtocol;
    String zUser;
    String zPassword;
    String zHost;
    String zResource;
    Args zArgs;
    String zSourceText;
};

// Makes the running program the current user's handler of URLs of `scheme`. The scheme
// must be a URL scheme name (a letter, then letters, digits, "+", "-" or "."); anything
// else throws errInvalidArgument. A failure to write the handler throws the system error.
VIMU_EXPORT void urlRegisterProtoCmd(const String& scheme);
// True when the handler registered for `scheme` is the running program as
// urlRegisterProtoCmd would register it now. Never throws: every failure counts as false.
VIMU_EXPORT bool urlCheckProtoCmd(const String& scheme);
// Where a platform hands opened URLs to a running program through a callback, this would
// install it; here URLs arrive on the command line, so it does nothing and keeps nothing.
VIMU_EXPORT void urlRegisterMacHandler(void (*handler)(const String& url));

} // namespace Vimu
