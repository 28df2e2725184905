// Pasted HTML as the Markdown page hands it over ("willPaste"): made safe and its pictures
// made local files. Inputs naming web or file addresses are left out: they would reach the
// network or the disk. Whatever comes in, no script tag comes out.
#include "zofiles.h"
#include "zowebeditor.h"

#include "support/fuzzapp.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::offscreenApplication<QApplication>("pasterewrite_fuzz");
    static QTemporaryDir* temp = [] {
        auto* dir = new QTemporaryDir;
        setApplicationTempDir(dir->path());
        return dir;
    }();
    (void)temp;

    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (html.contains(QLatin1String("http"), Qt::CaseInsensitive) || html.contains(QLatin1String("file:"), Qt::CaseInsensitive))
        return 0;
    QStringList images;
    const QString safe = WebEditorObject::rewritePastedHtml(html, images);
    for (const QString& image : images)
        QFile::remove(image);
    if (safe.contains(QLatin1String("<script"), Qt::CaseInsensitive))
        std::abort();
    return 0;
}
