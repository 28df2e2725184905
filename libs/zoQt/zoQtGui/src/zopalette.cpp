// The two built-in colour sets of a style palette.
#include "zopalette.h"

namespace {

struct PaletteEntry {
    const char* key;
    const char* light;
    const char* dark;
};

// Both sets are written as the program has always shipped them; position 22 of the light
// set keeps its upper-case digits, which the parser reads without regard to case.
constexpr PaletteEntry kPalette[ZoConf::PaletteKeyCount] = {
    {"window", "#ffdadada", "#ff393939"},
    {"windowText", "#ff303030", "#ffdcdcdc"},
    {"tabMainBack", "#ffc6c6c6", "#ff222222"},
    {"tabMainFront", "#ff303030", "#ffaaaaaa"},
    {"button", "#ffd8d8d8", "#ff2b2b2b"},
    {"buttonText", "#ff5f5f5f", "#ffaaaaaa"},
    {"icons", "#ff5f5f5f", "#ffaaaaaa"},
    {"iconsActive", "#ff2f2f2f", "#ffeaeaea"},
    {"base", "#fff3f3f3", "#ff2b2b2b"},
    {"alternate", "#ffececec", "#ff313131"},
    {"tableVLine", "#ffd6d6d6", "#ff343434"},
    {"tableHLine", "#ffd6d6d6", "#ff343434"},
    {"text", "#ff303030", "#ffdcdcdc"},
    {"forumBackground", "#ffdadada", "#ff393939"},
    {"messageBackground", "#fffbfbfb", "#ff454545"},
    {"current", "#ff5f5f5f", "#ffeaeaea"},
    {"highlight", "#ffadadad", "#ffaaaaaa"},
    {"activeBackground", "#ff4478fa", "#ff4478fa"},
    {"activeForeground", "#fffafafa", "#fffafafa"},
    {"good", "#ff4c8c34", "#ff4c8c34"},
    {"bad", "#ffba3133", "#ffbe4459"},
    {"progressBackground", "#ff9daccc", "#ff2e384c"},
    {"progressForeground", "#ff6892FA", "#ff385eaf"},
    {"progressDone", "#ff576f00", "#ff587001"},
    {"ganttTask", "#ff868686", "#ff979797"},
    {"ganttEvent", "#ffa8a8a8", "#ffe1e1e1"},
    {"ganttLink", "#ff737373", "#ffbfbfbf"},
    {"ganttVacation", "#ffc3c3c3", "#ff343434"},
    {"ganttVLine", "#ff797979", "#ff585858"},
    {"ganttHLine", "#ffa8a8a8", "#ff585858"},
    {"ganttUnderload", "#ff385eaf", "#ff385eaf"},
    {"ganttNormal", "#ff576f00", "#ff587001"},
    {"ganttOverload", "#ffda584e", "#ffec5252"},
    {"definition", "#ffd8755c", "#ffd8755c"},
    {"review", "#ffd54f77", "#ffd54f77"},
    {"report", "#ffccc86c", "#ffccc86c"},
    {"note", "#ffababab", "#ffababab"},
    {"clientReview", "#ff6aae6a", "#ff6aae6a"},
    {"resourceReport", "#ff8c8cb2", "#ff8c8cb2"},
};

} // namespace

QLatin1StringView ZoConf::paletteKeyName(int key)
{
    if (key < 0 || key >= PaletteKeyCount)
        return QLatin1StringView();
    return QLatin1StringView(kPalette[key].key);
}

ZoConf::PaletteColors& initPaletteColors(ZoConf::PaletteColors& colors, int kind)
{
    for (int i = 0; i < ZoConf::PaletteKeyCount; ++i)
        colors[i] = QColor::fromString(QLatin1StringView(kind == 0 ? kPalette[i].dark : kPalette[i].light));
    return colors;
}
