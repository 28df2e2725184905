// Storage queries: one question to the agent and its one answer (pc_query, pc_queryResult).
//
// The client creates a query (queryResolve and its sisters), keeps it in its pending table
// under the query's id and sends it from its network thread. The reply, an agent error, the
// deadline or a drop of all queries completes it: the completion event is set and the
// delegate, if any, is called once, on the completing thread.
//
//     auto q = client->queryResolve(hash, name, IDurno::Ref<IDurno::QueryDelegate>(), Vimu::Timer(3.0));
//     if (q->wait() && q->error().code() == 0 && q->resultCode() == 0)
//         open(q->path());
//
// The first failure wins: an error that the reply reader stored survives the success
// completion that follows it.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/netsend.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <vector>

namespace IDurno {

class AbstractQuery;

// Kinds of queries, as kind() and the callbacks know them.
enum QueryType : int {
    qtResolve = 0,
    qtDelFile = 1,
    qtSetUniverseQuota = 2,
    qtUniverse = 3,
    qtStatusInfo = 4,
    qtClientConf = 5
};

class QueryDelegate {
public:
    virtual ~QueryDelegate() = default;
    // At most once per query; must not block.
    virtual void queryCompleted(const Vimu::Ref<AbstractQuery>& query) = 0;
};

class AbstractQuery {
public:
    virtual ~AbstractQuery() = default;
    virtual int kind() const = 0;
    virtual Vimu::Ref<QueryDelegate> delegate() const = 0;
    // Whether the client forgets the query once it is completed; true at creation.
    virtual bool autoRemove() const = 0;
    virtual void setAutoRemove(bool on) = 0;
    virtual bool isReady() const = 0;
    // Waits for the completion until the deadline; true when completed.
    virtual bool wait() const = 0;
    virtual int id() const = 0;
    virtual double timeout() const = 0;
    virtual bool isExpired() const = 0;
    // 997 while pending, 0 after success, else the failure.
    virtual Vimu::Error error() const = 0;
    virtual bool isAnswered() const = 0;
    // The query head and body, after the record type.
    virtual void writeRequest(Vimu::NetSendBuffer& out) const = 0;
    // The reply body; true when the reply is complete.
    virtual bool readReply(Vimu::BufOut<1024>& in) = 0;
    virtual void onTimeout() = 0;
    virtual void markSent() = 0;
    virtual void complete(const Vimu::Ref<AbstractQuery>& self, const Vimu::Error& error) = 0;
};

class QueryResolve : public AbstractQuery {
public:
    virtual const tcrypt::Hash& hash() const = 0;
    // 0 found, 2 not found; 997 while no location came.
    virtual int resultCode() const = 0;
    // The location whose file name is the requested name, else the last one.
    virtual const Vimu::Path& path() const = 0;
    // Seconds since 1970.
    virtual std::int64_t fileTime() const = 0;
    virtual const std::vector<Vimu::Path>& locations() const = 0;
};

class QueryDelFile : public AbstractQuery {
public:
    virtual const tcrypt::Hash& hash() const = 0;
};

class QuerySetUniverseQuota : public AbstractQuery {
public:
    virtual int universeId() const = 0;
    virtual std::int64_t requestedQuota() const = 0;
    // The quota the agent now has.
    virtual std::int64_t quota() const = 0;
};

class QueryUniverse : public AbstractQuery {
public:
    virtual int universeId() const = 0;
    virtual const Vimu::String& site() const = 0;
    virtual std::int64_t countFiles() const = 0;
    virtual std::int64_t size() const = 0;
    virtual std::int64_t quota() const = 0;
};

class QueryStatusInfo : public AbstractQuery {
public:
    virtual Vimu::String text() const = 0;
};

class QueryClientConf : public AbstractQuery {
public:
    virtual Vimu::String text() const = 0;
};

// The life every query shares.
template <class Q> class QueryInternal : public Q {
public:
    Vimu::Ref<QueryDelegate> delegate() const override { return zDelegate; }
    bool autoRemove() const override { return zAutoRemove; }
    void setAutoRemove(bool on) override { zAutoRemove = on; }
    bool isReady() const override { return zDone.wait(Vimu::Timer(0.0)); }
    bool wait() const override;
    int id() const override { return zId; }
    double timeout() const override { return zDeadline.timer(); }
    bool isExpired() const override { return zDeadline.expired(); }
    Vimu::Error error() const override;
    bool isAnswered() const override;
    void onTimeout() override {}
    void markSent() override;
    void complete(const Vimu::Ref<AbstractQuery>& self, const Vimu::Error& error) override;

protected:
    QueryInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout);
    // The 28-byte query head: wire type, id, unid, 16 zero bytes.
    void writeHead(Vimu::NetSendBuffer& out, std::uint32_t wireType, std::uint32_t unid = 0) const;
    // A failure of the reply itself; the completion that follows keeps it.
    void setError(const Vimu::Error& error);

private:
    Vimu::Ref<QueryDelegate> zDelegate;
    Vimu::Error zError;
    bool zNotified = false;
    Vimu::Timer zDeadline;
    int zState = 0;
    Vimu::SyncSimpleEvent zDone;
    Vimu::RecuSpin zLock;
    const int zId;
    bool zAutoRemove = true;
};

