// Captions of the columns of plain query tables. They are taken through the translation
// installed at login, so a rebuild after every login follows a change of language;
// untranslated rows keep the column name, which is what a missing row gives too.
#include "catalogue/querycatalogue.h"

#include <QObject>

void QueryCatalogue::buildFieldTitles()
{
    QMap<QString, QString> titles;
    titles.insert(QStringLiteral("uid"), QStringLiteral("uid"));
    titles.insert(QStringLiteral("name"), QObject::tr("name"));
    titles.insert(QStringLiteral("flags"), QStringLiteral("flags"));
    titles.insert(QStringLiteral("order_no"), QStringLiteral("order_no"));
    titles.insert(QStringLiteral("description"), QObject::tr("description"));
    titles.insert(QStringLiteral("icon_xpm"), QObject::tr("icon"));
    titles.insert(QStringLiteral("color"), QObject::tr("color"));
    titles.insert(QStringLiteral("unid"), QStringLiteral("unid"));
    titles.insert(QStringLiteral("perm_leave_bits"), QObject::tr("switch from"));
    titles.insert(QStringLiteral("perm_enter_bits"), QObject::tr("switch to"));
    fieldTitles.insert(426, titles);
    titles.clear();

    titles.insert(QStringLiteral("name"), QObject::tr("name"));
    titles.insert(QStringLiteral("startdate"), QObject::tr("start date"));
    fieldTitles.insert(10102, titles);
}

QString QueryCatalogue::fieldTitle(int id, const QString& column) const
{
    const auto group = fieldTitles.constFind(id);
    if (group == fieldTitles.constEnd())
        return column;
    return group->value(column, column);
}
