#include "transfer/taskrequest.h"

#include <vimu/error.h>

#include <list>
#include <string>

namespace Durnavel {

using Vimu::Char;
using Vimu::Error;
using Vimu::String;

LocalSites::LocalSites(const String& text)
{
    if (text.isEmpty())
        return;
    for (const String& part : text.split(Char(';')))
        if (!part.isEmpty())
            zNames.push_back(part);
}

bool LocalSites::contains(const String& name, const String& address) const
{
    for (const String& own : zNames)
        if ((!name.isEmpty() && own == name) || (!address.isEmpty() && own == address))
            return true;
    return false;
}

namespace {

String textOf(const std::string& bytes, std::size_t from, std::size_t length)
{
    if (length == 0)
        return String("");
    return String::fromUtf8(bytes.data() + from, static_cast<int>(length));
}

// The text before the first `c` and after it; false, and nothing set, without one. The
// separators are 7-bit, so a cut never falls inside a character.
bool cutAt(const String& text, char c, String& before, String& after)
{
    const std::string bytes = text.isEmpty() ? std::string() : std::string(text.utf8(), static_cast<std::size_t>(text.size().bytes()));
    const std::size_t at = bytes.find(c);
    if (at == std::string::npos)
        return false;
    before = textOf(bytes, 0, at);
    after = textOf(bytes, at + 1, bytes.size() - at - 1);
    return true;
}

} // namespace

std::vector<SiteEntry> splitSiteList(const String& list)
{
    std::vector<SiteEntry> entries;
    const std::list<String> parts = list.isEmpty() ? std::list<String>{String("")} : list.split(Char(';'));
    for (const String& entry : parts) {
        SiteEntry site;
        String rest;
        if (!cutAt(entry, '?', site.address, rest)) {
            entries.emplace_back(entry, entry, String(), 0);
            continue;
        }
        bool first = true;
        for (const String& item : rest.isEmpty() ? std::list<String>{String("")} : rest.split(Char('&'))) {
            if (first) {
                site.name = item;
                first = false;
                continue;
            }
            String key;
            String value;
            if (!cutAt(item, '=', key, value))
                continue;
            if (key == String("cert"))
                site.cert = value;
            else if (key == String("skey")) {
                try {
                    site.skey = value.asInt(nullptr, 10);
                } catch (const Error& e) {
                    // The conversion's own text quotes the value, and a site key is a secret
                    // that error texts carry into logs.
                    throw Error(e.code(), "Site key is not a number");
                }
            }
        }
        entries.push_back(site);
    }
    return entries;
}

TaskRequest parseTaskRequest(Vimu::BufOut<128>& in, int maxSites, const LocalSites& local)
{
    TaskRequest request;
    request.hash = tcrypt::Hash::fromBin(in.zGetData(32));
    std::uint32_t flags = 0;
    in >> request.errorLimit >> flags;
    in.zGetData(32);
    request.persistent = (flags & trPersistent) != 0;
    request.toTop = (flags & trToTop) != 0;
    request.user = in.str();
    request.url = in.str();
    const String list = in.str();
    if (list.isEmpty())
        throw Error(Error::codeInvalidArgument, "Site list Is empty") << request.url;
    std::vector<SiteEntry> entries = splitSiteList(list);
    if (static_cast<long long>(entries.size()) > maxSites)
        throw Error(Error::codeInvalidArgument, String("Site list is very long - %1").a(static_cast<int>(entries.size())));
    if (!request.persistent)
        request.errorLimit = 1;
    for (SiteEntry& entry : entries) {
        if (local.contains(entry.name, entry.address))
            continue;
        // One address, one site: a repeated one only adds its name.
        bool merged = false;
        for (SiteEntry& site : request.sites) {
            if (site.address == entry.address) {
                site.name << ", " << entry.name;
                merged = true;
                break;
            }
        }
        if (!merged)
            request.sites.push_back(std::move(entry));
    }
    return request;
}

void putTaskRequest(Vimu::BufIn<128>& out, const tcrypt::Hash& hash, std::int32_t errorLimit, std::uint32_t flags,
                    const String& user, const String& url, const String& sites)
{
    static const char zeros[32] = {};
    out.zPutData(hash.words, 32);
    out << errorLimit << flags;
    out.zPutData(zeros, 32);
    out << user << url << sites;
}

} // namespace Durnavel
