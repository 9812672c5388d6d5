import QtQuick
import Parlane
import ParlaneTest

// The main window's content over the fixture's model, wired as the main window wires it to the
// application's.
ContentView {
    settings: Fixture.model.settings
    recipients: Fixture.model.recipients
    composer: Fixture.model.composer
    history: Fixture.model.history
    runController: Fixture.model.runController
    replies: Fixture.model.replies
    firstStart: Fixture.model.firstStart
    runner: Fixture.runner
    desktop: Fixture.model.desktop
}
