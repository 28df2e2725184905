// The support chat window: the chat page's address from its model, until the chat itself
// is shown here.
import QtQuick

Window {
    id: root
    color: "white"

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            font.bold: true
            text: qsTr("Support Chat")
        }
        Text {
            objectName: "supportPage"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            text: modelObject ? modelObject.pageUrl : ""
            color: "#336699"
            MouseArea {
                anchors.fill: parent
                onClicked: Qt.openUrlExternally(parent.text)
            }
        }
    }
}
