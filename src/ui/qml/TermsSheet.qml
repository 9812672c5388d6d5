import QtQuick

// Placeholder until this screen is built.
Item {
}
