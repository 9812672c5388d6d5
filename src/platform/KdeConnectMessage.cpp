#include "KdeConnectMessage.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariant>

namespace {
// (event, body, addresses, date, type, read, thread, uID, subID, attachments)
const QString kSignature = QStringLiteral("(isa(s)xiixixa(xsss))");
} // namespace

std::optional<KdeConnectMessage> KdeConnectMessage::fromDBus(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return fromDBus(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    return fromDBus(value.value<QDBusArgument>());
}

std::optional<KdeConnectMessage> KdeConnectMessage::fromDBus(const QDBusArgument &argument)
{
    // A struct of another shape would be read as garbage, or assert inside QtDBus: check it first.
    if (argument.currentSignature() != kSignature)
        return std::nullopt;
    KdeConnectMessage m;
    argument.beginStructure();
    argument >> m.event >> m.body;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString address;
        argument.beginStructure();
        argument >> address;
        argument.endStructure();
        m.addresses.append(address);
    }
    argument.endArray();
    argument >> m.dateMs >> m.type >> m.read >> m.threadId >> m.uId >> m.subId;
    // Attachments (part id, MIME type, base64 thumbnail, unique name) play no part in a text.
    argument.beginArray();
    while (!argument.atEnd()) {
        qint64 partId = 0;
        QString mimeType, thumbnail, name;
        argument.beginStructure();
        argument >> partId >> mimeType >> thumbnail >> name;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return m;
}
