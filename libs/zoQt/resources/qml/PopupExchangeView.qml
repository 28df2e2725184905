// The people picker: a transparent window around one exchange list. "viewerObject" is the
// ZoPopupExchangeView that made it.
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import StyleSingleton 1.0
import StyleElements 1.0

Window {
    id: window
    visible: false
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.NoDropShadowWindowHint
    width: Math.round(exchange.width + 40 * StyleFonts.applicationScale)
    height: Math.round(exchange.height + 40 * StyleFonts.applicationScale)

    onVisibleChanged: {
        if (!visible)
            viewerObject.closed()
        else if (active)
            exchange.open()     // shown again while it kept the activation
    }
    onActiveChanged: {
        if (active)
            exchange.open()
        else
            exchange.close()
    }

    StylePopupExchange {
        id: exchange
        objectName: "exchange"
        x: Math.round((window.width - width) / 2)
        y: Math.round(15 * StyleFonts.applicationScale)
        model: viewerObject.model
        singleSelection: true
        fit: false
        closePolicy: Popup.CloseOnEscape
        searchHeader: true
        sortRole: "name"
        filter: function (item, text) {
            return text.length === 0 || Style.textContains(String(item.name), text)
                    || Style.textContains(String(item.email), text)
        }
        itemIcon: function (item) { return "image://pellora/user/" + item.id + "/" + "0" }
        onClicked: function (index, id, value, selected) {
            viewerObject.activated(id)
            exchange.close()
        }
        onClosed: window.visible = false
        Component.onCompleted: open()
    }
}
