// ProxyHistory: the address bar's history, filtered by the typed text and sorted.
//
//     ProxyHistory* shown = new ProxyHistory(bar);
//     shown->setModel(history);
//     shown->setFilterText(bar->text());   // each id shows once: its first matching row
//
// Rows of types other than 0 and 3 always show. Within one filtering pass only the first row
// of each id is shown. GUI thread only.
#pragma once

#include "ifaceurls.h"

#include <mvc/proxy.h>

#include <QSet>

class ProxyHistory : public Proxy<IFaceUrls> {
public:
    static constexpr int idColumn = 0;
    static constexpr int textColumn = 2;
    static constexpr int searchColumn = 4;
    static constexpr int numberColumn = 5;
    static constexpr int typeColumn = 6;
    // The row type whose text is plain, not HTML.
    static constexpr int plainType = 3;

    using Proxy<IFaceUrls>::Proxy;

    virtual void setFilterText(const QString& text);

    QString filterText;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The ids already shown in the running filtering pass; every pass starts it empty.
    mutable QSet<qint64> zSeenIds;
};
