// The columns configuration and the lookup of a view's column sets.
#include "zocolumnsconf.h"

#include "zovalues.h"

#include <QRegularExpression>
#include <QStringList>

namespace ZoConf {

ColumnsConf::ColumnsConf()
    : xmlDoubleRoot("columns", false, Vimu::String(), Vimu::String()),
      defaultColumns(this, "defaultColumns/defaults", true), tables(this, "tables/table", true)
{
}

ColumnsConf::~ColumnsConf() = default;

QString columnsSetName(const QString& keyPath, const QString& key)
{
    if (key.contains(QLatin1Char('.')))
        return key;
    // The path without its leading slash: "gui/main[0]/columns" gives "gui_main_0__columns".
    QString path = keyPath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    static const QRegularExpression nonWord(QStringLiteral("\\W"));
    path.replace(nonWord, QStringLiteral("_"));
    return path + QLatin1Char('.') + key;
}

QString columnsSetName(const Vimu::xmlString& keyNode)
{
    return columnsSetName(toQString(*keyNode.xFullXMLPath()), toQString(keyNode.xGet()));
}

ColumnsLookup ColumnsConf::findColumns(const Vimu::xmlString& keyNode, XmlColumnsView* inline_)
{
    const QString name = columnsSetName(keyNode);
    const Vimu::String vname = toVimuString(name);
    ColumnsLookup found;
    if (inline_) {
        found.view = inline_;
    } else {
        const int globals = tables.xIsAccumalative() ? tables.xGlobalElementCount() : 0;
        for (int i = tables.xSize() - 1; i >= 0; --i) {
            const XmlColumnsView& set = static_cast<const Vimu::xmlArray<XmlColumnsView>&>(tables)[i];
            const Vimu::String& setName = set.name;
            if (setName.isEmpty()) {
                // The global file's elements are not the user's to drop.
                if (i >= globals)
                    tables.xErase(i);
                continue;
            }
            if (setName == vname) {
                if (i < globals) {
                    XmlColumnsView& copy = tables.xAppend();
                    copy = set;
                    found.view = &copy;
                } else {
                    found.view = &tables[i];
                }
                break;
            }
        }
        if (!found.view) {
            found.view = &tables.xAppend();
            found.view->name.xSet(vname);
        }
    }
    const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        const Vimu::String family = toVimuString(parts.at(1));
        const auto& defaults = static_cast<const Vimu::xmlArray<XmlColumnsView>&>(defaultColumns);
        for (int i = 0; i < defaults.xSize(); ++i) {
            if (defaults[i].name.xGet() == family) {
                found.family = &defaults[i];
                break;
            }
        }
    }
    return found;
}

} // namespace ZoConf
