// The substitute reads the script Messages would get, off standard input. Whatever arrives, it refuses or
// accepts without crashing; what it accepts is exactly one send, which the transport's own script for the
// same values reproduces; and any handle and text the transport writes come back unchanged.
#include "FuzzCheck.h"

#include <MessagesTransport.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <ScriptParser.h>
#include <cstdint>

namespace {

Service serviceOf(const QString &name)
{
    return name == QLatin1String("SMS") ? Service::sms : Service::iMessage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The bytes as a whole script.
    try {
        const ScriptParser::Send send = ScriptParser::parse(bytes);
        FUZZ_CHECK(!send.handle.isEmpty() && !send.handle.contains(QChar(0)));
        FUZZ_CHECK(send.service == QLatin1String("iMessage") || send.service == QLatin1String("SMS"));
        FUZZ_CHECK(send.sendStart >= 0 && send.sendStart <= send.sendEnd && send.sendEnd <= bytes.size() * 4);
        const ScriptParser::Send again
            = ScriptParser::parse(MessagesTransport::script(send.handle, serviceOf(send.service), send.text));
        FUZZ_CHECK(again.handle == send.handle && again.text == send.text && again.service == send.service);
    } catch (const ScriptError &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        e.osascriptLine();
    }

    // The bytes as the handle and text of a send (cut at the first 0x01): they must survive the trip.
    const qsizetype cut = bytes.indexOf('\x01');
    const QString handle = QString::fromUtf8(cut < 0 ? QByteArray() : bytes.left(cut));
    const QString text = QString::fromUtf8(cut < 0 ? bytes : bytes.mid(cut + 1));
    // The transport never writes an empty handle or a NUL in one (its handles are phone numbers); those are
    // refused.
    const bool writable = !handle.isEmpty() && !handle.contains(QChar(0));
    for (Service service : { Service::iMessage, Service::sms }) {
        try {
            const ScriptParser::Send send
                = ScriptParser::parse(MessagesTransport::script(handle, service, text).toUtf8());
            FUZZ_CHECK(writable);
            FUZZ_CHECK(send.handle == handle && send.text == text && send.service == serviceRawValue(service));
        } catch (const ScriptError &) {
            FUZZ_CHECK(!writable);
        }
    }
    return 0;
}
