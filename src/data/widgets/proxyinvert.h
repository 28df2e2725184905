// ProxyInvert and the activity proxies: lists of one kind of object for combo boxes and lists.
//
// ProxyInvert hides the rows whose objects another model already holds, so a picker offers
// only what is not chosen yet:
//
//     ProxyInvert* free = new ProxyInvert(this);
//     free->setSourceModel(allUsers);
//     free->setInvertModel(chosenUsers);   // a removal there brings the row back here
//
// ProxyActivities draws each activity's colour swatch and shows the row of no activity (id 0)
// faded in italics; ProxyActivitiesWithout0 leaves that row out. GUI thread only.
#pragma once

#include "qmodelabstract.h"

class IFaceAbstract;

class ProxyInvert : public QModelProxy {
    Q_OBJECT
public:
    explicit ProxyInvert(QObject* parent = nullptr);

    // Follows the model's removals and data changes by filtering again.
    void setInvertModel(IFaceAbstract* model);

    IFaceAbstract* invertModel = nullptr;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

class ProxyActivities : public ProxyInvert {
    Q_OBJECT
public:
    // Columns of the activity list.
    static constexpr int idColumn = 1;
    static constexpr int nameColumn = 4;
    static constexpr int colourColumn = 6;

    explicit ProxyActivities(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class ProxyActivitiesWithout0 : public ProxyActivities {
    Q_OBJECT
public:
    using ProxyActivities::ProxyActivities;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// The italic font of the rows that stand for "none": the user's font, else the application's.
QFont noneRowFont();
// Their faded text colour.
QColor noneRowColour();
// What a "none" row shows for the role: the text (also as tool tip), the italic font and the
// faded colour; an invalid variant for the other roles.
QVariant noneRowData(int role, const QString& text);
