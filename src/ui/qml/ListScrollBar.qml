import QtQuick
import QtQuick.Controls

// The vertical bar of a scrolling list: shown whenever there is more than fits, not only while scrolling,
// so a list that holds more says so.
ScrollBar {
    policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    minimumSize: 0.08
}
