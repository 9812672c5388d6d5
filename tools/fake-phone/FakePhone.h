#pragma once

#include "PhoneCertificate.h"
#include "PhoneScenario.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslSocket>
#include <QString>

// An Android phone as the desktop daemon sees it: it opens the connection to the daemon's port, says who it
// is in clear, takes the TLS server role, asks to pair, and then serves the SMS packets from a conversation
// store of its own. Everything it does is reported as one JSON object per line on standard output, and every
// text it is asked to send is appended to the record file the same way, so a test can read both.
class FakePhone : public QObject
{
    Q_OBJECT
public:
    struct Identity
    {
        QString deviceId;
        QString deviceName;
        // A phone whose SMS permission is off offers none of the SMS packets.
        bool sms = true;
    };

    // pairedMark: a file whose presence says the desktop already trusts this phone's certificate, so the phone
    // does not ask again (a second request while paired makes the desktop drop the pairing and ask the user).
    FakePhone(Identity identity, PhoneCertificate certificate, PhoneScenario scenario, QString recordPath,
        QString pairedMark, QObject *parent = nullptr);

    void connectTo(quint16 port);
    // Leaves as a phone does that walks out of the network: the connection closes and nothing is answered.
    void goAway();
    // To the port it knew, or to another one.
    void comeBack(quint16 port = 0);
    // Ends the pairing from the phone's side, as the user does in the phone's app.
    void unpair();
    // A message from the person, as if it arrived on the phone now.
    void receive(const QString &address, const QString &body);

private:
    struct Message
    {
        qint64 id = 0;
        qint64 thread = 0;
        QString address;
        QString body;
        qint64 date = 0;
        int type = 0;
        int read = 1;
        qint64 subId = -1;
    };

    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void handle(const QJsonObject &packet);
    void takeText(const QJsonObject &body);
    void settle(qint64 id, int type);
    void setPaired(bool paired);
    void push(const QList<Message> &messages);
    void send(const QString &type, const QJsonObject &body);
    Message *find(qint64 id);
    qint64 threadFor(const QString &address);
    static QJsonObject toJson(const Message &m);
    static void report(const QJsonObject &event);

    Identity m_identity;
    PhoneCertificate m_certificate;
    PhoneScenario m_scenario;
    QString m_recordPath;
    QString m_pairedMark;
    QSslSocket *m_socket = nullptr;
    quint16 m_port = 0;
    bool m_away = false;
    bool m_paired = false;
    // Android's SMS plugin pushes new messages only once the desktop asked for its conversations; the fake
    // phone asks that again on every connection, the strictest reading.
    bool m_asked = false;
    QByteArray m_buffer;
    QList<Message> m_messages;
    QMap<QString, qint64> m_threads;
    qint64 m_nextId = 1000;
};
