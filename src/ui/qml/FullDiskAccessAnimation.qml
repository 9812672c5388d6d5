import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Parlane

// A small drawing of System Settings' Full Disk Access list in which a pointer glides to Parlane's
// switch and turns it on. It keeps no state: every frame is drawn from the loop time `t` alone, which is
// read from the desktop's clock on every display frame while `desktop` is set and the drawing is shown.
Item {
    id: drawing

    // The desktop whose clock drives the loop; leave unset to draw the single instant `t`.
    property Desktop desktop: null
    property real t: 0

    readonly property real progress: FullDiskAccessTiming.switchProgress(t)
    readonly property point pointer: FullDiskAccessTiming.pointerPosition(t)
    readonly property real click: FullDiskAccessTiming.clickFactor(t)

    implicitWidth: 320
    implicitHeight: 200
    width: 320
    height: 200

    Accessible.role: Accessible.Animation
    Accessible.name: "An animation of turning on the Parlane switch under Full Disk Access in System Settings"

    FrameAnimation {
        running: drawing.desktop !== null && drawing.visible
        onTriggered: drawing.t = FullDiskAccessTiming.loopTimeAt(drawing.desktop.now())
    }
    Component.onCompleted: {
        if (drawing.desktop !== null)
            drawing.t = FullDiskAccessTiming.loopTimeAt(drawing.desktop.now());
    }

    // A blurred drop shadow, drawn as rings of falling opacity around the shape.
    component SoftShadow: Item {
        id: shadow
        property real radius: 0
        property real blur: 1
        property real strength: 0.2
        readonly property int rings: Math.max(2, Math.ceil(blur * 2))
        Repeater {
            model: shadow.rings
            // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
            // qmllint disable unqualified
            Rectangle {
                required property int index
                readonly property real grow: shadow.blur * (index + 1) / shadow.rings
                x: -grow
                y: -grow
                width: shadow.width + 2 * grow
                height: shadow.height + 2 * grow
                radius: shadow.radius + grow
                color: Qt.rgba(0, 0, 0, shadow.strength / shadow.rings)
            }
            // qmllint enable unqualified
        }
    }

    Item {
        id: scene
        anchors.fill: parent
        opacity: FullDiskAccessTiming.opacity(drawing.t)
        // Faded as one picture, so the layers underneath do not show through one another.
        layer.enabled: opacity > 0 && opacity < 1

        // 1. The window.
        SoftShadow {
            x: 0
            y: 3
            width: 320
            height: 200
            radius: 10
            blur: 8
            strength: 0.18
        }
        Rectangle {
            id: window
            anchors.fill: parent
            radius: 10
            color: Theme.windowBackground
            border.color: Theme.separator
            border.width: 1
        }

        // 2. The title bar.
        Row {
            x: 12
            y: 9
            spacing: 6
            Repeater {
                model: ["#ff5f57", "#febc2e", "#28c840"]
                Rectangle {
                    required property string modelData
                    width: 9
                    height: 9
                    radius: 4.5
                    color: modelData
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Label {
                textFormat: Text.PlainText
                leftPadding: 8
                text: "Full Disk Access"
                font.family: Theme.body.family
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.label
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // 3. The explanation.
        Label {
            textFormat: Text.PlainText
            x: 16
            y: 42
            text: "Allow the applications below to access all of your files."
            font.family: Theme.body.family
            font.pixelSize: 9
            color: Theme.secondary
        }

        // 4. The application row.
        Rectangle {
            id: appRow
            x: 16
            y: 62
            width: 288
            height: 44
            radius: 8
            color: Theme.controlBackground
            border.color: Theme.separator
            border.width: 1

            // The application's own icon (packaging/parlane.svg), drawn from its shapes at 26 by 26.
            Item {
                id: appIcon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26

                Shape {
                    width: 256
                    height: 256
                    scale: appIcon.width / 256
                    transformOrigin: Item.TopLeft
                    antialiasing: true

                    ShapePath {
                        strokeColor: "transparent"
                        fillGradient: LinearGradient {
                            x1: 0
                            y1: 16
                            x2: 0
                            y2: 240
                            GradientStop {
                                position: 0
                                color: "#4fb0ff"
                            }
                            GradientStop {
                                position: 1
                                color: "#1f6fe5"
                            }
                        }
                        PathSvg {
                            path: "M 66 16 H 190 A 50 50 0 0 1 240 66 V 190 A 50 50 0 0 1 190 240 H 66 A 50 50 0 0 1 16 190 V 66 A 50 50 0 0 1 66 16 Z"
                        }
                    }
                    ShapePath {
                        strokeColor: "transparent"
                        fillColor: "#f6f9ff"
                        PathSvg {
                            path: "M60 66 h136 a24 24 0 0 1 24 24 v62 a24 24 0 0 1 -24 24 h-70 l-34 28 v-28 h-32 a24 24 0 0 1 -24 -24 v-62 a24 24 0 0 1 24 -24 z"
                        }
                    }
                    Repeater {
                        model: [{ y: 98, end: 186, color: "#1f6fe5" }, { y: 121, end: 160, color: "#4fb0ff" }, { y: 144, end: 134, color: "#34c759" }]
                        Shape {
                            id: textLine
                            required property var modelData
                            anchors.fill: parent
                            ShapePath {
                                strokeColor: textLine.modelData.color
                                strokeWidth: 12
                                capStyle: ShapePath.RoundCap
                                fillColor: "transparent"
                                startX: 70
                                startY: textLine.modelData.y
                                PathLine {
                                    x: textLine.modelData.end
                                    y: textLine.modelData.y
                                }
                            }
                        }
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                x: appIcon.x + appIcon.width + 10
                anchors.verticalCenter: parent.verticalCenter
                text: "Parlane.app"
                font.family: Theme.body.family
                font.pixelSize: 12
                color: Theme.label
            }

            // 5. The switch.
            Item {
                id: toggle
                objectName: "switch"
                width: 38
                height: 22
                x: appRow.width - 12 - width
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.tertiary
                    opacity: 1 - drawing.progress
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.accent
                    opacity: drawing.progress
                }
                Item {
                    id: knob
                    objectName: "knob"
                    x: 2 + (toggle.width - toggle.height) * drawing.progress
                    y: 2
                    width: toggle.height - 4
                    height: toggle.height - 4

                    SoftShadow {
                        y: 0.5
                        width: parent.width
                        height: parent.height
                        radius: width / 2
                        blur: 1
                        strength: 0.3
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "white"
                    }
                }
            }
        }

        // 6. The pointer: a standard arrow whose tip is the pointer position.
        Item {
            id: arrow
            objectName: "pointer"
            x: drawing.pointer.x - 3
            y: drawing.pointer.y - 3
            width: 20
            height: 20
            transformOrigin: Item.TopLeft
            scale: drawing.click

            // Its shadow: the arrow again, dark and a little spread, one point lower.
            Shape {
                y: 1
                anchors.fill: parent
                opacity: 0.25
                ShapePath {
                    fillColor: "black"
                    strokeColor: Qt.rgba(0, 0, 0, 0.5)
                    strokeWidth: 3
                    joinStyle: ShapePath.RoundJoin
                    PathSvg {
                        path: "M 3 3 L 3 17.5 L 6.6 14.2 L 9.1 19.6 L 11.6 18.5 L 9.2 13.2 L 14 13.2 Z"
                    }
                }
            }
            Shape {
                anchors.fill: parent
                ShapePath {
                    fillColor: "black"
                    strokeColor: "white"
                    strokeWidth: 1.3
                    joinStyle: ShapePath.MiterJoin
                    PathSvg {
                        path: "M 3 3 L 3 17.5 L 6.6 14.2 L 9.1 19.6 L 11.6 18.5 L 9.2 13.2 L 14 13.2 Z"
                    }
                }
            }
        }
    }
}
