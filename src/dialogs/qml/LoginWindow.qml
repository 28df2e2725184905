// The login window: the login column on the left (or the settings column while the settings
// toggle is on), the brand banner on the right, and the brand selection instead of both when
// the server offers several brands. Everything it does goes through "loginObject".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import StyleSingleton 1.0

Window {
    id: root
    objectName: "loginWindow"
    readonly property real scale: Style.applicationScale > 0 ? Style.applicationScale : 1
    readonly property bool ready: !loginObject.hasPass || passField.text.length > 0
    property bool settingsOpen: false

    title: loginObject.windowTitle
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 960 * scale
    height: 620 * scale
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    // The current theme's colours, for every control of the window; a theme chosen here shows
    // at once.
    palette.window: Style.colorWindow
    palette.windowText: Style.colorWindowText
    palette.base: Style.colorBase
    palette.alternateBase: Style.colorAlternate
    palette.text: Style.colorText
    palette.button: Style.colorButton
    palette.buttonText: Style.colorButtonText
    palette.highlight: Style.colorHighlight
    color: Style.colorWindow

    onVisibleChanged: {
        if (visible) {
            x = screen.virtualX + (screen.width - width) / 2
            y = screen.virtualY + (screen.height - height) / 2
            passField.text = loginObject.currentPass
        } else {
            loginObject.dismiss()
        }
    }

    function login() {
        if (passField.text !== loginObject.currentPass && passField.activeFocus)
            loginObject.currentPass = passField.text
        if (root.ready)
            loginObject.connectDefault()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !root.settingsOpen && !userField.activeFocus && !passField.activeFocus && root.ready
        onActivated: root.login()
    }

    Connections {
        target: loginObject
        function onFocusOnPass() {
            passField.forceActiveFocus()
            passField.selectAll()
        }
        function onCurrentChanged() {
            if (!passField.activeFocus)
                passField.text = loginObject.currentPass
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: loginObject.brandSelection.length < 2

        // Login column.
        ColumnLayout {
            objectName: "loginColumn"
            visible: !root.settingsOpen
            Layout.preferredWidth: root.width / 2
            Layout.fillHeight: true
            Layout.margins: 48 * root.scale
            spacing: 12 * root.scale

            Image {
                source: "image://pellora/appLogo/" + loginObject.brandCounter
                sourceSize: Qt.size(72 * root.scale, 72 * root.scale)
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: loginObject.loginTitle
                font.pixelSize: 22 * root.scale
                Layout.alignment: Qt.AlignHCenter
            }
            ComboBox {
                id: userField
                objectName: "userField"
                editable: true
                model: loginObject.modelUserList
                textRole: "name"
                editText: loginObject.currentUser
                Layout.fillWidth: true
                onEditTextChanged: if (activeFocus) loginObject.currentUser = editText
                onActivated: (index) => loginObject.selectUser(index)
                onAccepted: if (root.ready) root.login()
                Label {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("email")
                    opacity: 0.5
                    visible: userField.editText.length === 0
                }
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: passField
                    objectName: "passField"
                    placeholderText: qsTr("password")
                    echoMode: eye.checked ? TextInput.Normal : TextInput.Password
                    Layout.fillWidth: true
                    onActiveFocusChanged: {
                        if (activeFocus && !loginObject.hasPass)
                            text = ""
                        else if (!activeFocus && text !== loginObject.currentPass)
                            loginObject.currentPass = text
                    }
                    onAccepted: {
                        loginObject.currentPass = text
                        if (root.ready)
                            loginObject.connectDefault()
                    }
                }
                ToolButton {
                    id: eye
                    checkable: true
                    text: "\u25C9"
                    visible: loginObject.hasPass || passField.activeFocus
                }
            }
            CheckBox {
                objectName: "rememberMe"
                text: qsTr("Remember me")
                checked: loginObject.savePass
                onToggled: loginObject.savePass = checked
            }
            RowLayout {
                Button {
                    text: qsTr("Forgot password?")
                    flat: true
                    onClicked: loginObject.openForgot()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "loginButton"
                    text: qsTr("Log in")
                    highlighted: true
                    enabled: root.ready
                    onClicked: root.login()
                }
            }
            Button {
                text: qsTr("Sign up")
                flat: true
                Layout.alignment: Qt.AlignHCenter
                onClicked: loginObject.openRegistration()
            }
            Item { Layout.fillHeight: true }
        }

        // Settings column.
        ColumnLayout {
            objectName: "settingsColumn"
            visible: root.settingsOpen
            Layout.preferredWidth: root.width / 2
            Layout.fillHeight: true
            Layout.margins: 48 * root.scale
            spacing: 12 * root.scale

            RowLayout {
                ToolButton {
                    text: "\u2190"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Back to login")
                    onClicked: root.settingsOpen = false
                }
                Label {
                    text: qsTr("Settings")
                    font.pixelSize: 22 * root.scale
                }
            }
            Switch {
                objectName: "autoLoginSwitch"
                text: qsTr("Login automatically")
                checked: loginObject.autoLogin
                onToggled: loginObject.autoLogin = checked
            }
            Item { Layout.fillHeight: true }
        }

        // Right area.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            Image {
                source: "image://pellora/appBanner/" + loginObject.brandCounter
                sourceSize: Qt.size(root.width / 2, root.height - 48 * root.scale)
                fillMode: Image.PreserveAspectCrop
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            RowLayout {
                Layout.margins: 8 * root.scale
                Item { Layout.fillWidth: true }
                Button {
                    text: qsTr("Support")
                    flat: true
                    onClicked: loginObject.openSupport()
                }
                Button {
                    objectName: "settingsToggle"
                    text: qsTr("Settings")
                    checkable: true
                    checked: root.settingsOpen
                    onToggled: root.settingsOpen = checked
                }
            }
        }
    }

    // Brand selection.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 48 * root.scale
        visible: loginObject.brandSelection.length > 1
        property int chosen: -1
        id: brandBlock

        Label {
            text: qsTr("Brand selection")
            font.pixelSize: 22 * root.scale
        }
        ListView {
            orientation: ListView.Horizontal
            model: loginObject.brandSelection
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            delegate: ItemDelegate {
                width: (brandBlock.width) / 3
                height: ListView.view.height
                highlighted: brandBlock.chosen === index
                onClicked: brandBlock.chosen = index
                contentItem: ColumnLayout {
                    Image {
                        source: "image://pellora/brandLogo/" + modelData
                        sourceSize: Qt.size(128, 128)
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        text: modelData
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }
        }
        Button {
            text: qsTr("Confirm and login")
            enabled: brandBlock.chosen >= 0
            Layout.alignment: Qt.AlignHCenter
            onClicked: loginObject.selectBrand(brandBlock.chosen)
        }
    }
}
