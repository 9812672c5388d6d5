import QtQuick
import QtQuick.Layouts

// The body of a sheet (and of a message dialog): its items in one column inside the sheet's margins. Escape
// cancels; Return and Enter take the default action from anywhere inside it, a text field included, as a
// default button does. A sheet says what the two do, in onCancelled and onAccepted; while it offers no
// default action, or a field of it keeps Return for its own lines, it sets hasDefaultAction to false and
// Return goes on to whoever else takes it.
FocusScope {
    id: sheet

    property bool hasDefaultAction: true
    property int margins: 24
    property alias spacing: column.spacing
    default property alias contents: column.data
    signal cancelled()
    signal accepted()

    implicitHeight: column.implicitHeight + 2 * margins
    focus: true

    Keys.onEscapePressed: event => {
        event.accepted = true;
        sheet.cancelled();
    }
    Keys.onReturnPressed: event => {
        event.accepted = sheet.hasDefaultAction;
        if (sheet.hasDefaultAction)
            sheet.accepted();
    }
    Keys.onEnterPressed: event => {
        event.accepted = sheet.hasDefaultAction;
        if (sheet.hasDefaultAction)
            sheet.accepted();
    }

    ColumnLayout {
        id: column
        x: sheet.margins
        y: sheet.margins
        width: sheet.width - 2 * sheet.margins
        spacing: 18
    }
}
