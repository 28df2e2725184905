// Images that arrive as text from outside: drops, pastes and the server's status icons. The
// input goes to loadImage as it stands and behind each data-URI header; its first line names
// an XPM status icon that the rest of the input draws. Whatever the name, the icon is one
// file directly in the temporary folder.
#include "zofiles.h"
#include "zoimages.h"

#include "support/fuzzapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // SVG text and XPM colours need the GUI's fonts and colour names.
    fuzz::offscreenApplication<QGuiApplication>("loadimage_fuzz");
    static QTemporaryDir* temp = [] {
        auto* dir = new QTemporaryDir;
        setApplicationTempDir(dir->path());
        return dir;
    }();

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const char* const headers[] = {"", "data:image/svg+xml;utf8,", "data:image/png;base64,",
                                          "data:image/xpm,"};
    for (const char* header : headers) {
        const QString source = QLatin1String(header) + text;
        (void)loadImage(source, QColor(), QSize());
        (void)loadImage(source, QColor(200, 40, 40), QSize(24, 24));
    }

    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString iconName = text.left(newline < 0 ? 0 : std::min<qsizetype>(newline, 200));
    const QString path = xpmToTempPng(text.mid(newline + 1), iconName);
    const QFileInfo written(path);
    if (QDir(written.absolutePath()) != QDir(temp->path()))
        std::abort();
    if (written.isSymLink() || (written.exists() && !written.isFile()))
        std::abort();
    QFile::remove(path);
    return 0;
}
