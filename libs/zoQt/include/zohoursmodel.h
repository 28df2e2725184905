// ZoHoursModel: the ready-made choices of an effort field (planned or spent time) in the
// user's hours format, for QML editors, with the completion and the check of typed text. A
// value is a number of minutes (<zotimetexts.h> turns it into text).
//
//     auto* hours = new ZoHoursModel(this);
//     hours->formatHours(app->hoursFormat(), app->shiftHours());
//     connect(app, SIGNAL(formatHoursChanged(int, double)), hours, SLOT(formatHours(int, double)));
//     // QML: ComboBox { model: hours; validator: RegularExpressionValidator { regularExpression: hours.validator } }
//
// Formats: 0 (or less) decimal hours, 1 hours and minutes with zero parts left out, 2 both
// parts, 3 days of the given length. GUI thread.
#pragma once

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

class ZoHoursModel : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(QRegularExpression validator READ validator NOTIFY formatChanged)
public:
    explicit ZoHoursModel(QObject* parent = nullptr);
    ~ZoHoursModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The entry's text, whatever the role.
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Typed text with the next unit word added ("2 " gives "2 h ", "2 h 30" gives "2 h 30 min").
    Q_INVOKABLE QString complete(const QString& intermediate) const;
    // Accepts the typed text of the current format.
    QRegularExpression validator() const;
    // The minutes of the text; the default value for an empty text.
    QVariant value(const QString& text) const;
    void setDefaultValue(const QVariant& value) { zDefault = value; }

    int format() const { return zFormat; }
    double hoursPerDay() const { return zHoursPerDay; }

signals:
    void formatChanged();

public slots:
    void formatHours(int formatHours, double shiftHours);

private:
    void rebuild();

    int zFormat = -1;
    double zHoursPerDay = -1.0;
    QVariant zDefault;
    QStringList zEntries;
};
