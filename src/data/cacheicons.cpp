// The icon caches: avatars and status icons, their query, their files.
#include "cacheicons.h"

#include "cachedbmodels.h"
#include "cachefiles.h"

#include <zoapplication.h>
#include <zoimages.h>
#include <zosettingswidget.h>
#include <zostylesettings.h>
#include <zostyleicon.h>
#include <zostylesingleton.h>
#include <zovariants.h>

#include <vimu/log.h>

#include "catalogue/query.h"
#include "engine/vimuqt.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimerEvent>

#include <limits>

namespace {

constexpr int pendingDelayMs = 1000;
constexpr int refreshPeriodMs = 600000;
// A download of one hash is asked for at most once in this many seconds.
constexpr double downloadRepeatSec = 60.0;

QVariant cellOf(const RowRef& row, int column)
{
    return ~row && column < row->size() ? row->at(column) : QVariant();
}

} // namespace

// ---- ObjectIcon ----

CacheIcons::ObjectIcon::ObjectIcon(CacheIcons* cache) : caches{cache}
{
    if (cache)
        cache->addObject(this);
}

CacheIcons::ObjectIcon::ObjectIcon(const QList<CacheIcons*>& list) : caches(list)
{
    for (CacheIcons* cache : caches) {
        if (cache)
            cache->addObject(this);
    }
}

CacheIcons::ObjectIcon::~ObjectIcon()
{
    for (CacheIcons* cache : caches) {
        if (cache && !cache->objects.isEmpty())
            cache->removeObject(this);
    }
}

void CacheIcons::ObjectIcon::notifyIcon(qint64 id, int flags)
{
    if (!caches.isEmpty() && caches.first())
        iconChanged(id, flags, caches.first()->kind);
}

// ---- CacheIcons ----

CacheIcons::CacheIcons(int cacheKind, const QString& name, ServerConnection* connection, QObject* parent)
    : QObject(parent), kind(cacheKind)
{
    setObjectName(name);
    selfHandle = QSharedPointer<QObject>(this, [](QObject*) {});
    sizeMaps = {QMap<qint64, QPixmap>(), QMap<qint64, QPixmap>()};
    if (kind == 0)
        insertPlaceholders();
    sqlTable = new SqlTableModel(name, connection);
    sqlTable->setObjectName(name);
    connect(sqlTable, &IFaceSqlTable::changedSqlTable, this, &CacheIcons::receiveQuery, Qt::UniqueConnection);
    // Without the style settings pages no preset can be applied.
    if (ZoStyleSettings* style = styleSettings(); style && style->settingsPages)
        connect(style->settingsPages, &ZoConf::SettingsWidget::applyPreset, this, &CacheIcons::applyStyle,
                Qt::UniqueConnection);
    refreshTimer.start(refreshPeriodMs, ZoQTimer::Restart);
}

CacheIcons::~CacheIcons()
{
    delete sqlTable;
    selfHandle.reset();
    if (storage)
        storage->forget(this);
}

void CacheIcons::setServices(CacheDbModels* registry, CacheFiles* fileCache, IconStorage* fileStorage)
{
    if (storage && storage != fileStorage)
        storage->forget(this);
    models = registry;
    files = fileCache;
    storage = fileStorage;
}

void CacheIcons::insertPlaceholders()
{
    QMap<qint64, QPixmap>& large = sizeMaps[1];
    large.insert(-3, QPixmap(QStringLiteral(":/app/avatarEmail.png")));
    large.insert(-2, stylePixmap(QStringLiteral(":/style/avatar-person.svg"), QSize(128, 128), 6, true));
    large.insert(-1, QPixmap(QStringLiteral(":/app/avatarItem.png")));
    large.insert(-4, QPixmap(QStringLiteral(":/app/avatarFreelance.png")));
}

QPixmap CacheIcons::scaled(const QPixmap& large) const
{
    if (large.isNull())
        return QPixmap();
    const double ratio = devicePixelRatio();
    const int side = static_cast<int>(avatarSize * ratio);
    QPixmap small = large.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(ratio);
    return small;
}

