// The rich-text editor's view: the Markdown editor page in a web view of its own profile.
// "editorObject" is the editor's WebEditorObject: it gives the page's address and the spell
// checking, and hears when the view takes the focus.
import QtQuick
import QtQuick.Controls.Basic
import QtWebEngine
import StyleSingleton 1.0
import StyleElements 1.0

Rectangle {
    id: root
    color: Style.colorBase
    focus: false

    Loader {
        id: loader
        anchors.fill: parent
        asynchronous: true
        focus: true
        visible: status === Loader.Ready
        sourceComponent: editorComponent
    }

    Component {
        id: editorComponent

        FocusScope {
            WebEngineView {
                id: webView
                objectName: "webView"
                anchors.fill: parent
                focus: true
                backgroundColor: Style.colorBase
                url: editorObject.url

                property bool isSpell: editorObject.isSpell
                property var spellSelected: editorObject.spellDictList

                profile: WebEngineProfile {
                    offTheRecord: true
                }

                onIsSpellChanged: profile.spellCheckEnabled = isSpell
                onSpellSelectedChanged: profile.spellCheckLanguages = spellSelected

                Component.onCompleted: {
                    // The page is ours and local: it reaches no other site (its own policy
                    // allows only its channel on the loopback address). It needs its file
                    // neighbours: without them it does not load.
                    settings.localContentCanAccessRemoteUrls = false
                    settings.localStorageEnabled = true
                    settings.localContentCanAccessFileUrls = true
                    settings.javascriptCanOpenWindows = false
                    settings.autoLoadImages = false
                    profile.spellCheckLanguages = spellSelected
                    profile.spellCheckEnabled = isSpell
                }

                onActiveFocusChanged: {
                    if (activeFocus)
                        editorObject.checkConnection()
                }

                // The page's own complaints go to the program's log.
                onJavaScriptConsoleMessage: function(level, message, lineNumber, sourceID) {
                    if (level !== WebEngineView.InfoMessageLevel)
                        console.warn("md-editor:", sourceID + ":" + lineNumber, message)
                }

                onContextMenuRequested: function(request) {
                    request.accepted = true
                    contextMenu.show(request)
                }
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                hoverEnabled: false
                // Plain wheels scroll the page; Ctrl with the wheel would zoom it and is eaten.
                onWheel: function(wheel) {
                    wheel.accepted = (wheel.modifiers & Qt.ControlModifier) !== 0
                }
            }

            StyleMenu {
                id: contextMenu
                objectName: "contextMenu"

                property var suggestionItems: []
                readonly property var mainLanguages: ["en_US", "ru_RU", "de_DE", "fr_FR"]
                readonly property var moreLanguages: [
                    "af_ZA", "az_AZ", "be_BY", "bg_BG", "bn_BD", "cs_CZ", "da_DK", "el_GR", "fa_IR",
                    "ga_IE", "gl_ES", "he_IL", "hr_HR", "hu_HU", "id_ID", "is_IS", "it_IT", "kk_KZ",
                    "ku_TR", "lt_LT", "lv_LV", "mg_MG", "mi_NZ", "mk_MK", "mn_MN", "ms_MY", "nb_NO",
                    "ne_NP", "nl_NL", "nn_NO", "ny_MW", "oc_FR", "pl_PL", "pt_PT", "ro_RO", "sk_SK",
                    "sl_SI", "sr_SR", "sv_SE", "tr_TR", "vi_VN"]
                property var editFlags: 0

                onClosed: webView.forceActiveFocus()

                function languageTitle(code) {
                    var name = Qt.locale(code).nativeLanguageName
                    return name.length > 0 ? name.charAt(0).toUpperCase() + name.slice(1) : code
                }

                function show(request) {
                    for (var i = 0; i < suggestionItems.length; ++i) {
                        if (suggestionItems[i].isSeparator)
                            contextMenu.removeItem(suggestionItems[i])
                        else
                            contextMenu.removeAction(suggestionItems[i])
                        suggestionItems[i].destroy()
                    }
                    var made = []
                    var words = request.spellCheckerSuggestions
                    for (var w = 0; w < words.length; ++w) {
                        var action = suggestionComponent.createObject(contextMenu, {text: words[w]})
                        contextMenu.insertAction(w, action)
                        made.push(action)
                    }
                    if (words.length > 0) {
                        var line = separatorComponent.createObject(null)
                        contextMenu.insertItem(words.length, line)
                        made.push(line)
                    }
                    suggestionItems = made
                    editFlags = request.editFlags
                    contextMenu.popup(webView, request.position.x, request.position.y)
                }

                Component {
                    id: suggestionComponent
                    Action {
                        property bool isSeparator: false
                        onTriggered: webView.replaceMisspelledWord(text)
                    }
                }
                Component {
                    id: separatorComponent
                    StyleMenuSeparator {
                        property bool isSeparator: true
                    }
                }
                Component {
                    id: languageComponent
                    Action {
                        property string code
                        text: contextMenu.languageTitle(code)
                        checkable: true
                        checked: webView.spellSelected.indexOf(code) >= 0
                        onTriggered: editorObject.turnSpellDict(code, checked)
                    }
                }

                Action {
                    text: qsTr("Enable spell check")
                    checkable: true
                    checked: webView.isSpell
                    onTriggered: editorObject.isSpell = checked
                }
                StyleMenu {
                    id: languagesMenu
                    title: qsTr("Spell check languages")
                    StyleMenu {
                        id: moreMenu
                        title: qsTr("More languages")
                    }
                    Component.onCompleted: {
                        var i
                        for (i = contextMenu.mainLanguages.length - 1; i >= 0; --i)
                            languagesMenu.insertAction(0, languageComponent.createObject(languagesMenu,
                                                       {code: contextMenu.mainLanguages[i]}))
                        for (i = 0; i < contextMenu.moreLanguages.length; ++i)
                            moreMenu.addAction(languageComponent.createObject(moreMenu,
                                               {code: contextMenu.moreLanguages[i]}))
                    }
                }
                StyleMenuSeparator {}
                Action {
                    text: qsTr("Undo")
                    enabled: (contextMenu.editFlags & ContextMenuRequest.CanUndo) !== 0
                    onTriggered: webView.triggerWebAction(WebEngineView.Undo)
                }
                Action {
                    text: qsTr("Redo")
                    enabled: (contextMenu.editFlags & ContextMenuRequest.CanRedo) !== 0
                    onTriggered: webView.triggerWebAction(WebEngineView.Redo)
                }
                StyleMenuSeparator {}
                Action {
                    text: qsTr("Copy")
                    enabled: (contextMenu.editFlags & ContextMenuRequest.CanCopy) !== 0
                    onTriggered: webView.triggerWebAction(WebEngineView.Copy)
                }
                Action {
                    text: qsTr("Paste")
                    enabled: (contextMenu.editFlags & ContextMenuRequest.CanPaste) !== 0
                    onTriggered: webView.triggerWebAction(WebEngineView.Paste)
                }
                Action {
                    text: qsTr("Paste as plain text")
                    onTriggered: webView.triggerWebAction(WebEngineView.PasteAndMatchStyle)
                }
            }
        }
    }
}
