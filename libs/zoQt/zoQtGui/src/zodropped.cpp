// Kinds and local files of dropped and pasted data.
#include "zodropped.h"

#include <vimu/log.h>

#include "zoattachable.h"
#include "zodownload.h"
#include "zofiles.h"
#include "zohtml.h"
#include "zoimages.h"
#include "zovalues.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// Read without a lock: set once at start, before any drop.
QStringList gAppMimeTypes;

const QString descriptorFormat = QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"");
const QString contentsFormat = QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\";index=%1");

constexpr int descriptorRecordSize = 592;
constexpr int descriptorNameOffset = 72;
constexpr int descriptorNameUnits = 260;

QStringList withCheck(const QStringList& paths, bool check)
{
    return check && !paths.isEmpty() ? filterAttachableFiles(paths, true) : paths;
}

QStringList nonEmptyLines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

} // namespace

DroppedData::DroppedData(const QMimeData* data) : mimeData(data)
{
    if (!mimeData)
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            mimeData = clipboard->mimeData(QClipboard::Clipboard);
    if (!mimeData)
        return;
    collectHtmlImages();
    if (hasFileItems() || hasFileDescriptors())
        kinds |= 1u << Files;
    if (mimeData->hasText() || mimeData->hasHtml())
        kinds |= 1u << Text;
    if (hasImageItems())
        kinds |= 1u << Image;
    if (hasAppMimeType())
        kinds |= 1u << AppMimeType;
    if (isMultiple())
        kinds |= 1u << Multiple;
}

void DroppedData::collectHtmlImages()
{
    if (!mimeData->hasHtml())
        return;
    const QList<QUrl> dropped = mimeData->urls();
    for (const QString& source : imageSourcesFromHtml(mimeData->html(), false)) {
        if (source.startsWith(QLatin1String("http"))) {
            const QUrl link(source, QUrl::TolerantMode);
            if (!imageLinks.contains(link) && !dropped.contains(link))
                imageLinks.append(link);
        } else if (source.startsWith(QLatin1String("data:"))) {
            if (!dataImages.contains(source))
                dataImages.append(source);
        }
    }
}

bool DroppedData::hasFileItems() const
{
    return mimeData && (mimeData->hasUrls() || !imageLinks.isEmpty() || !dataImages.isEmpty());
}

bool DroppedData::hasImageItems() const
{
    return mimeData && (mimeData->hasImage() || !imageLinks.isEmpty() || !dataImages.isEmpty());
}

bool DroppedData::isMultiple() const
{
    if (!mimeData)
        return false;
    if (hasFileItems())
        return mimeData->urls().size() + imageLinks.size() + dataImages.size() > 1;
    if (mimeData->hasText())
        return mimeData->text().count(QLatin1Char('\n')) > 1;
    if (mimeData->hasHtml())
        return htmlToPlainText(mimeData->html()).count(QLatin1Char('\n')) > 1;
    return hasFileDescriptors();
}

bool DroppedData::hasAppMimeType() const
{
    if (mimeData)
        for (const QString& type : gAppMimeTypes)
            if (mimeData->hasFormat(type))
                return true;
    return false;
}

QStringList DroppedData::presentAppMimeTypes() const
{
    QStringList present;
    if (mimeData)
        for (const QString& type : gAppMimeTypes)
            if (mimeData->hasFormat(type))
                present.append(type);
    return present;
}

void DroppedData::setAppMimeTypes(const QStringList& types) { gAppMimeTypes = types; }

QStringList DroppedData::appMimeTypes() { return gAppMimeTypes; }

QString DroppedData::text() const
{
    if (!mimeData)
        return QString();
    if (mimeData->hasHtml())
        return htmlToPlainText(mimeData->html());
    return mimeData->hasText() ? mimeData->text() : QString();
}

QByteArray DroppedData::formatData(const QString& mimeType) const
{
    return mimeData && mimeData->hasFormat(mimeType) ? mimeData->data(mimeType) : QByteArray();
}

QList<QUrl> DroppedData::urls() const
{
    QList<QUrl> all = mimeData ? mimeData->urls() : QList<QUrl>();
    all.append(imageLinks);
    return all;
}

