// Drives a run through the model as the screens would, on virtual time.
.pragma library

// Opens the confirmation (requestSend), confirms it, and waits until the engine is going.
function start(Fixture) {
    const model = Fixture.model;
    model.requestSend();
    if (!Fixture.advanceUntil(() => model.confirmingRun || model.hasAlert, 5000))
        return false;
    if (!model.confirmingRun)
        return false;
    model.confirmSend();
    return Fixture.advanceUntil(() => model.runner.isActive, 5000);
}