class ResolveInternal : public QueryInternal<QueryResolve> {
public:
    ResolveInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, const tcrypt::Hash& hash,
                    const Vimu::String& name);
    int kind() const override { return qtResolve; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    const tcrypt::Hash& hash() const override { return zHash; }
    int resultCode() const override { return zResultCode; }
    const Vimu::Path& path() const override { return zPath; }
    std::int64_t fileTime() const override { return zFileTime; }
    const std::vector<Vimu::Path>& locations() const override { return zLocations; }

private:
    Vimu::String zName;
    tcrypt::Hash zHash;
    int zResultCode = 997;
    Vimu::Path zPath;
    std::int64_t zFileTime = 0;
    std::vector<Vimu::Path> zLocations;
};

class DelFileInternal : public QueryInternal<QueryDelFile> {
public:
    // The password is turned into the key at once and not kept.
    DelFileInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, const tcrypt::Hash& hash,
                    const Vimu::String& password);
    int kind() const override { return qtDelFile; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    const tcrypt::Hash& hash() const override { return zHash; }

private:
    tcrypt::Hash zHash;
    tcrypt::Hash zKey;
};

class SetQuotaInternal : public QueryInternal<QuerySetUniverseQuota> {
public:
    SetQuotaInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, int unid,
                     std::int64_t quota, const Vimu::String& password);
    int kind() const override { return qtSetUniverseQuota; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    int universeId() const override { return zUnid; }
    std::int64_t requestedQuota() const override { return zRequested; }
    std::int64_t quota() const override { return zQuota; }

private:
    int zUnid;
    std::int64_t zRequested;
    std::int64_t zQuota = 0;
    tcrypt::Hash zKey;
};

class QueryUniverseInternal : public QueryInternal<QueryUniverse> {
public:
    QueryUniverseInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, int unid,
                          const Vimu::String& site, const Vimu::String& certificate);
    int kind() const override { return qtUniverse; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    int universeId() const override { return zUnid; }
    const Vimu::String& site() const override { return zSite; }
    std::int64_t countFiles() const override { return zCount; }
    std::int64_t size() const override { return zSize; }
    std::int64_t quota() const override { return zQuota; }

private:
    int zUnid;
    Vimu::String zSite;
    Vimu::String zCertificate;
    std::int64_t zCount = 0;
    std::int64_t zSize = 0;
    std::int64_t zQuota = 0;
};

class StatusInfoInternal : public QueryInternal<QueryStatusInfo> {
public:
    StatusInfoInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, int network);
    int kind() const override { return qtStatusInfo; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    Vimu::String text() const override { return zText; }

private:
    bool zNetwork;
    Vimu::String zText;
};

class QueryClientConfInternal : public QueryInternal<QueryClientConf> {
public:
    QueryClientConfInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout);
    int kind() const override { return qtClientConf; }
    void writeRequest(Vimu::NetSendBuffer& out) const override;
    bool readReply(Vimu::BufOut<1024>& in) override;
    Vimu::String text() const override { return zText; }

private:
    Vimu::String zText;
};

// The key that a delete or a quota change proves the password with, as the agent's catalog
// checks it: the content digest of the password's UTF-8 bytes.
tcrypt::Hash passwordKey(const Vimu::String& password);

} // namespace IDurno
