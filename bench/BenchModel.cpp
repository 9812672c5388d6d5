#include "BenchModel.h"
#include <RecipientsController.h>
#include <RunController.h>
#include <qcoro/qcorotask.h>

#include <AppFolder.h>
#include <MessagesDB.h>
#include <QFile>
#include <VCardContactStore.h>

BenchModel::BenchModel(const BenchData &data, int people)
    : m_home(data.home(people))
{
    AppFolder::setApplicationSupportFolder(BenchData::supportFolder(m_home));
    MessagesDB::setLocation(data.historyFile());
    AppConfig c;
    c.senderNumber = BenchData::senderNumber();
    c.selectedListId = kAllContactsID;
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = 760000000.0;
    QFile::remove(AppFolder::configFile());
    c.save();
    restart();
}

BenchModel::~BenchModel() = default;

AppModel &BenchModel::restart()
{
    m_model.reset();
    m_model = std::make_unique<AppModel>(
        AppModel::Environment { &m_clock, &m_random, &m_scripts, &m_aliases, &m_keepAwake, &m_workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    m_model->plan()->setRunName(BenchData::listRunName());
    return *m_model;
}

void BenchModel::pickPeople()
{
    if (m_model->recipients()->recipients().isEmpty())
        QCoro::waitFor(m_model->recipients()->loadRecipientsTask());
    AppConfig c = m_model->config();
    QStringList picks;
    int n = 0;
    for (const Recipient &r : m_model->recipients()->recipients()) {
        ++n;
        if (r.usable && !r.alreadySent && n % 2 == 0)
            picks.append(r.id);
        if (n % 10 == 0)
            c.notes.insert(r.id, QStringLiteral("  Loved seeing you at the lake house, say hi to the kids!  "));
    }
    c.picks.insert(kAllContactsID, picks);
    m_model->setConfig(c);
    QCoro::waitFor(m_model->recipients()->loadRecipientsTask());
}
