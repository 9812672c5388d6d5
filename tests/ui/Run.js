// Drives a run through the model as the screens would, on virtual time.
.pragma library

// Opens the confirmation (requestSend), confirms it, and waits until the engine is going.
function start(Fixture) {
    const model = Fixture.model;
    model.runController.requestSend();
    if (!Fixture.advanceUntil(() => model.runController.confirmingRun || model.hasAlert, 5000))
        return false;
    if (!model.runController.confirmingRun)
        return false;
    model.runController.confirmSend();
    return Fixture.advanceUntil(() => model.runner.isActive, 5000);
}
