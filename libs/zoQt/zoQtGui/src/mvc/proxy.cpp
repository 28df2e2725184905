// The proxy of the library's lists.
#include "mvc/proxy.h"

ProxyObject::ProxyObject(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(false);
}

ProxyObject::~ProxyObject() = default;

void ProxyObject::changeFilter() { invalidateFilter(); }

void ProxyObject::changeSortFilter()
{
    invalidate();
    invalidateFilter();
    sort(sortColumn, Qt::AscendingOrder);
}