bool DroppedData::hasFileDescriptors() const { return mimeData && !mimeData->data(descriptorFormat).isEmpty(); }

QStringList DroppedData::filePaths(bool check) const
{
    if (!mimeData)
        return QStringList();
    if (hasFileItems()) {
        QStringList paths;
        for (const QUrl& url : urls()) {
            if (url.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
                const QString saved = downloadToFile(url);
                if (!saved.isEmpty())
                    paths.append(saved);
            } else if (url.isLocalFile() && url.host().isEmpty()) {
                // A file on another host has no local path here.
                QString path = url.toLocalFile();
                if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                    path.chop(1);
                if (!path.isEmpty())
                    paths.append(path);
            } else {
                Vimu::printWarning("DroppedData", toVimuString(QStringLiteral("skipped %1").arg(url.toString())));
            }
        }
        if (paths.isEmpty() && mimeData->hasImage()) {
            const QString saved = saveImageToTemp(qvariant_cast<QImage>(mimeData->imageData()), QString());
            if (!saved.isEmpty())
                paths.append(saved);
        }
        for (const QString& source : dataImages) {
            const QString saved = saveImageToTemp(loadImage(source, QColor(), QSize()), QString());
            if (!saved.isEmpty())
                paths.append(saved);
        }
        return withCheck(paths, check);
    }
    if (hasFileDescriptors())
        return withCheck(saveFileContents(), check);
    if (mimeData->hasHtml() || mimeData->hasText())
        return nonEmptyLines(text());
    return QStringList();
}

QString DroppedData::imagePath() const
{
    if (!mimeData)
        return QString();
    if (mimeData->hasImage())
        return saveImageToTemp(qvariant_cast<QImage>(mimeData->imageData()), QString());
    if (!dataImages.isEmpty())
        return saveImageToTemp(loadImage(dataImages.first(), QColor(), QSize()), QString());
    if (!imageLinks.isEmpty())
        return downloadToFile(imageLinks.first());
    return QString();
}

QStringList DroppedData::descriptorFileNames(const QByteArray& descriptor)
{
    QStringList names;
    if (descriptor.size() < 4)
        return names;
    const quint32 count = qFromLittleEndian<quint32>(descriptor.constData());
    const qsizetype whole = (descriptor.size() - 4) / descriptorRecordSize;
    const qsizetype items = qMin<qsizetype>(count, whole);
    for (qsizetype i = 0; i < items; ++i) {
        const char* name = descriptor.constData() + 4 + i * descriptorRecordSize + descriptorNameOffset;
        QString text;
        for (int unit = 0; unit < descriptorNameUnits; ++unit) {
            const char16_t ch = qFromLittleEndian<char16_t>(name + 2 * unit);
            if (ch == 0)
                break;
            text.append(QChar(ch));
        }
        names.append(text);
    }
    return names;
}

QStringList DroppedData::saveFileContents() const
{
    QStringList paths;
    if (!mimeData)
        return paths;
    const QStringList names = descriptorFileNames(mimeData->data(descriptorFormat));
    const QString folder = applicationTempDir();
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString name = names.at(i).section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        // Never a hidden file or a name that leaves the folder.
        if (name.startsWith(QLatin1Char('.')) || name.isEmpty())
            name.prepend(QLatin1Char('_'));
        name = fileNameComponent(name);
        Vimu::printInfo(toVimuString(QStringLiteral("Saving dropped %1 file$").arg(folder + QLatin1Char('/') + name)));
        const QByteArray contents = mimeData->data(contentsFormat.arg(i));
        QFile file;
        const QString path = createNewFileIn(file, folder, name);
        if (path.isEmpty()) {
            Vimu::printError(toVimuString(QStringLiteral("Could not open %1 for writing: %2")
                                              .arg(folder + QLatin1Char('/') + name, file.errorString())));
            continue;
        }
        if (file.write(contents) != contents.size() || !file.flush()) {
            Vimu::printError(toVimuString(QStringLiteral("Could not write %1: %2").arg(path, file.errorString())));
            file.close();
            QFile::remove(path);
            continue;
        }
        paths.append(path);
    }
    return paths;
}
