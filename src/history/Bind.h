#pragma once

#include <QString>
#include <variant>

// A value bound to one "?" parameter: text or a 64-bit integer.
using Bind = std::variant<QString, qint64>;
