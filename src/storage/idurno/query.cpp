#include "idurno/query.h"

#include "transfer/clientrecords.h"

#include <atomic>
#include <cstring>

namespace IDurno {

using Vimu::Error;
using Vimu::String;

namespace {

std::atomic<int> lastQueryId{0};

void putZeros(Vimu::NetSendBuffer& out, int count)
{
    static const char zeros[32] = {};
    out.zPutData(zeros, count);
}

} // namespace

tcrypt::Hash passwordKey(const String& password)
{
    const std::uint64_t bytes = password.isNull() ? 0 : static_cast<std::uint64_t>(password.size().bytes());
    return tcrypt::Hash::calc(password.constData(), bytes);
}

// ---- QueryInternal ----

template <class Q>
QueryInternal<Q>::QueryInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout)
    : zDelegate(delegate),
      zError(Error::codePending, "operation in progress"),
      zDeadline(timeout.isInfinity() ? Vimu::Timer() : Vimu::Timer(timeout.timer())),
      zId(++lastQueryId)
{
}

template <class Q> bool QueryInternal<Q>::wait() const
{
    if (zDeadline.isInfinity())
        return zDone.wait(Vimu::Timer());
    return zDone.wait(Vimu::Timer(zDeadline.restSec()));
}

template <class Q> Error QueryInternal<Q>::error() const
{
    Vimu::RecuLocker hold(zLock);
    return zError;
}

template <class Q> bool QueryInternal<Q>::isAnswered() const
{
    Vimu::RecuLocker hold(zLock);
    return zState == 2;
}

template <class Q> void QueryInternal<Q>::markSent()
{
    Vimu::RecuLocker hold(zLock);
    if (zState == 0)
        zState = 1;
}

template <class Q> void QueryInternal<Q>::setError(const Error& error)
{
    Vimu::RecuLocker hold(zLock);
    zError = error;
}

template <class Q> void QueryInternal<Q>::complete(const Vimu::Ref<AbstractQuery>& self, const Error& error)
{
    bool notify = false;
    {
        Vimu::RecuLocker hold(zLock);
        // The outcome is kept once the query is completed: a link that breaks after the
        // answer came does not turn that answer into a failure.
        if (zState != 2 && (zError.code() == Error::codePending || zError.code() == 0))
            zError = error;
        zState = 2;
        notify = !zNotified;
        zNotified = true;
    }
    zDone.set();
    if (notify && ~zDelegate)
        zDelegate->queryCompleted(self);
}

template <class Q> void QueryInternal<Q>::writeHead(Vimu::NetSendBuffer& out, std::uint32_t wireType,
                                                    std::uint32_t unid) const
{
    out << wireType << static_cast<std::uint32_t>(zId) << unid;
    putZeros(out, 16);
}

template class QueryInternal<QueryResolve>;
template class QueryInternal<QueryDelFile>;
template class QueryInternal<QuerySetUniverseQuota>;
template class QueryInternal<QueryUniverse>;
template class QueryInternal<QueryStatusInfo>;
template class QueryInternal<QueryClientConf>;

// ---- ResolveInternal ----

ResolveInternal::ResolveInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout,
                                 const tcrypt::Hash& hash, const String& name)
    : QueryInternal<QueryResolve>(delegate, timeout), zName(name), zHash(hash)
{
}

void ResolveInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_resolve);
    // Bit 0: every location of the file.
    out << std::uint32_t(1);
    putZeros(out, 12);
    out.zPutData(zHash.words, 32);
}

