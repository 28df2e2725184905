// BoundedCache: the hash under every cache of the session, with a reserved room that grows in
// steps and never evicts.
//
// The capacity is a reservation hint, not a limit: a batch writer calls grow() once before it
// inserts, which raises the room by one step (a hundredth of the first capacity) whenever the
// entries come within one step of it. Models read the hash through cheap copies; every write
// detaches shared storage first, so a copy held elsewhere keeps what it saw.
//
//     BoundedCache<int, qint64> toServer(10000);   // room for 10000, step 100
//     toServer.grow();
//     toServer.insert(1, 4711);
//
// GUI thread only.
#pragma once

#include <QHash>

template <class Key, class Value> class BoundedCache {
public:
    using Hash = QHash<Key, Value>;

    // A negative capacity makes no storage until the first insert.
    explicit BoundedCache(int capacity) : zStep(capacity / 100), zCapacity(capacity)
    {
        if (capacity >= 0)
            zHash.reserve(qMax(capacity, 1));
    }

    // The growth rule, once before a batch of inserts.
    void grow()
    {
        if (zHash.size() <= zCapacity - zStep)
            return;
        zCapacity += zStep;
        if (zCapacity > 0)
            zHash.reserve(zCapacity);
    }

    // Inserts or replaces.
    void insert(const Key& key, const Value& value) { zHash.insert(key, value); }
    bool contains(const Key& key) const { return zHash.contains(key); }
    Value value(const Key& key, const Value& fallback = Value()) const { return zHash.value(key, fallback); }
    // The stored value, or null.
    const Value* find(const Key& key) const
    {
        const auto it = zHash.constFind(key);
        return it == zHash.constEnd() ? nullptr : &it.value();
    }
    // The stored value for writing (the storage detached), or null.
    Value* findForWrite(const Key& key)
    {
        const auto it = zHash.find(key);
        return it == zHash.end() ? nullptr : &it.value();
    }
    // The stored value for writing, a default one inserted when missing.
    Value& operator[](const Key& key) { return zHash[key]; }
    Value take(const Key& key) { return zHash.take(key); }
    bool remove(const Key& key) { return zHash.remove(key); }
    // Drops the storage; capacity and step stay, and the next insert starts without a
    // reservation.
    void clear() { zHash.clear(); }

    int size() const { return static_cast<int>(zHash.size()); }
    bool isEmpty() const { return zHash.isEmpty(); }
    // Entries the storage holds room for (0 without storage).
    int reserved() const { return static_cast<int>(zHash.capacity()); }
    int capacity() const { return zCapacity; }
    int step() const { return zStep; }

    const Hash& hash() const { return zHash; }
    Hash& hashForWrite() { return zHash; }

private:
    Hash zHash;
    int zStep;
    int zCapacity;
};
