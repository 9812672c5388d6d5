#include "ParlaneApp.h"

#include <AppModel.h>
#include <QQmlEngine>

void qml_register_types_Parlane();
void qml_register_types_Parlane_App();

namespace {
ParlaneApp *s_instance = nullptr;
}

ParlaneApp::ParlaneApp(AppModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    if (!s_instance)
        s_instance = this;
}

ParlaneApp::~ParlaneApp()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ParlaneApp *ParlaneApp::create(QQmlEngine *, QJSEngine *)
{
    // Without an application object (a screen test), QML gets an empty one of its own.
    ParlaneApp *app = s_instance ? s_instance : new ParlaneApp(nullptr);
    if (app == s_instance)
        QQmlEngine::setObjectOwnership(app, QQmlEngine::CppOwnership);
    return app;
}

void ParlaneApp::registerTypes()
{
    qml_register_types_Parlane();
    qml_register_types_Parlane_App();
}
