// The hours model: offered durations, completion and the check of typed text.
#include "zohoursmodel.h"

#include "zotimetexts.h"

#include <QCoreApplication>

namespace {

QString unitH() { return QCoreApplication::translate("QObject", "h"); }
QString unitMin() { return QCoreApplication::translate("QObject", "min"); }
QString unitD() { return QCoreApplication::translate("QObject", "d"); }

} // namespace

ZoHoursModel::ZoHoursModel(QObject* parent) : QAbstractItemModel(parent) {}

ZoHoursModel::~ZoHoursModel() = default;

QModelIndex ZoHoursModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex ZoHoursModel::parent(const QModelIndex&) const { return QModelIndex(); }

int ZoHoursModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(zEntries.size());
}

int ZoHoursModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ZoHoursModel::data(const QModelIndex& index, int) const
{
    if (!index.isValid() || index.row() >= zEntries.size())
        return QVariant();
    return zEntries.at(index.row());
}

Qt::ItemFlags ZoHoursModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QHash<int, QByteArray> ZoHoursModel::roleNames() const { return {{Qt::DisplayRole, "display"}}; }

void ZoHoursModel::formatHours(int formatHours, double shiftHours)
{
    zFormat = formatHours;
    zHoursPerDay = shiftHours;
    rebuild();
    emit formatChanged();
}

void ZoHoursModel::rebuild()
{
    if (!zEntries.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(zEntries.size()) - 1);
        zEntries.clear();
        endRemoveRows();
    }
    QStringList entries;
    if (zFormat == 3) {
        // A day length that is no length gives no half days to offer.
        if (zHoursPerDay > 0) {
            const double step = zHoursPerDay * 0.5 * 60;
            const double end = zHoursPerDay * 5 * 60;
            for (double v = 0; v <= end + 1e-9; v += step)
                entries.append(hoursToText(v, zFormat, zHoursPerDay));
            entries.insert(1, hoursToText(zHoursPerDay * 0.25 * 60, zFormat, zHoursPerDay));
        }
    } else {
        for (int v = 0; v <= 1440; v += 30)
            entries.append(hoursToText(v, zFormat, -1));
        entries.insert(1, hoursToText(15, zFormat, -1));
    }
    if (!entries.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(entries.size()) - 1);
        zEntries = entries;
        endInsertRows();
    }
}

QString ZoHoursModel::complete(const QString& intermediate) const
{
    if (zFormat == 1 || zFormat == 2) {
        const QStringList parts = intermediate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool trailing = intermediate.endsWith(QLatin1Char(' '));
        switch (parts.size()) {
        case 0: return QStringLiteral("0 ");
        case 1:
            return trailing ? QStringLiteral("%1 %2 ").arg(parts.at(0), unitH()) : QStringLiteral("%1 ").arg(parts.at(0));
        case 2:
            if (parts.at(1).startsWith(unitH()))
                return trailing ? QStringLiteral("%1 %2 0 %3").arg(parts.at(0), unitH(), unitMin())
                                : QStringLiteral("%1 %2 ").arg(parts.at(0), unitH());
            return QStringLiteral("%1 %2").arg(parts.at(0), unitMin());
        default: return QStringLiteral("%1 %2 %3 %4").arg(parts.at(0), unitH(), parts.at(2), unitMin());
        }
    }
    if (zFormat == 3) {
        const QStringList parts = intermediate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QStringLiteral("%1 %2").arg(parts.isEmpty() ? QStringLiteral("0") : parts.at(0), unitD());
    }
    return intermediate;
}

QRegularExpression ZoHoursModel::validator() const
{
    switch (zFormat) {
    case 1:
        return QRegularExpression(
            QStringLiteral("(\\d+|\\d+\\s(%1|%2)|\\d+\\s%1\\s\\d+\\s%2)")
                .arg(QRegularExpression::escape(unitH()), QRegularExpression::escape(unitMin())));
    case 2:
        return QRegularExpression(QStringLiteral("\\d+\\s%1\\s\\d+\\s%2")
                                      .arg(QRegularExpression::escape(unitH()), QRegularExpression::escape(unitMin())));
    case 3:
        return QRegularExpression(
            QStringLiteral("\\d+(\\.\\d+)?|\\d+(\\.\\d+)?\\s%1").arg(QRegularExpression::escape(unitD())));
    default: return QRegularExpression(QStringLiteral("\\d+(\\.\\d+)?"));
    }
}

QVariant ZoHoursModel::value(const QString& text) const
{
    if (text.isEmpty())
        return zDefault;
    return hoursFromText(text, zFormat, zHoursPerDay);
}
