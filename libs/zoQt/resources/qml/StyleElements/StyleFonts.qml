// The font sizes of the library's QML controls, in pixels, grown with the interface scale and
// the user's font.
pragma Singleton
import QtQuick
import StyleSingleton 1.0

QtObject {
    readonly property real applicationScale: Style.applicationScale > 0 ? Style.applicationScale : 1.0
    // The user's font size in points over 10.
    readonly property real fontBase: Style.fontMultiplier > 0 ? Style.fontMultiplier : 1.0
    readonly property int sizeBaseFont: Math.round(13 * applicationScale * fontBase)
    readonly property int sizeLargeFont: Math.round(16 * applicationScale * fontBase)
    readonly property int sizeHugeFont: Math.round(22 * applicationScale * fontBase)
}
