pragma Singleton
import QtQuick

// The text styles and semantic colours of the screens, in one place. Sizes follow the desktop's text
// styles (body, callout, caption, headline, title levels); colours are the light appearance's roles.
QtObject {
    readonly property string fontFamily: Application.font.family

    // Text styles.
    readonly property font body: Qt.font({ family: fontFamily, pixelSize: 13 })
    readonly property font callout: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font caption: Qt.font({ family: fontFamily, pixelSize: 11 })
    readonly property font headline: Qt.font({ family: fontFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font title3: Qt.font({ family: fontFamily, pixelSize: 15 })
    readonly property font title3Semibold: Qt.font({ family: fontFamily, pixelSize: 15, weight: Font.DemiBold })
    readonly property font title2: Qt.font({ family: fontFamily, pixelSize: 17 })
    readonly property font title2Semibold: Qt.font({ family: fontFamily, pixelSize: 17, weight: Font.DemiBold })
    readonly property font sectionHeader: Qt.font({ family: fontFamily, pixelSize: 11, weight: Font.DemiBold })

    // Semantic colours.
    readonly property color label: "#1d1d1f"
    // Secondary and tertiary text stay at 4.5:1 or more on every background the screens draw them on
    // (tests/ui/tst_contrast.qml computes it); the lighter tertiary of the desktop fell to 1.7:1.
    readonly property color secondary: Qt.rgba(0, 0, 0, 0.62)
    readonly property color tertiary: Qt.rgba(0, 0, 0, 0.58)
    // The text of a disabled control: plainly dimmed, as the platform draws it (not held to the 4.5:1 of
    // readable text, like the platform's own).
    readonly property color disabledText: Qt.rgba(0, 0, 0, 0.36)
    // The keyboard focus ring around the focused control.
    readonly property color focusRing: Qt.rgba(10 / 255, 102 / 255, 216 / 255, 0.75)
    readonly property color quaternaryFill: Qt.rgba(0, 0, 0, 0.055)
    readonly property color separator: Qt.rgba(0, 0, 0, 0.12)
    readonly property color accent: "#0a66d8"
    readonly property color accentText: "#ffffff"
    readonly property color selectedRow: Qt.rgba(0, 0, 0, 0.09)
    readonly property color green: "#1b6f30"
    readonly property color red: "#d70015"
    readonly property color orange: "#b83000"
    readonly property color orangeIcon: "#f08a00"
    readonly property color textBackground: "#ffffff"
    readonly property color windowBackground: "#f5f5f7"
    readonly property color sidebarBackground: "#ebebef"
    readonly property color contentBackground: "#ffffff"
    readonly property color controlBackground: "#ffffff"

    // The Material Icons font, built into the application; a glyph is its ligature name.
    readonly property FontLoader iconFont: FontLoader {
        source: "qrc:/qt/qml/Parlane/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property string iconFamily: iconFont.status === FontLoader.Ready ? iconFont.font.family : "Material Icons"
}
