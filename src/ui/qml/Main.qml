import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    title: "Parlane"
    width: 1240
    height: 740
    minimumWidth: 960
    minimumHeight: 580
    visible: true

    Component.onCompleted: appModel.bootstrap()

    ColumnLayout {
        anchors.centerIn: parent
        Label { text: "Parlane"; font.pixelSize: 28 }
        Label { text: "Sending number: " + (appModel.config.senderNumber || "not chosen") }
        Label { text: "History readable: " + appModel.dbOK }
        Label { text: "Run name: " + appModel.batchName }
    }
}
