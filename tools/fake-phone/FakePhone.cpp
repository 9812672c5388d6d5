#include "FakePhone.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTimer>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Android's message types.
constexpr int Inbox = 1;
constexpr int Sent = 2;
constexpr int Outbox = 4;
constexpr int Failed = 5;
// Android's "event" bits: a text message.
constexpr int EventText = 1;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

FakePhone::FakePhone(Identity identity, PhoneCertificate certificate, PhoneScenario scenario, QString recordPath,
    QString pairedMark, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
    , m_certificate(std::move(certificate))
    , m_scenario(std::move(scenario))
    , m_recordPath(std::move(recordPath))
    , m_pairedMark(std::move(pairedMark))
    , m_paired(QFile::exists(m_pairedMark))
{ }

void FakePhone::connectTo(quint16 port)
{
    m_port = port;
    m_away = false;
    m_asked = false;
    delete m_socket;
    m_buffer.clear();
    m_socket = new QSslSocket(this);
    QSslConfiguration config = m_socket->sslConfiguration();
    config.setLocalCertificate(m_certificate.certificate);
    config.setPrivateKey(m_certificate.key);
    // The desktop shows its own self-signed certificate; trust is the pairing's business, not the CA's.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    m_socket->setSslConfiguration(config);
    connect(m_socket, &QSslSocket::connected, this, &FakePhone::onConnected);
    connect(m_socket, &QSslSocket::encrypted, this, &FakePhone::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &FakePhone::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &FakePhone::onDisconnected);
    connect(
        m_socket, &QSslSocket::sslErrors, m_socket, [this](const QList<QSslError> &) { m_socket->ignoreSslErrors(); });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        report({ { u"event"_s, u"error"_s }, { u"text"_s, m_socket->errorString() } });
    });
    m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
}

void FakePhone::goAway()
{
    m_away = true;
    if (m_socket)
        m_socket->abort();
    report({ { u"event"_s, u"away"_s } });
}

void FakePhone::comeBack(quint16 port)
{
    // Connected already: nothing to come back from. A daemon that went away leaves the phone disconnected
    // but not away, and it may listen on another port when it is back.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    report({ { u"event"_s, u"back"_s } });
    connectTo(port ? port : m_port);
}

void FakePhone::unpair()
{
    if (m_socket && m_socket->isEncrypted())
        send(u"kdeconnect.pair"_s, { { u"pair"_s, false } });
    setPaired(false);
}

void FakePhone::onConnected()
{
    const QJsonObject identity {
        { u"deviceId"_s, m_identity.deviceId },
        { u"deviceName"_s, m_identity.deviceName },
        { u"deviceType"_s, u"phone"_s },
        { u"protocolVersion"_s, 7 },
        { u"tcpPort"_s, 1716 },
        { u"incomingCapabilities"_s,
            m_identity.sms ? QJsonArray { u"kdeconnect.sms.request"_s, u"kdeconnect.sms.request_conversations"_s,
                u"kdeconnect.sms.request_conversation"_s }
                           : QJsonArray {} },
        { u"outgoingCapabilities"_s, m_identity.sms ? QJsonArray { u"kdeconnect.sms.messages"_s } : QJsonArray {} },
    };
    // The identity goes in clear; the TLS handshake follows on the same connection, the phone as its server.
    const QJsonObject packet { { u"id"_s, nowMs() }, { u"type"_s, u"kdeconnect.identity"_s }, { u"body"_s, identity } };
    m_socket->write(QJsonDocument(packet).toJson(QJsonDocument::Compact) + '\n');
    m_socket->startServerEncryption();
    report({ { u"event"_s, u"connected"_s } });
}

void FakePhone::onEncrypted()
{
    report({ { u"event"_s, u"encrypted"_s }, { u"paired"_s, m_paired } });
    if (!m_paired)
        send(u"kdeconnect.pair"_s, { { u"pair"_s, true } });
}

void FakePhone::onDisconnected()
{
    report({ { u"event"_s, u"disconnected"_s } });
}

void FakePhone::onReadyRead()
{
    m_buffer += m_socket->readAll();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            handle(doc.object());
        else
            report({ { u"event"_s, u"unreadable"_s }, { u"text"_s, QString::fromUtf8(line) } });
    }
}

void FakePhone::handle(const QJsonObject &packet)
{
    const QString type = packet.value(u"type").toString();
    const QJsonObject body = packet.value(u"body").toObject();
    report({ { u"event"_s, u"packet"_s }, { u"type"_s, type }, { u"body"_s, body } });
    if (type == u"kdeconnect.pair") {
        const bool pair = body.value(u"pair").toBool();
        if (pair != m_paired)
            setPaired(pair);
    } else if (type == u"kdeconnect.sms.request") {
        takeText(body);
    } else if (type == u"kdeconnect.sms.request_conversations") {
        m_asked = true;
        // The newest message of every thread.
        QMap<qint64, Message> newest;
        for (const Message &m : std::as_const(m_messages))
            if (!newest.contains(m.thread) || newest[m.thread].date <= m.date)
                newest[m.thread] = m;
        push(newest.values());
    } else if (type == u"kdeconnect.sms.request_conversation") {
        // Newest first, none newer than the range's start when one is given, at most the number asked for.
        const qint64 thread = body.value(u"threadID").toInteger();
        const qint64 before = body.value(u"rangeStartTimestamp").toInteger(-1);
        const qint64 limit = body.value(u"numberToRequest").toInteger(-1);
        QList<Message> inThread;
        for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it)
            if (it->thread == thread && (before < 0 || it->date <= before) && (limit < 0 || inThread.size() < limit))
                inThread.append(*it);
        push(inThread);
    }
}

