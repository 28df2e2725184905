// A pop-up menu in the style's colours and fonts. Items are Actions (or sub-menus) added
// while it is built; separators are StyleMenuSeparator.
import QtQuick
import QtQuick.Controls.Basic
import StyleSingleton 1.0
import StyleElements 1.0

Menu {
    id: styleMenu
    font.family: Style.fontFamily
    font.pixelSize: StyleFonts.sizeBaseFont

    delegate: MenuItem {
        id: item
        implicitHeight: Math.round(26 * StyleFonts.applicationScale)
        font: styleMenu.font
        contentItem: Text {
            leftPadding: item.checkable ? item.indicator.width : 0
            text: item.text
            font: item.font
            color: !item.enabled ? Style.colorShadyText
                 : item.highlighted ? Style.colorListActiveText : Style.colorText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        arrow: Text {
            x: item.width - width - item.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            visible: item.subMenu !== null
            text: "\u203A"
            font: item.font
            color: Style.colorText
        }
        background: Rectangle {
            implicitWidth: Math.round(200 * StyleFonts.applicationScale)
            color: item.highlighted ? Style.colorListActiveBg : "transparent"
        }
    }

    background: Rectangle {
        implicitWidth: Math.round(200 * StyleFonts.applicationScale)
        color: Style.colorWindow
        border.color: Style.colorBarBorder
        border.width: 1
    }
}
