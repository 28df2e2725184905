// A popup list to pick from: a search header that filters as the user types, the items
// sorted by one role, each with an icon and a text. A click reports the item; with single
// selection only the last one clicked stays selected.
//
// The owner gives the model (any list model), the roles to read from it, the filter
// (function(item, text) -> bool, item holding the roles) and the icon of an item
// (function(item) -> url).
import QtQuick
import QtQuick.Controls.Basic
import StyleSingleton 1.0
import StyleElements 1.0

Popup {
    id: control

    property var model: null
    property var roles: ["id", "name", "email"]
    property string idRole: "id"
    property string textRole: "name"
    property string sortRole: ""
    property bool singleSelection: true
    // Grows with its items up to its height instead of keeping it.
    property bool fit: true
    property bool searchHeader: true
    property alias filterText: search.text
    property var filter: null
    property var itemIcon: null
    property real iconSize: 26 * StyleFonts.applicationScale
    // The items that pass the filter, in their order.
    readonly property alias count: list.count
    property var selectedIds: []

    signal clicked(int index, var id, var value, bool selected)

    width: Math.round(280 * StyleFonts.applicationScale)
    height: fit ? Math.min(Math.round(360 * StyleFonts.applicationScale), implicitHeight)
                : Math.round(360 * StyleFonts.applicationScale)
    padding: Math.round(6 * StyleFonts.applicationScale)
    focus: true
    modal: false

    background: Rectangle {
        color: Style.colorBase
        border.color: Style.colorBoxPassiveBorder
        border.width: 1
        radius: Math.round(6 * StyleFonts.applicationScale)
    }

    // Reads every row of the model through its delegates' role properties.
    Repeater {
        id: reader
        model: control.model
        delegate: Item {
            required property var model
            required property int index
            visible: false
        }
        onItemAdded: rebuildTimer.restart()
        onItemRemoved: rebuildTimer.restart()
    }

    Timer {
        id: rebuildTimer
        interval: 0
        onTriggered: control.rebuild()
    }

    property var rows: []

    function rebuild() {
        var all = []
        for (var i = 0; i < reader.count; ++i) {
            var item = reader.itemAt(i)
            if (!item)
                continue
            var row = { "row": i }
            for (var r = 0; r < roles.length; ++r)
                row[roles[r]] = item.model[roles[r]]
            all.push(row)
        }
        rows = all
        applyFilter()
    }

    function applyFilter() {
        var text = search.text
        var shown = rows.filter(function (row) { return !filter || filter(row, text) })
        if (sortRole.length > 0) {
            var key = sortRole
            shown.sort(function (a, b) {
                return String(a[key]).localeCompare(String(b[key]))
            })
        }
        list.model = shown
    }

    function isSelected(id) { return selectedIds.indexOf(id) >= 0 }

    function pick(index) {
        var item = list.model[index]
        if (!item)
            return
        var id = item[idRole]
        var on = !isSelected(id)
        if (singleSelection)
            selectedIds = on ? [id] : []
        else
            selectedIds = on ? selectedIds.concat([id]) : selectedIds.filter(function (x) { return x !== id })
        clicked(item.row, id, item[textRole], on)
    }

    onFilterChanged: applyFilter()
    onSortRoleChanged: applyFilter()
    onModelChanged: rebuildTimer.restart()
    onOpened: search.forceActiveFocus()

    contentItem: Column {
        spacing: Math.round(4 * StyleFonts.applicationScale)

        TextField {
            id: search
            objectName: "exchangeSearch"
            visible: control.searchHeader
            width: parent.width
            placeholderText: qsTr("Search")
            placeholderTextColor: Style.colorShadyText
            font.pixelSize: StyleFonts.sizeBaseFont
            font.family: Style.fontFamily
            color: Style.colorText
            background: Rectangle {
                color: Style.colorAlternate
                radius: Math.round(4 * StyleFonts.applicationScale)
                border.color: search.activeFocus ? Style.colorBoxActiveBorder : Style.colorBoxPassiveBorder
            }
            onTextChanged: control.applyFilter()
        }

        ListView {
            id: list
            objectName: "exchangeList"
            width: parent.width
            height: control.fit ? Math.min(contentHeight, Math.round(320 * StyleFonts.applicationScale))
                                : control.availableHeight - (search.visible ? search.height + parent.spacing : 0)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: []

            delegate: Rectangle {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view.width
                height: Math.round(control.iconSize + 8 * StyleFonts.applicationScale)
                radius: Math.round(4 * StyleFonts.applicationScale)
                color: control.isSelected(modelData[control.idRole]) ? Style.colorListCurrentBg
                       : hover.containsMouse ? Style.colorListActiveBg : "transparent"

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: Math.round(6 * StyleFonts.applicationScale)
                    spacing: Math.round(8 * StyleFonts.applicationScale)

                    StyleAvatar {
                        width: Math.round(control.iconSize)
                        height: width
                        name: String(entry.modelData[control.textRole])
                        source: control.itemIcon ? control.itemIcon(entry.modelData) : ""
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(entry.modelData[control.textRole])
                        color: Style.colorText
                        font.family: Style.fontFamily
                        font.pixelSize: StyleFonts.sizeBaseFont
                        elide: Text.ElideRight
                        width: entry.width - control.iconSize - 24 * StyleFonts.applicationScale
                    }
                }

                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: control.pick(entry.index)
                }
            }
        }
    }
}
