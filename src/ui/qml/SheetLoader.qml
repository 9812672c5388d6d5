import QtQuick
import Parlane

// Makes one of the sheets (or the activity view) with the objects it needs, by file name next to this one.
Loader {
    id: root

    property string file
    property var properties: ({})

    // A Loader is a focus scope: without focus here a sheet never receives Return and Escape.
    focus: true

    Component.onCompleted: setSource(Qt.resolvedUrl(file), properties)
}
