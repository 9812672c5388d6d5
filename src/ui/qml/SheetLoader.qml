import QtQuick

// Holds one of the sheets (or the settings view), made from the component it is given.
Loader {
    // A Loader is a focus scope: without focus here a sheet never receives Return and Escape.
    focus: true
}