bool ResolveInternal::readReply(Vimu::BufOut<1024>& in)
{
    in.zGetData(16);
    std::int32_t code = 0;
    std::int64_t time = 0;
    in >> code >> time;
    const String text = in.str();
    // The agent joins locations with ";" (one in front when there are several), whatever
    // the platform separates path lists with.
    std::vector<Vimu::Path> found;
    for (const String& part : text.split(Vimu::Char(';'), String::SkipEmptyParts))
        found.emplace_back(part);
    if (found.empty())
        return true;
    bool matched = false;
    for (const Vimu::Path& location : found) {
        if (location.fileName(true) == zName) {
            zPath = location;
            matched = true;
        }
    }
    if (!matched)
        zPath = found.back();
    zLocations = std::move(found);
    zResultCode = code;
    zFileTime = time;
    return true;
}

// ---- DelFileInternal ----

DelFileInternal::DelFileInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout,
                                 const tcrypt::Hash& hash, const String& password)
    : QueryInternal<QueryDelFile>(delegate, timeout), zHash(hash), zKey(passwordKey(password))
{
}

void DelFileInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_delete);
    std::uint32_t group[8];
    std::memcpy(group, zHash.words, sizeof group);
    const std::uint32_t check = tcrypt::Crc32::calc(group, sizeof group);
    const tcrypt::GostContext cipher(zKey);
    cipher.encrypt(&group, 1);
    out.zPutData(group, sizeof group);
    out << check;
    putZeros(out, 12);
}

bool DelFileInternal::readReply(Vimu::BufOut<1024>& in)
{
    in.zGetData(8);
    return true;
}

// ---- SetQuotaInternal ----

SetQuotaInternal::SetQuotaInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout, int unid,
                                   std::int64_t quota, const String& password)
    : QueryInternal<QuerySetUniverseQuota>(delegate, timeout),
      zUnid(unid),
      zRequested(quota),
      zKey(passwordKey(password))
{
}

void SetQuotaInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_setLimit);
    out.zPutData(zKey.words, 32);
    out << static_cast<std::uint32_t>(zUnid) << zRequested;
    putZeros(out, 12);
}

bool SetQuotaInternal::readReply(Vimu::BufOut<1024>& in)
{
    std::int32_t unid = 0;
    std::int64_t quota = 0;
    in >> unid >> quota;
    in.zGetData(8);
    if (unid == zUnid)
        zQuota = quota;
    else
        setError(Error(Error::codeInvalidArgument, "Invalid UNID returned"));
    return true;
}

// ---- QueryUniverseInternal ----

QueryUniverseInternal::QueryUniverseInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout,
                                             int unid, const String& site, const String& certificate)
    : QueryInternal<QueryUniverse>(delegate, timeout), zUnid(unid), zSite(site), zCertificate(certificate)
{
}

void QueryUniverseInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_universeSize, static_cast<std::uint32_t>(zUnid));
    // Bit 0: the certificate follows the site.
    out << std::uint64_t(1);
    out.putString(zSite, false);
    out.putString(zCertificate, false);
}

bool QueryUniverseInternal::readReply(Vimu::BufOut<1024>& in)
{
    in >> zCount >> zSize >> zQuota;
    in.zGetData(32);
    return true;
}

// ---- StatusInfoInternal ----

StatusInfoInternal::StatusInfoInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout,
                                       int network)
    : QueryInternal<QueryStatusInfo>(delegate, timeout), zNetwork(network != 0)
{
}

void StatusInfoInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_stat);
    out << static_cast<std::uint64_t>(zNetwork ? 1 : 0);
}

bool StatusInfoInternal::readReply(Vimu::BufOut<1024>& in)
{
    in.zGetData(8);
    zText = in.str();
    return true;
}

// ---- QueryClientConfInternal ----

QueryClientConfInternal::QueryClientConfInternal(const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout)
    : QueryInternal<QueryClientConf>(delegate, timeout)
{
}

void QueryClientConfInternal::writeRequest(Vimu::NetSendBuffer& out) const
{
    writeHead(out, Durnavel::qk_clientConf);
    out << std::uint64_t(0);
}

bool QueryClientConfInternal::readReply(Vimu::BufOut<1024>& in)
{
    in.zGetData(8);
    zText = in.str();
    return true;
}

} // namespace IDurno
