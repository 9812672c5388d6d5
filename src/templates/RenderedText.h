#pragma once

#include <QString>

// One person's text, or the placeholder that stands in its way.
struct RenderedText
{
    QString text;
    // A placeholder of the message, as written ("{Pickup time}"), whose value the person lacks and that
    // gives no fallback: the text would have a hole, so there is none. Empty when nothing is missing.
    QString missing;
};
