// Storage keys: an upload may name its universe by a key instead of the universe id, and
// the storage server maps keys to universe ids through the key-store file beside the
// agent. The map is reloaded whenever the file's modification time changes.
//
// The file is UTF-8 text, one entry a line; "#" starts a comment; words are separated by
// white space ("double quotes" keep a word whole); a line of five or more words maps its
// third word (the key) to its fourth (the universe id), the others are descriptions:
//
//     # site   project   key    unid   description
//     studio   "Big One" 17     1001   "main storage"
//
// A key or a universe id given twice makes the whole file invalid: the previous map stays.
//
//     Durnavel::KeyStore keys(conf.tcpServer);
//     keys.reloadIfChanged();                        // the agent's loop, about once a second
//     std::int32_t unid = keys.resolveUnid(-17, true);   // 1001
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Durnavel {

class xAcceptor;

class KeyStore {
public:
    explicit KeyStore(const xAcceptor& conf);

    // An absolute name as it is, any other in the folder of the running executable; never
    // the working folder. An empty path when no such file exists.
    static Vimu::Path findFile(const Vimu::String& name);
    // Reads the file and replaces the map; a failure is logged and the map stays.
    void load();
    // Loads when the file's modification time changed since the last look; a missing or
    // unreadable file changes nothing and says nothing.
    void reloadIfChanged();
    // A negative unid is a storage key: its universe id, or error 5 "StorageKey unknown".
    // A universe id given as it is passes unless the configuration requires keys for that
    // kind of upload (error 5 "StorageKey is required but not provided").
    std::int32_t resolveUnid(std::int32_t unid, bool isHttp) const;
    // The keys in force; 0 before the first load.
    std::size_t size() const;

private:
    using KeyMap = std::map<std::int32_t, std::int32_t>;

    std::shared_ptr<const KeyMap> zMap() const;

    const xAcceptor& zConf;
    mutable std::mutex zLock;
    std::shared_ptr<const KeyMap> zKeys;
    std::int64_t zFileTime = 0;
};

} // namespace Durnavel
