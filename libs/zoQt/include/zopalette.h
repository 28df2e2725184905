// The built-in colours of a style palette: 39 named colours in a fixed order, one set for
// dark themes (kind 0) and one for light themes (any other kind). The palette records of
// the style settings take their defaults from here; nothing else reads a set.
//
//     ZoConf::PaletteColors colors;
//     initPaletteColors(colors, 1);                    // the light set
//     colors[ZoConf::ProgressForeground];              // #ff6892fa
#pragma once

#include <QColor>
#include <QLatin1StringView>

#include <array>

namespace ZoConf {

// Positions of the palette colours, in the order of the palette record's keys ("window" is
// WindowColor: ZoConf::Window is the window keeper of <zokeepers.h>).
enum PaletteKey : int {
    WindowColor,
    WindowText,
    TabMainBack,
    TabMainFront,
    Button,
    ButtonText,
    Icons,
    IconsActive,
    Base,
    Alternate,
    TableVLine,
    TableHLine,
    Text,
    ForumBackground,
    MessageBackground,
    Current,
    Highlight,
    ActiveBackground,
    ActiveForeground,
    Good,
    Bad,
    ProgressBackground,
    ProgressForeground,
    ProgressDone,
    GanttTask,
    GanttEvent,
    GanttLink,
    GanttVacation,
    GanttVLine,
    GanttHLine,
    GanttUnderload,
    GanttNormal,
    GanttOverload,
    Definition,
    Review,
    Report,
    Note,
    ClientReview,
    ResourceReport,
    PaletteKeyCount
};

using PaletteColors = std::array<QColor, PaletteKeyCount>;

// The record key of a position ("window", "windowText"...).
QLatin1StringView paletteKeyName(int key);

} // namespace ZoConf

// Fills `colors` with the dark set for kind 0 and the light set otherwise; returns it.
ZoConf::PaletteColors& initPaletteColors(ZoConf::PaletteColors& colors, int kind);
