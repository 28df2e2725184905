#include "modelsupportqml.h"

ModelSupportQml::ModelSupportQml(const QString& pageUrl, QObject* parent) : QObject(parent), zPageUrl(pageUrl) {}

void ModelSupportQml::initWebPage(bool force)
{
    if (zPageLoads > 0 && !force)
        return;
    ++zPageLoads;
    emit pageUrlChanged();
}

void ModelSupportQml::setWindowVisible(bool visible)
{
    if (visible == zWindowVisible)
        return;
    zWindowVisible = visible;
    emit windowVisibleChanged();
}

void ModelSupportQml::setMessageCount(int count)
{
    if (count == zMessageCount)
        return;
    zMessageCount = count;
    emit messageCountChanged(count);
}
