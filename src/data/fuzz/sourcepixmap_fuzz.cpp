// Image sources as status rows of the server name them: whatever the text, only a data URI
// or a resource gives a picture (a path to a readable picture on disk, tried with every input,
// never does), the same source answers the same pixmap again, and a refused source is not
// kept.
#include "cachefiles.h"

#include "support/fuzzapp.h"
#include "support/fuzzsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // SVG text needs the GUI's fonts.
    fuzz::offscreenApplication<QGuiApplication>("sourcepixmap_fuzz");
    static QTemporaryDir* temp = [] {
        auto* dir = new QTemporaryDir;
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(dir->filePath("p.png"));
        return dir;
    }();

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CacheFiles files;
    const QString sources[] = {text, QStringLiteral("data:image/svg+xml;utf8,") + text,
                               QStringLiteral("data:image/png;base64,") + text, temp->filePath("p.png") + text,
                               QStringLiteral("file://") + temp->filePath("p.png") + text};
    for (const QString& source : sources) {
        const int kept = files.sourcePixmapCount();
        const QPixmap pixmap = files.sourcePixmap(source);
        const bool allowed = CacheFiles::isServerImageSource(source);
        fuzz::check(allowed || pixmap.isNull());
        fuzz::check(files.sourcePixmapCount() == kept + (allowed && !source.isEmpty() ? 1 : 0) ||
                    files.sourcePixmapCount() == kept);
        fuzz::check(files.sourcePixmap(source).cacheKey() == pixmap.cacheKey());
    }
    return 0;
}
