// A line between groups of a StyleMenu.
import QtQuick
import QtQuick.Controls.Basic
import StyleSingleton 1.0
import StyleElements 1.0

MenuSeparator {
    contentItem: Rectangle {
        implicitWidth: Math.round(80 * StyleFonts.applicationScale)
        implicitHeight: Math.max(1, Math.round(StyleFonts.applicationScale))
        color: Style.colorBase
    }
}
