// ProxyStatuses and ProxyUserResource: lists of statuses and of users or resources, shown with
// the pictures of the session's icon caches and repainted when a picture arrives.
//
//     ProxyUserResource* people = new ProxyUserResource(avatars, 1, this);   // resources only
//     people->setSourceModel(users);
//     statusCombo->setModel(new ProxyStatuses(statuses, this));
//
// ProxyStatuses shows the row of no status (a null id) faded in italics. ProxyUserResource's
// tool tip holds the user's picture, written as "user_<id>.png" into the program's private
// temporary folder, beside the name and the e-mail or position. GUI thread only; the caches
// outlive the proxies.
#pragma once

#include "cacheicons.h"
#include "proxyinvert.h"

class ProxyStatuses : public QModelProxy, public CacheIcons::ObjectIcon {
    Q_OBJECT
public:
    // Columns of the status list.
    static constexpr int idColumn = 0;
    static constexpr int nameColumn = 1;

    explicit ProxyStatuses(CacheIcons* statuses, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void iconChanged(qint64 id, int flags, const int& kind) override;
};

class ProxyUserResource : public ProxyInvert, public CacheIcons::ObjectIcon {
    Q_OBJECT
public:
    // Columns of the users list.
    static constexpr int idColumn = 0;
    static constexpr int nameColumn = 1;
    static constexpr int flagsColumn = 2;
    static constexpr int emailColumn = 3;
    static constexpr int positionColumn = 6;

    // Mode 1 keeps the resources (flag bit 1), 2 the people, 3 hides bit 16; others keep all.
    ProxyUserResource(CacheIcons* avatars, int mode, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void iconChanged(qint64 id, int flags, const int& kind) override;

    int mode;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString toolTip(const QModelIndex& index) const;
};
