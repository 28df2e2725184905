// A person's round picture; the initials of the name while the picture is not there.
import QtQuick
import StyleSingleton 1.0

Rectangle {
    id: avatar
    property url source
    property string name: ""

    radius: width / 2
    color: Style.colorActiveBackground
    clip: true

    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: {
            var words = avatar.name.trim().split(/\s+/)
            var letters = words.length > 0 && words[0].length > 0 ? words[0][0] : ""
            if (words.length > 1 && words[1].length > 0)
                letters += words[1][0]
            return letters.toUpperCase()
        }
        color: Style.colorActiveForeground
        font.family: Style.fontFamily
        font.pixelSize: Math.max(6, Math.round(avatar.height * 0.4))
    }

    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        // Asked for once the avatar has its size.
        source: avatar.width > 0 && avatar.height > 0 ? avatar.source : ""
        sourceSize.width: avatar.width
        sourceSize.height: avatar.height
        asynchronous: false
        cache: false
    }
}