QPixmap CacheIcons::initialsPicture(const QString& first, const QString& last) const
{
    QPixmap picture(128, 128);
    picture.fill(QColor(0, 0, 0, 0));
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect rect = picture.rect().adjusted(4, 4, -4, -4);
    QColor disc = ZoStyleSingleton::instance()->colorIcons();
    disc.setAlphaF(0.2f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(rect);
    painter.setPen(QGuiApplication::palette().color(QPalette::Text));
    painter.drawText(rect, Qt::AlignCenter, (first.left(1) + last.left(1)).toUpper());
    return picture;
}

QPixmap CacheIcons::pixmap(qint64 id, int flags, int sizeIndex)
{
    QPixmap result = sizeMaps[sizeIndex].value(id);
    if (kind == 1 && result.isNull() && models) {
        const RowRef row = models->statusRow(QVariant(id));
        if (~row && row->size() > 12) {
            result = files ? files->sourcePixmap(cellOf(row, 12).toString()) : QPixmap();
            if (!result.isNull())
                setIcon(id, result, QString());
        }
    }
    if (!result.isNull())
        return result;

    const auto known = iconHashes.constFind(id);
    if (known == iconHashes.constEnd()) {
        if (id != 0) {
            pendingIds.insert(id);
            pendingTimer.start(pendingDelayMs, ZoQTimer::Keep);
        }
    } else if (!known->isEmpty()) {
        fetchFile(id, *known);
    }

    if (kind == 1) {
        // The row's own source stands in until the file arrives; it is not stored per id.
        const RowRef row = models ? models->statusRow(QVariant(id)) : RowRef();
        if (~row && files)
            result = files->sourcePixmap(cellOf(row, 5).toString());
        return result;
    }

    const RowRef row = models ? models->userRow(QVariant(id)) : RowRef();
    if (flags == -1) {
        if (!userFlags.contains(id) && ~row)
            userFlags.insert(id, cellOf(row, 2).toInt());
        flags = userFlags.value(id, 0);
    }
    if (~row) {
        const QString first = cellOf(row, 4).toString();
        const QString last = cellOf(row, 5).toString();
        if (!first.isEmpty() && !last.isEmpty()) {
            result = initialsPicture(first, last);
            setIcon(id, result, QString());
            result = sizeMaps[sizeIndex].value(id);
        }
    }
    if (result.isNull()) {
        const qint64 placeholder = (flags & 2) ? -1 : (flags & 0x10000) ? -3 : -2;
        result = sizeMaps[sizeIndex].value(placeholder);
    }
    return result;
}

void CacheIcons::setIcon(qint64 id, const QPixmap& picture, const QString& hashText)
{
    if (picture.isNull()) {
        iconHashes.insert(id, QString());
        if (kind == 1 && models) {
            RowRef row = models->statusRow(QVariant(id));
            if (~row && row->size() > 5)
                (*row)[5] = QVariant();
        }
    } else {
        iconHashes.insert(id, hashText);
    }
    sizeMaps[1].insert(id, picture);
    sizeMaps[0].insert(id, scaled(picture));
    const QSet<ObjectIcon*> told = objects;
    for (ObjectIcon* object : told) {
        if (objects.contains(object))
            object->iconChanged(id, 0, kind);
    }
}

QString CacheIcons::iconHash(qint64 id)
{
    const auto known = iconHashes.constFind(id);
    if (known != iconHashes.constEnd()) {
        const QString hash = *known;
        if (!hash.isEmpty())
            fetchFile(id, hash);
        return hash;
    }
    if (id != 0) {
        pendingIds.insert(id);
        pendingTimer.start(pendingDelayMs, ZoQTimer::Restart);
    }
    return QString();
}

void CacheIcons::queryIcons(const QSet<qint64>& ids)
{
    QList<qint64> list = ids.isEmpty() ? iconHashes.keys() : ids.values();
    if (!ids.isEmpty())
        std::sort(list.begin(), list.end());
    const QStringList texts = idsToStrings(list);
    pendingIds.clear();
    if (texts.isEmpty())
        return;
    CSql::QueryRef query(new CSql::Query);
    try {
        query->addProcedure(queryId, ParamList() << Param(variantFromQVariant(QVariant(texts))));
        sqlTable->send(query, CSql::Priority(2), false);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
}

void CacheIcons::refreshAll()
{
    queryIcons(QSet<qint64>());
    userFlags.clear();
}

void CacheIcons::reload()
{
    pendingTimer.stop();
    pendingIds.clear();
    iconHashes.clear();
    lookups.clear();
    userFlags.clear();
    sizeMaps = {QMap<qint64, QPixmap>(), QMap<qint64, QPixmap>()};
    if (kind == 0)
        insertPlaceholders();
    rescale();
}

void CacheIcons::rescale()
{
    for (auto it = sizeMaps[1].constBegin(); it != sizeMaps[1].constEnd(); ++it)
        sizeMaps[0].insert(it.key(), scaled(it.value()));
}

void CacheIcons::receiveQuery()
{
    const int uidColumn = sqlTable->columnOf(QStringLiteral("uid"), 0);
    const int nameColumn = sqlTable->columnOf(QStringLiteral("name"), 0);
    const int rows = sqlTable->rowCount();
    for (int i = 0; i < rows; ++i) {
        const RowRef row = sqlTable->rowRef(i);
        const QString hash = cellOf(row, nameColumn).toString().toUpper();
        const qint64 id = cellOf(row, uidColumn).toLongLong();
        iconHashes.insert(id, hash);
        if (!hash.isEmpty())
            fetchFile(id, hash);
    }
    pendingTimer.stop();
}

void CacheIcons::applyStyle()
{
    if (kind != 0)
        return;
    const QList<qint64> ids = sizeMaps[1].keys();
    for (qint64 id : ids) {
        if (id > 0 && iconHashes.value(id).isEmpty())
            setIcon(id, QPixmap(), QString());
    }
}

void CacheIcons::timerEvent(QTimerEvent* event)
{
    if (refreshTimer.checkTimerEvent(event)) {
        refreshAll();
    } else if (pendingTimer.checkTimerEvent(event)) {
        if (!pendingIds.isEmpty())
            queryIcons(pendingIds);
    }
    QObject::timerEvent(event);
}

// ---- Files ----

int CacheIcons::tokenOf(qint64 id)
{
    if (id >= 0 && id <= std::numeric_limits<int>::max())
        return static_cast<int>(id);
    const auto known = tokens.constFind(id);
    if (known != tokens.constEnd())
        return *known;
    const int token = std::numeric_limits<int>::min() + static_cast<int>(tokens.size());
    tokens.insert(id, token);
    tokenIds.insert(token, id);
    return token;
}

qint64 CacheIcons::idOfToken(int token) const
{
    return token >= 0 ? token : tokenIds.value(token, token);
}

void CacheIcons::fetchFile(qint64 id, const QString& hashText)
{
    if (!files || !storage)
        return;
    try {
        const QHash<QString, QString>& links = files->linkStates(CacheFiles::Thumbnails);
        const auto link = links.constFind(hashText);
        if (link != links.constEnd()) {
            if (!link->isEmpty()) {
                loadIcon(id, *link, hashText);
                return;
            }
            const double age = files->requestAge(hashText);
            if (age >= 0 && age <= downloadRepeatSec)
                return;
            storage->downloadAvatar(static_cast<quint32>(tokenOf(id)), hashText, storageFolder, this);
            files->requestFile(hashText);
            return;
        }
        const std::shared_ptr<StorageLookup> lookup =
            storage->resolveHash(qStringToVimuString(hashText), Vimu::String(), selfHandle.toWeakRef());
        if (lookup) {
            lookups.insert(lookup->number(), tokenOf(id));
            files->keepRequest(lookup);
            files->setFileLink(CacheFiles::Thumbnails, hashText, QString());
        }
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
}

void CacheIcons::resolveFile(int idResolve)
{
    if (!files || !storage)
        return;
    const bool asked = lookups.contains(idResolve);
    const int objectToken = lookups.value(idResolve);
    QString hash;
    try {
        const std::shared_ptr<StorageLookup> lookup = files->request(idResolve);
        if (lookup && lookup->errorCode() == 0) {
            const QString local = vimuStringToQString(lookup->localPath());
            const QString path = files->mapDirectoryPath ? files->mapDirectoryPath(local) : local;
            hash = lookup->hashText().toUpper();
            if (files->hasFileLink(CacheFiles::Thumbnails, hash) && asked) {
                if (lookup->mustDownload()) {
                    storage->downloadAvatar(static_cast<quint32>(objectToken), hash, storageFolder, this);
                    files->requestFile(hash);
                } else {
                    files->setFileLink(CacheFiles::Thumbnails, hash, path);
                    loadIcon(idOfToken(objectToken), path, hash);
                }
            }
        }
    } catch (const Vimu::Error& e) {
        files->removeFileLink(CacheFiles::Thumbnails, hash);
        Vimu::printError(e, Vimu::String());
    }
    files->releaseRequest(idResolve);
    if (asked)
        lookups.remove(idResolve);
}

void CacheIcons::downloadFinished(int objectId, const QString& hashText, const QString& path)
{
    if (files && files->hasFileLink(CacheFiles::Thumbnails, hashText)) {
        files->setFileLink(CacheFiles::Thumbnails, hashText, path);
        loadIcon(idOfToken(objectId), path, hashText);
    }
    if (files)
        files->removeRequest(hashText);
}

void CacheIcons::loadIcon(qint64 id, const QString& path, const QString& hashText)
{
    QPixmap picture;
    if (kind == 1)
        picture = QPixmap::fromImage(renderIconImage(path, QColor(), QSize(16, 16), QSize()));
    else
        picture.load(path);
    setIcon(id, picture, hashText);
}

QString CacheIcons::iconPath(qint64 id)
{
    const QString hash = iconHash(id);
    if (!hash.isEmpty() && files && files->hasFileLink(CacheFiles::Thumbnails, hash))
        return files->fileLink(CacheFiles::Thumbnails, hash);
    return QString();
}

QString CacheIcons::storeFile(const QString& path)
{
    if (path.isEmpty() || !storage)
        return QString();
    return storage->uploadAvatar(path, storageFolder);
}

// ---- Free helpers ----

QStringList idsToStrings(const QList<qint64>& ids)
{
    QStringList out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        out << QString::number(id, 10);
    return out;
}

Vimu::String objectErrorText(const CSql::QuerySender& sender, const Vimu::String& text)
{
    return sender.objectErrorText(text);
}
