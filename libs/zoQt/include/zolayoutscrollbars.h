// ZoLayoutScrollBars: a grid layout that frames a scroll area with scroll bars of its own,
// outside the area and outside an optional header row and side column, so that header and
// side scroll with the area while the bars span the area alone. The area's own bars are
// switched off; the two pairs of bars follow each other both ways.
//
//     ZoLayoutScrollBars* bars = nullptr;                 // the owner's handle
//     auto* grid = new ZoLayoutScrollBars(this);
//     grid->setArea(view, &bars, header, side);
//     setLayout(grid);
//     setVValue(bars, 100);                                // scrolls the view
//
// The owner reaches the bars through the handle with the free functions below; each answers
// 0 (or does nothing) while the handle is still null.
//
// GUI thread.
#pragma once

#include <QGridLayout>

class QAbstractScrollArea;
class QScrollBar;

class ZoLayoutScrollBars : public QGridLayout {
    Q_OBJECT
public:
    // The bars are children of `parent`; the layout itself has no parent object.
    explicit ZoLayoutScrollBars(QWidget* parent);

    // Frames the area (not owned) and writes this layout into *handle (when given).
    void setArea(QAbstractScrollArea* area, ZoLayoutScrollBars** handle, QWidget* header = nullptr,
                 QWidget* side = nullptr);

    QScrollBar* horizontalBar() const { return zHBar; }
    QScrollBar* verticalBar() const { return zVBar; }
    QAbstractScrollArea* area() const { return zArea; }

private slots:
    void setRangeHBar(int min, int max);
    void setRangeVBar(int min, int max);
    void hActionTrigger(int act);
    void vActionTrigger(int act);

private:
    QScrollBar* zHBar;
    QScrollBar* zVBar;
    QAbstractScrollArea* zArea = nullptr;
};

// ---- The bars through the owner's handle ----

int hMaximum(ZoLayoutScrollBars* handle);
int hMinimum(ZoLayoutScrollBars* handle);
int hSingleStep(ZoLayoutScrollBars* handle);
int hPageStep(ZoLayoutScrollBars* handle);
int vMaximum(ZoLayoutScrollBars* handle);
int vMinimum(ZoLayoutScrollBars* handle);
int vSingleStep(ZoLayoutScrollBars* handle);
int vPageStep(ZoLayoutScrollBars* handle);
// Maximum above minimum.
bool hasHRange(ZoLayoutScrollBars* handle);
bool hasVRange(ZoLayoutScrollBars* handle);
int hValue(ZoLayoutScrollBars* handle);
int vValue(ZoLayoutScrollBars* handle);
void setHValue(ZoLayoutScrollBars* handle, int value);
void setVValue(ZoLayoutScrollBars* handle, int value);
void setValues(ZoLayoutScrollBars* handle, int h, int v);
void setHVisible(ZoLayoutScrollBars* handle, bool visible);
void setVVisible(ZoLayoutScrollBars* handle, bool visible);
void setHandle(ZoLayoutScrollBars** handle, ZoLayoutScrollBars* layout);
