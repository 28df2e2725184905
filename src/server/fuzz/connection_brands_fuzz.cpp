// Brand texts into the handshake's reading, from the server's column and from the local
// file: any text gives brands whose keys are the "name" members of their objects, the
// server's brands win over the file's, and the file is never written.

#include "connection/serverconnection.h"

#include <vimu/vimu.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

SqlTableRef brandTable(const QString& text)
{
    SqlTableRef t(new SqlTable);
    t->columns = QStringList{QStringLiteral("getBrandCustomization_json"), QStringLiteral("cluster_id")};
    t->rows.append(SqlTable::RowRef(new SqlTable::Row{text, 1}));
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (Vimu::init(true), true);
    (void)started;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QString file = QDir::tempPath() + QStringLiteral("/connection_brands_fuzz-%1.json")
                                                       .arg(QCoreApplication::applicationPid());
    {
        QFile out(file);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    const QDateTime written = QFileInfo(file).lastModified();

    SqlResult fromServer;
    fromServer.tables.push_back(brandTable(QString::fromUtf8(bytes)));
    const HandshakeAnswer server = ServerConnection::readHandshake(fromServer, QString());
    for (auto it = server.brands.cbegin(); it != server.brands.cend(); ++it)
        check(it.value().value(QStringLiteral("name")).toString() == it.key());

    SqlResult none;
    none.tables.push_back(brandTable(QString()));
    const HandshakeAnswer local = ServerConnection::readHandshake(none, file);
    // Text that is not UTF-8, or has line ends of its own, reads differently from the file.
    if (QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.contains('\r'))
        check(local.brands.keys() == server.brands.keys());

    SqlResult both;
    both.tables.push_back(brandTable(QStringLiteral(R"([{"name": "Server"}])")));
    const HandshakeAnswer first = ServerConnection::readHandshake(both, file);
    check(first.brands.keys() == QStringList{QStringLiteral("Server")});
    check(QFileInfo(file).lastModified() == written && QFileInfo(file).size() == bytes.size());
    check(server.minApiVersion == -1 && !server.hasVersion && !server.hasPrimary);
    return 0;
}
