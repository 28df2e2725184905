// The Markdown editor object taking a command from its page: any method and params, with no
// page connected. Inputs naming web or file addresses are left out: they would reach the
// network or the disk for pasted images.
#include "zofiles.h"
#include "zowebeditor.h"

#include "support/fuzzapp.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::offscreenApplication<QApplication>("editorcommand_fuzz");
    // Pasted data images are saved in the temporary folder.
    static QTemporaryDir* temp = [] {
        auto* dir = new QTemporaryDir;
        setApplicationTempDir(dir->path());
        return dir;
    }();
    static WebEditorObject* editor = new WebEditorObject(nullptr);
    (void)temp;

    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonObject message = QJsonDocument::fromJson(text).object();
    // Decoded, so that escapes cannot hide an address.
    const QByteArray decoded = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (decoded.contains("http") || decoded.contains("file:"))
        return 0;
    const QString method = message.value(QLatin1String("method")).toString();
    const QVariant params = message.value(QLatin1String("params")).toVariant();
    QMetaObject::invokeMethod(editor, "processCommand", Qt::DirectConnection, Q_ARG(QString, method),
                              Q_ARG(QVariant, params));
    (void)editor->heading();
    (void)editor->currentLinkUrl();
    return 0;
}