void FakePhone::takeText(const QJsonObject &body)
{
    const QJsonArray addresses = body.value(u"addresses").toArray();
    const QString text = body.value(u"messageBody").toString();
    const qint64 subId = body.value(u"subID").toInteger(-1);
    QJsonArray plain;
    for (const QJsonValue &a : addresses)
        plain.append(a.toObject().value(u"address").toString());
    const QJsonObject record { { u"event"_s, u"sms"_s }, { u"addresses"_s, plain }, { u"body"_s, text },
        { u"subID"_s, subId }, { u"version"_s, body.value(u"version") } };
    QFile file(m_recordPath);
    if (!m_recordPath.isEmpty() && file.open(QIODevice::Append)) {
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        file.close();
    }
    report(record);
    if (plain.isEmpty())
        return;
    // Two or more addresses would make a group MMS on a real phone; the fake one keys it by the first.
    const QString address = plain.first().toString();
    const PhoneScenario::Rule rule = m_scenario.ruleFor(address);
    Message m;
    m.id = m_nextId++;
    m.thread = threadFor(address);
    m.address = address;
    m.body = text;
    m.date = nowMs();
    m.subId = subId;
    const int outcome = rule.outcome == PhoneScenario::Rule::Outcome::Failed ? Failed : Sent;
    const bool settles = rule.outcome != PhoneScenario::Rule::Outcome::Silent;
    m.type = rule.outboxFirst || !settles ? Outbox : outcome;
    m_messages.append(m);
    push({ m });
    if (settles && m.type == Outbox)
        QTimer::singleShot(m_scenario.settleAfter, this, [this, id = m.id, outcome] { settle(id, outcome); });
    if (rule.replyText)
        QTimer::singleShot(
            rule.replyAfter, this, [this, address, reply = *rule.replyText] { receive(address, reply); });
    if (rule.awayAfter) {
        QTimer::singleShot(*rule.awayAfter, this, [this, awayFor = rule.awayFor] {
            goAway();
            if (awayFor.count() > 0)
                QTimer::singleShot(awayFor, this, [this] { comeBack(); });
        });
    }
}

void FakePhone::settle(qint64 id, int type)
{
    Message *m = find(id);
    if (!m)
        return;
    m->type = type;
    report({ { u"event"_s, u"settled"_s }, { u"message"_s, toJson(*m) } });
    push({ *m });
}

void FakePhone::setPaired(bool paired)
{
    m_paired = paired;
    if (paired) {
        QFile mark(m_pairedMark);
        if (mark.open(QIODevice::WriteOnly))
            mark.close();
    } else {
        QFile::remove(m_pairedMark);
    }
    report({ { u"event"_s, paired ? u"paired"_s : u"unpaired"_s } });
}

void FakePhone::receive(const QString &address, const QString &body)
{
    Message m;
    m.id = m_nextId++;
    m.thread = threadFor(address);
    m.address = address;
    m.body = body;
    m.date = nowMs();
    m.type = Inbox;
    m.read = 0;
    m_messages.append(m);
    report({ { u"event"_s, u"received"_s }, { u"message"_s, toJson(m) } });
    push({ m });
}

void FakePhone::push(const QList<Message> &messages)
{
    // A phone that is away keeps its messages; the desktop asks again when it is back.
    if (m_away || !m_socket || !m_socket->isEncrypted())
        return;
    if (!m_asked) {
        report({ { u"event"_s, u"held"_s }, { u"count"_s, messages.size() } });
        return;
    }
    QJsonArray list;
    for (const Message &m : messages)
        list.append(toJson(m));
    send(u"kdeconnect.sms.messages"_s, { { u"version"_s, 2 }, { u"messages"_s, list } });
    report({ { u"event"_s, u"pushed"_s }, { u"messages"_s, list } });
}

void FakePhone::send(const QString &type, const QJsonObject &body)
{
    const QJsonObject packet { { u"id"_s, nowMs() }, { u"type"_s, type }, { u"body"_s, body } };
    m_socket->write(QJsonDocument(packet).toJson(QJsonDocument::Compact) + '\n');
}

FakePhone::Message *FakePhone::find(qint64 id)
{
    for (Message &m : m_messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

qint64 FakePhone::threadFor(const QString &address)
{
    if (!m_threads.contains(address))
        m_threads.insert(address, m_threads.size() + 1);
    return m_threads.value(address);
}

QJsonObject FakePhone::toJson(const Message &m)
{
    return {
        { u"event"_s, EventText },
        { u"body"_s, m.body },
        { u"addresses"_s, QJsonArray { QJsonObject { { u"address"_s, m.address } } } },
        { u"date"_s, m.date },
        { u"type"_s, m.type },
        { u"read"_s, m.read },
        { u"thread_id"_s, m.thread },
        { u"_id"_s, m.id },
        { u"sub_id"_s, m.subId },
    };
}

void FakePhone::report(const QJsonObject &event)
{
    QJsonObject e = event;
    e.insert(u"at"_s, nowMs());
    const QByteArray line = QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
