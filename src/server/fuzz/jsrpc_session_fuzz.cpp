// Session-start, saved-session and active-cluster answers of any shape through the
// JSON-RPC driver's readers. Nothing may crash, and behind an HTTPS login no address
// handed out turns into plain HTTP to a host other than loopback; a saved session's
// record carries either a session or an error.
//
// Input: one control byte (bit 0: the login was HTTPS; bit 1: the saved session has a long
// token), then the answer's body.
#include "jsonrpc/jsrpcdriver.h"
#include "jsonrpc/qjsonrpchttpclient.h"

#include <QLoggingCategory>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Read as the driver's client reads an endpoint.
void checkAddress(const QString& url, bool https)
{
    static QJsonRpcHttpClient client(nullptr);
    if (!https)
        return;
    client.setEndpoint(url);
    const QUrl endpoint = client.endpoint();
    if (endpoint.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        check(isLoopbackHost(endpoint.host()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.jsonrpc.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool https = data[0] & 1;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QJsonRpcMessage answer = QJsonRpcMessage::fromJson(body);
    const QJsonValue result = answer.result();

    const QString login = https ? QStringLiteral("https://login.example.org/lapi/rpc.php")
                                : QStringLiteral("http://login.example.org/lapi/rpc.php");
    const QList<ServerClusterRef> entries = JsRpc::sessionEntries(result, login);
    check(entries.size() == result.toArray().size());
    for (const ServerClusterRef& c : entries) {
        check(!~c->error);
        checkAddress(c->rpcUrl, https);
        for (const QString& other : c->otherRpcUrls)
            checkAddress(other, https);
    }

    const SavedSessionEntry saved{QStringLiteral("https://c1.example.org/dapi/rpc.php"),
                                  data[0] & 2 ? QStringLiteral("long") : QString(), 0x105};
    const QList<ServerClusterRef> records = JsRpc::savedSessionRecords(4, saved, answer);
    for (const ServerClusterRef& c : records) {
        check(c->clusterId == 4 && c->rpcUrl == saved.rpcUrl && c->loginFlags == saved.loginFlags);
        check(~c->error ? c->token.isEmpty() : c->name == QLatin1String("Direct"));
    }

    for (const ActiveClusterRef& c : JsRpc::activeClusters(result))
        (void)c->universeNames.size();
    (void)JsRpc::errorFromJsonRpcResponse(answer, login, QString());
    return 0;
}
