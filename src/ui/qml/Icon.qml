import QtQuick
import Parlane

// A symbol of the screens by its name (the desktop symbol names the screens are written in), drawn with
// the glyph of the same meaning from the built-in icon font.
Text {
    id: icon

    property string name
    property real size: 16

    function glyph(symbol) {
        switch (symbol) {
        case "sidebar.left": return "view_sidebar"
        case "person.2": return "people"
        case "person.3": return "groups"
        case "tablecells": return "table_chart"
        case "person.crop.circle.badge.exclamationmark": return "no_accounts"
        case "person.crop.circle.badge.questionmark": return "person_search"
        case "checkmark.circle": return "check_circle_outline"
        case "checkmark.circle.fill": return "check_circle"
        case "checkmark.seal.fill": return "verified"
        case "checkmark": return "check"
        case "arrowshape.turn.up.left.fill": return "reply"
        case "magnifyingglass": return "search"
        case "xmark.circle.fill": return "cancel"
        case "xmark.octagon.fill": return "dangerous"
        case "text.bubble": return "chat_bubble_outline"
        case "info.circle": return "info_outline"
        case "exclamationmark.triangle.fill": return "warning"
        case "exclamationmark.circle.fill": return "error"
        case "lock.trianglebadge.exclamationmark": return "lock"
        case "iphone": return "smartphone"
        case "plus.circle": return "add_circle_outline"
        case "square.and.pencil": return "edit_note"
        case "clock": return "schedule"
        case "pause.circle.fill": return "pause_circle"
        case "stop.circle.fill": return "stop_circle"
        case "paperplane.fill": return "send"
        case "gearshape": return "settings"
        case "arrow.up.right.square": return "open_in_new"
        case "hand.raised.fill": return "back_hand"
        case "questionmark.circle": return "help_outline"
        default: return symbol.replace(/\./g, "_")
        }
    }

    text: glyph(name)
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.label
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true
}
