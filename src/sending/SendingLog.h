#pragma once

#include <QLoggingCategory>

// The sending engine's own reports of errors it rides out. Only warnings show by default; the rest with
// QT_LOGGING_RULES="parlane.sending.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSending)
