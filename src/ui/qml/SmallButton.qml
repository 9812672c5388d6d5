import QtQuick
import QtQuick.Controls

// A push button in the small control size.
Button {
    font: Theme.caption
    topPadding: 3
    bottomPadding: 3
    leftPadding: 9
    rightPadding: 9
    Accessible.name: text
}
