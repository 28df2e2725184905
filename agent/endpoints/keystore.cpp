#include "endpoints/keystore.h"

#include "config/durnaconfig.h"

#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/itstringwords.h>
#include <vimu/log.h>

#include <set>
#include <vector>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

KeyStore::KeyStore(const xAcceptor& conf) : zConf(conf) {}

Path KeyStore::findFile(const String& name)
{
    if (name.isEmpty())
        return Path();
    const Path given(name);
    // The working folder is whatever the host was started in: never a place to trust.
    const Path file = (*given).startsWith(String("/")) ? given : Path::myselfExePath().parentDir() / name;
    return file.isFile() ? file : Path();
}

std::shared_ptr<const KeyStore::KeyMap> KeyStore::zMap() const
{
    const std::lock_guard<std::mutex> hold(zLock);
    return zKeys;
}

std::size_t KeyStore::size() const
{
    const auto keys = zMap();
    return keys ? keys->size() : 0;
}

void KeyStore::load()
{
    const Path file = findFile(zConf.secureKeyStore.xGet());
    if (!file)
        return;
    try {
        Vimu::File in(file, Vimu::File::omRead);
        const auto bytes = in.readAll();
        const String text = String::fromUtf8(bytes.constData(), bytes.length());
        auto keys = std::make_shared<KeyMap>();
        std::set<std::int32_t> unids;
        for (const String& rawLine : text.split(Vimu::Char('\n'))) {
            const std::list<String> uncommented = rawLine.split(Vimu::Char('#'));
            const String line = uncommented.empty() ? String("") : uncommented.front();
            const std::list<String> words =
                Vimu::ItStringWords::splitToWords(line, "\"", Vimu::ItStringWords::SkipEmpty);
            if (words.size() < 5)
                continue;
            const std::vector<String> w(words.begin(), words.end());
            bool keyOk = false;
            bool unidOk = false;
            const std::int32_t key = w[2].trimmed().asInt(&keyOk);
            const std::int32_t unid = w[3].trimmed().asInt(&unidOk);
            if (!keyOk || !unidOk)
                continue;
            if (keys->count(key))
                throw Error(Error::codeInvalidArgument, String("duplicate KEY: ") << String::number(key));
            if (!unids.insert(unid).second)
                throw Error(Error::codeInvalidArgument, String("duplicate UNID: ") << String::number(unid));
            keys->emplace(key, unid);
        }
        const std::size_t count = keys->size();
        {
            const std::lock_guard<std::mutex> hold(zLock);
            zKeys = std::move(keys);
        }
        Vimu::printInfo(*file, String("Stats file loaded. In use %1 StorageID(s)").a(static_cast<long long>(count)));
    } catch (const Error& e) {
        Vimu::printWarning(*file, e.formatMsg());
    }
}

void KeyStore::reloadIfChanged()
{
    try {
        const Path file = findFile(zConf.secureKeyStore.xGet());
        if (!file)
            return;
        const std::int64_t time = static_cast<std::int64_t>(file.getTimeWrite());
        if (time == zFileTime)
            return;
        zFileTime = time;
        load();
    } catch (const Error&) {
        // A file that vanished or cannot be read now keeps the map in force.
    }
}

std::int32_t KeyStore::resolveUnid(std::int32_t unid, bool isHttp) const
{
    if (unid < 0) {
        const auto keys = zMap();
        const auto it = keys ? keys->find(-unid) : KeyMap::const_iterator();
        if (!keys || it == keys->end())
            throw Error(Error::codeAccessDenied, "StorageKey unknown");
        return it->second;
    }
    if (isHttp ? zConf.secureKeyRequireHttp.xGet() : zConf.secureKeyRequireNative.xGet())
        throw Error(Error::codeAccessDenied, "StorageKey is required but not provided");
    return unid;
}

} // namespace Durnavel
