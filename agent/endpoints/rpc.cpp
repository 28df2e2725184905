#include "endpoints/rpc.h"

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "mosaic/iodispatcher.h"
#include "mosaic/mosaic.h"
#include "endpoints/archivist.h"
#include "transfer/hub.h"
#include "transfer/iotable.h"
#include "transfer/records.h"
#include "transfer/storagepath.h"
#include "transfer/sitestatistics.h"
#include "transfer/xman.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/table.h>
#include <vimu/xmlrpcmsg.h>

#include <cmath>
#include <functional>
#include <map>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;
using Vimu::Table;
using Vimu::TableRef;
using Vimu::Variant;
using Vimu::XmlRpc::RequestParser;
using Vimu::XmlRpc::ResponseParser;
using Vimu::XmlRpc::TemplateParam;

bool isLoopbackHost(const String& hostLine)
{
    std::string host(hostLine.utf8(), static_cast<std::size_t>(hostLine.size().bytes() > 0 ? hostLine.size().bytes() : 0));
    if (!host.empty() && host[0] == '[') {
        const std::size_t end = host.find(']');
        return end != std::string::npos && host.substr(1, end - 1) == "::1";
    }
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.resize(colon);
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost" || host.ends_with(".localhost"))
        return true;
    if (!host.starts_with("127."))
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

namespace {

String param(const RequestParser& call, int number) { return TemplateParam<String>(&call, number); }
long long paramInt(const RequestParser& call, int number) { return TemplateParam<long long>(&call, number); }
bool paramBool(const RequestParser& call, int number) { return TemplateParam<bool>(&call, number); }
double paramDouble(const RequestParser& call, int number) { return TemplateParam<double>(&call, number); }

tcrypt::Hash hashParam(const RequestParser& call, int number) { return tcrypt::Hash(param(call, number), Vimu::Base64Alt); }

String reply(const TableRef& table, const char* columns)
{
    std::vector<String> names;
    for (const String& name : String(columns).split(Vimu::Char(','), String::SkipEmptyParts))
        names.push_back(name.trimmed());
    return ResponseParser::replyTable(table, names);
}

String emptyReply() { return ResponseParser::replyTable(Table()); }

TableRef oneValue(const char* column, const Variant& value)
{
    TableRef table(new Table(column));
    table->push_back(Table::RowRef(new Table::Row{value}));
    return table;
}

// A location: "<root>:<path>", or the AID of an asset in text.
RPath location(Mosaic& mosaic, const String& text)
{
    if (text.contains(Vimu::Char(':')))
        return RPath::parse(text);
    RPath path;
    tcrypt::Hash found;
    const tcrypt::Hash aid(text, Vimu::Base64Alt);
    if (!mosaic.rpcAidLocation(aid, path, found))
        throw Error(Error::codeFileNotFound, "AID has not found") << text;
    return path;
}

// A tag message for a location: by root and path, or by AID through the root that holds it.
void tagMessage(Mosaic& mosaic, const String& text, const std::function<Vimu::ObjectQueue::MsgRef(const RPath&)>& make)
{
    const RPath path = location(mosaic, text);
    mosaic.treeSend(path.root, make(path));
}

} // namespace

Rpc::Rpc(Acceptor& acceptor, const Vimu::NetParams::Connection& params)
    : Vimu::XmlRpc::ServerConnection(params), zAcceptor(acceptor)
{
}

void Rpc::onSessionError(Spot, const Error& error)
{
    Vimu::printDebug(0, peerName(), String("(!) XML-RPC error id: ") << String::number(connID()) << " "
                                                                      << error.formatMsg());
    suicide();
}

void Rpc::onPlugged()
{
    Vimu::printDebug(4, peerName(), String("(+) XML-RPC plugged, id: ") << String::number(connID()));
}

void Rpc::onUnplugged(bool)
{
    Vimu::printDebug(4, peerName(), String("(-) XML-RPC unplugged, id: ") << String::number(connID()));
}

void Rpc::doPOST(Vimu::HttpHeaderRequest& request)
{
    // A page in a browser on this machine reaches the loopback gate only under a name of
    // its own choosing; the service answers only to this machine's names.
    const String peer = peerName();
    if (peer.startsWith(String("127.")) || peer.startsWith(String("::1")) || peer.startsWith(String("[::1]"))) {
        const String host = request.opt(String("Host"), String(""));
        if (!host.isEmpty() && !isLoopbackHost(host))
            throw Error(403, "Forbidden");
    }
    Vimu::XmlRpc::ServerConnection::doPOST(request);
}

String Rpc::onCall(const RequestParser& call) { return rpcCall(zAcceptor, call, peerName()); }

String rpcCall(Acceptor& acceptor, const RequestParser& call, const String& peer)
{
    Mosaic* mosaic = acceptor.mosaic();
    if (!mosaic || !mosaic->isStarted())
        throw Error(408, "Server is not started up");
    const String& method = call.method();
    Vimu::printDebug(4, String("XML-RPC method: ") << method);
    Mosaic& m = *mosaic;
    Catalog& catalog = acceptor.catalog();
    const std::string name(method.utf8());

    if (name == "listDir")
        return reply(m.listDir(location(m, param(call, 1))), "name, flags, size, mtm, hash, aid");
    if (name == "stat")
        return reply(m.stat(location(m, param(call, 1))), "path, flags, size, mtm, hash, aid");
    if (name == "tagListDir")
        return reply(m.tagListDir(location(m, param(call, 1))), "aid, tagid, val");
    if (name == "tagSchema")
        return reply(m.tagSchema().tagListTable(), "uid, datatype, name, subtype");
    if (name == "tagSchemaEnums")
        return reply(m.tagSchema().enumListTable(), "uid, tagid, enum");
    if (name == "tagQueryPath") {
        TableRef rows = m.rpcQueryTags(location(m, param(call, 1)));
        TableRef out(new Table("aid, tagid, val"));
        if (!!rows)
            for (int i = 0; i < rows->size(); ++i)
                out->push_back(rows->rowRef(i));
        return reply(out, "aid, tagid, val");
    }
    if (name == "tagGetVal") {
        const RPath path = location(m, param(call, 1));
        const std::int32_t tag = static_cast<std::int32_t>(paramInt(call, 2));
        Vimu::ObjectQueue::MsgRef msg(new MsgTagQuery(*path.path, tcrypt::Hash(), tag, 0));
        m.treeSend(path.root, msg);
        const tcrypt::Hash aid = m.subTree(path, Mosaic::stPlain)->target->aid;
        TableRef out(new Table("aid, tagid, val"));
        out->push_back(Table::RowRef(
            new Table::Row{Variant(aid), Variant(static_cast<long long>(tag)), static_cast<MsgTagQuery&>(*msg).value}));
        return reply(out, "aid, tagid, val");
    }
    if (name == "hashLocation")
        return reply(m.hashLocation(hashParam(call, 1)), "path, aid, hash, flags");
    if (name == "tagSetScalarVal" || name == "tagSetEnumVal" || name == "tagDropVal" || name == "tagDropEnum") {
        const String text = param(call, 1);
        const std::uint32_t id = static_cast<std::uint32_t>(paramInt(call, 2));
        std::int32_t operation = 0;
        Variant value;
        if (name == "tagSetScalarVal") {
            operation = 3;
            value = Variant(param(call, 3));
        } else if (name == "tagSetEnumVal") {
            operation = paramBool(call, 3) ? 5 : 4;
        } else if (name == "tagDropVal") {
            operation = 2;
        } else {
            operation = 6;
        }
        tagMessage(m, text, [&](const RPath& path) {
            auto* msg = new MsgTagChangeValue(*path.path, tcrypt::Hash(), operation);
            msg->ids.push_back(id);
            msg->values.push_back(value);
            return Vimu::ObjectQueue::MsgRef(msg);
        });
        return emptyReply();
    }
    if (name == "listRoots")
        return reply(m.listRoots(), "name, path, storageID");
    if (name == "ioMakeDir")
        return m.ioMakeDir(location(m, param(call, 1))), emptyReply();
    if (name == "ioTouchFile")
        return m.ioTouchFile(location(m, param(call, 1))), emptyReply();
    if (name == "ioRemove")
        return m.ioRemove(location(m, param(call, 1))), emptyReply();
    if (name == "ioCopy")
        return reply(m.ioCopy(location(m, param(call, 1)), location(m, param(call, 2))), "id");
    if (name == "ioMove")
        return m.ioMove(location(m, param(call, 1)), location(m, param(call, 2))), emptyReply();
    if (name == "ioRename")
        return m.ioRename(location(m, param(call, 1)), param(call, 2)), emptyReply();
    if (name == "verControl")
        return m.verControl(location(m, param(call, 1)), paramBool(call, 2)), emptyReply();
    if (name == "verStatusList")
        return reply(m.verStatusList(location(m, param(call, 1)), static_cast<std::int32_t>(paramInt(call, 2)),
                                     static_cast<std::int32_t>(paramInt(call, 3)), param(call, 4)),
                     "relativePath, flags, size, mtm, hash, aid");
    if (name == "verCommit") {
        const RPath asset = location(m, param(call, 1));
        const String source = param(call, 2);
        return m.verCommit(asset, source.isEmpty() ? asset : location(m, source), param(call, 3)), emptyReply();
    }
    if (name == "verUpdate")
        return m.verUpdate(location(m, param(call, 1)), param(call, 2)), emptyReply();
    if (name == "verHistory")
        return reply(m.verHistory(location(m, param(call, 1))), "name, flags, size, mtm, hash, aid");
    if (name == "ftsSearch")
        return reply(m.search(param(call, 1), param(call, 2), 100), "path, flags, hash, aid");
    if (name == "importFile" || name == "ingestFile") {
        String source;
        String target;
        try {
            source = param(call, 1);
            target = param(call, 2);
        } catch (const Error&) {
            source = param(call, 1);
            target = String("");
        }
        // The catalog name goes through the catalog's one check; an empty one stands for
        // content the catalog holds already.
        if (!target.isEmpty())
            checkStorageName(target);
        const tcrypt::Hash hash = name == "importFile" ? catalog.ingestCopy(Vimu::Path(source), target, 0)
                                                       : catalog.ingestInPlace(Vimu::Path(source), target, 0);
        return reply(oneValue("hash", hash.asVariant()), "hash");
    }
    if (name == "importThumbFile") {
        const Vimu::Path source(param(call, 1));
        const RPath path = location(m, param(call, 2));
        const auto tag = static_cast<std::uint32_t>(paramInt(call, 3));
        // A thumbnail has no name of its own in the catalog: it takes the thumbnails' place.
        const String target = makeTemplatedPath(source.fileName(), catalog.root(), String(""), true,
                                                acceptor.catalogConf().income_url_format.xGet());
        const tcrypt::Hash hash = catalog.ingestCopy(source, target, 0);
        // Tag stores hold no byte values: the hash goes in as text, in the form this API
        // answers hashes in, so the tag reads back as the value this call returns.
        auto* msg = new MsgTagChangeValue(*path.path, tcrypt::Hash(), 0);
        msg->ids.push_back(tag);
        msg->values.push_back(Variant(hash.asStr(Vimu::Base64Alt)));
        m.treeSend(path.root, Vimu::ObjectQueue::MsgRef(msg));
        return reply(oneValue("hash", hash.asVariant()), "hash");
    }
    if (name == "dirStatistic")
        return reply(m.dirStatistic(location(m, param(call, 1)), static_cast<std::int32_t>(paramInt(call, 2)),
                                    param(call, 3)),
                     "path, dirs, files, sequences, unversioned, uptodate, changed, missed");
    if (name == "ioStatus")
        return reply(m.ioStatus(paramInt(call, 1)), "id, error, created, status, progress");
    if (name == "ioCancel")
        return m.ioCancel(paramInt(call, 1)), emptyReply();
    if (name == "statSeq")
        return reply(m.statSeq(location(m, param(call, 1))), "start, stop");
    if (name == "statusTables") {
        const auto flags = static_cast<std::uint32_t>(paramInt(call, 1));
        const auto value = static_cast<std::uint32_t>(paramInt(call, 2));
        TableRef out(new Table("tableKind, hash, status, creationTime, user, url, fileName, fileSize, fileOfs"));
        if (flags & 0xF0) {
            if (!acceptor.archivist())
                throw Error(Error::codeInvalidArgument, "Query not supported");
            acceptor.archivist()->fillTables(flags & 0xF0, *out, value);
        }
        for (const auto& [bit, manager] : {std::pair{1u, acceptor.downMan()}, std::pair{2u, acceptor.upMan()}}) {
            if (!(flags & bit))
                continue;
            if (!manager)
                throw Error(Error::codeInvalidArgument, "Query not supported");
            manager->fetchTable(*out, 0, value);
        }
        if (flags & 4)
            acceptor.ioTable().fillTable(*out, 0, true, value);
        if (flags & 8)
            acceptor.ioTable().fillTable(*out, 0, false, value);
        return reply(out, "tableKind, hash, status, creationTime, user, url, fileName, fileSize, fileOfs");
    }
    if (name == "statusInfo") {
        String text;
        catalog.statusText(text);
        if (acceptor.hub())
            logSiteStatistics(acceptor.hub()->statistics(), text);
        return reply(oneValue("info", Variant(text)), "info");
    }
    if (name == "catalogResolve") {
        const DBCatalog::Entry entry = catalog.resolveSingleDownloadFile(hashParam(call, 1));
        TableRef out(new Table("path, mtm, size"));
        if (!entry.hash.isNull())
            out->push_back(Table::RowRef(new Table::Row{Variant(*catalog.composePath(entry.path, true)),
                                                        Variant(entry.mtm), Variant(static_cast<long long>(entry.size))}));
        return reply(out, "path, mtm, size");
    }
    if (name == "catalogDelete") {
        const Error result = catalog.deleteWithPassword(hashParam(call, 1), param(call, 2));
        if (result.code() != 0)
            throw result;
        return emptyReply();
    }
    if (name == "catalogSetQuota") {
        const std::int32_t unid = static_cast<std::int32_t>(paramInt(call, 1));
        const double size = paramDouble(call, 2);
        if (!std::isfinite(size) || size < 0 || size >= 9.2e18)
            throw Error(Error::codeInvalidArgument, "Invalid quota size");
        const Error result = catalog.setQuotaWithPassword(unid, static_cast<std::int64_t>(size), param(call, 3));
        if (result.code() != 0)
            throw result;
        return emptyReply();
    }
    if (name == "catalogGetQuota")
        return reply(catalog.store().catalogQuotaTable(), "uid, file_size");
    if (name == "catalogGetUsage")
        return reply(catalog.store().catalogUsageTable(), "unid, fileCount, size");
    if (name == "catalogDownload" || name == "catalogUpload") {
        XMan* manager = name == "catalogDownload" ? acceptor.downMan() : acceptor.upMan();
        if (!manager)
            throw Vimu::errNotSupported(String("Transfers are not running"));
        const std::uint32_t mode = (paramInt(call, 3) & 2) ? 3 : 1;
        manager->postTask(hashParam(call, 1), param(call, 2), mode, static_cast<std::int32_t>(paramInt(call, 6)),
                          param(call, 4), param(call, 5));
        return emptyReply();
    }
    if (name == "controlIO") {
        const long long kind = paramInt(call, 2);
        XMan* manager = kind == 1 ? acceptor.downMan() : kind == 2 ? acceptor.upMan() : nullptr;
        if (kind != 1 && kind != 2)
            throw Vimu::errNotSupported(String("Invalid TableKind"));
        if (!manager)
            throw Vimu::errNotSupported(String("Transfers are not running"));
        manager->postTaskAction(peer, hashParam(call, 1), static_cast<std::int32_t>(paramInt(call, 3)), -1,
                                false);
        return emptyReply();
    }
    throw Error(100001, "Method Not Supported");
}

RpcPort::RpcPort(Acceptor& owner)
    : Vimu::NetInstantAcceptorPort(String("rpc"), owner.conf().rpcGate.clients_by_thread.xGet(),
                                   owner.conf().listener(owner.conf().rpcGate),
                                   Vimu::NetParams::ConnectionRuntime(owner.conf().rpc),
                                   Vimu::NetParams::Thread(owner.conf().rpcGate.thread)),
      zOwner(owner)
{
}

Vimu::NetConnection* RpcPort::createConnection(const Vimu::NetParams::Connection& params)
{
    return new Rpc(zOwner, params);
}

void RpcPort::onError(Spot spot, const Error& error)
{
    String text = error.formatMsg();
    text << " spot: " << String::number(static_cast<int>(spot));
    Vimu::printDebug(1, String("rpcPort"), text);
}

} // namespace Durnavel
