// The scroll-bar layout.
#include "zolayoutscrollbars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// A range this short is a rounding leftover, not something to scroll.
constexpr int kMinScrollMax = 5;

void copyBar(QScrollBar* to, const QScrollBar* from)
{
    to->setRange(from->minimum(), from->maximum());
    to->setSingleStep(from->singleStep());
    to->setPageStep(from->pageStep());
}

void followRange(QScrollBar* to, const QScrollBar* from, int min, int max)
{
    const QSignalBlocker blocker(to);
    to->setRange(min, max >= kMinScrollMax ? max : 0);
    if (from) {
        to->setSingleStep(from->singleStep());
        to->setPageStep(from->pageStep());
    }
}

} // namespace

ZoLayoutScrollBars::ZoLayoutScrollBars(QWidget* parent)
    : QGridLayout(), zHBar(nullptr), zVBar(nullptr)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    zVBar = new QScrollBar(Qt::Vertical, parent);
    zHBar = new QScrollBar(Qt::Horizontal, parent);
    addWidget(zVBar, 1, 2);
    addWidget(zHBar, 2, 1);
}

void ZoLayoutScrollBars::setArea(QAbstractScrollArea* area, ZoLayoutScrollBars** handle, QWidget* header,
                                 QWidget* side)
{
    if (!area)
        return;
    zArea = area;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* areaH = area->horizontalScrollBar();
    QScrollBar* areaV = area->verticalScrollBar();
    copyBar(zHBar, areaH);
    copyBar(zVBar, areaV);
    connect(zHBar, SIGNAL(valueChanged(int)), areaH, SLOT(setValue(int)), Qt::UniqueConnection);
    connect(zVBar, SIGNAL(valueChanged(int)), areaV, SLOT(setValue(int)), Qt::UniqueConnection);
    connect(areaH, SIGNAL(actionTriggered(int)), this, SLOT(hActionTrigger(int)), Qt::UniqueConnection);
    connect(areaV, SIGNAL(actionTriggered(int)), this, SLOT(vActionTrigger(int)), Qt::UniqueConnection);
    connect(areaH, SIGNAL(rangeChanged(int,int)), this, SLOT(setRangeHBar(int,int)), Qt::UniqueConnection);
    connect(areaV, SIGNAL(rangeChanged(int,int)), this, SLOT(setRangeVBar(int,int)), Qt::UniqueConnection);
    setHandle(handle, this);
    addWidget(area, 1, 1);
    if (header)
        addWidget(header, 0, 1);
    if (side)
        addWidget(side, 1, 0);
}

void ZoLayoutScrollBars::setRangeHBar(int min, int max)
{
    followRange(zHBar, zArea ? zArea->horizontalScrollBar() : nullptr, min, max);
}

void ZoLayoutScrollBars::setRangeVBar(int min, int max)
{
    followRange(zVBar, zArea ? zArea->verticalScrollBar() : nullptr, min, max);
}

void ZoLayoutScrollBars::hActionTrigger(int)
{
    if (!zArea)
        return;
    const QSignalBlocker blocker(zHBar);
    zHBar->setValue(zArea->horizontalScrollBar()->sliderPosition());
}

void ZoLayoutScrollBars::vActionTrigger(int)
{
    if (!zArea)
        return;
    const QSignalBlocker blocker(zVBar);
    zVBar->setValue(zArea->verticalScrollBar()->sliderPosition());
}

// ---- Handle functions ----

namespace {

QScrollBar* hBar(ZoLayoutScrollBars* handle) { return handle ? handle->horizontalBar() : nullptr; }
QScrollBar* vBar(ZoLayoutScrollBars* handle) { return handle ? handle->verticalBar() : nullptr; }

template <class F> int readBar(QScrollBar* bar, F read) { return bar ? read(bar) : 0; }

} // namespace

int hMaximum(ZoLayoutScrollBars* handle) { return readBar(hBar(handle), [](QScrollBar* b) { return b->maximum(); }); }
int hMinimum(ZoLayoutScrollBars* handle) { return readBar(hBar(handle), [](QScrollBar* b) { return b->minimum(); }); }
int hSingleStep(ZoLayoutScrollBars* handle)
{
    return readBar(hBar(handle), [](QScrollBar* b) { return b->singleStep(); });
}
int hPageStep(ZoLayoutScrollBars* handle) { return readBar(hBar(handle), [](QScrollBar* b) { return b->pageStep(); }); }
int vMaximum(ZoLayoutScrollBars* handle) { return readBar(vBar(handle), [](QScrollBar* b) { return b->maximum(); }); }
int vMinimum(ZoLayoutScrollBars* handle) { return readBar(vBar(handle), [](QScrollBar* b) { return b->minimum(); }); }
int vSingleStep(ZoLayoutScrollBars* handle)
{
    return readBar(vBar(handle), [](QScrollBar* b) { return b->singleStep(); });
}
int vPageStep(ZoLayoutScrollBars* handle) { return readBar(vBar(handle), [](QScrollBar* b) { return b->pageStep(); }); }
bool hasHRange(ZoLayoutScrollBars* handle) { return hMaximum(handle) - hMinimum(handle) > 0; }
bool hasVRange(ZoLayoutScrollBars* handle) { return vMaximum(handle) - vMinimum(handle) > 0; }
int hValue(ZoLayoutScrollBars* handle) { return readBar(hBar(handle), [](QScrollBar* b) { return b->value(); }); }
int vValue(ZoLayoutScrollBars* handle) { return readBar(vBar(handle), [](QScrollBar* b) { return b->value(); }); }

void setHValue(ZoLayoutScrollBars* handle, int value)
{
    if (QScrollBar* bar = hBar(handle))
        bar->setValue(value);
}

void setVValue(ZoLayoutScrollBars* handle, int value)
{
    if (QScrollBar* bar = vBar(handle))
        bar->setValue(value);
}

void setValues(ZoLayoutScrollBars* handle, int h, int v)
{
    setHValue(handle, h);
    setVValue(handle, v);
}

void setHVisible(ZoLayoutScrollBars* handle, bool visible)
{
    if (QScrollBar* bar = hBar(handle))
        bar->setVisible(visible);
}

void setVVisible(ZoLayoutScrollBars* handle, bool visible)
{
    if (QScrollBar* bar = vBar(handle))
        bar->setVisible(visible);
}

void setHandle(ZoLayoutScrollBars** handle, ZoLayoutScrollBars* layout)
{
    if (handle)
        *handle = layout;
}
