#pragma once

#include <QXmlStreamReader>

// Whether there is more to read. A document that ends early on a device (a damaged zip entry) is an error
// the reader could recover from if the device gave more, so it is not at its end: reading stops at any
// error instead.
inline bool reading(const QXmlStreamReader &xml)
{
    return !xml.atEnd() && !xml.hasError();
}
