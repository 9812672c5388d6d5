#include "Runner.h"

Runner::Runner(MessagesTransport &transport, Clock &clock, RandomSource &random, KeepAwake &keepAwake, QObject *parent)
    : QObject(parent), m_transport(transport), m_clock(clock), m_random(random), m_keepAwake(keepAwake)
{
}

Runner::~Runner() = default;

bool Runner::isActive() const
{
    return m_state == State::running || m_state == State::paused || m_state == State::stopping;
}

void Runner::setBatch(const QString &batch)
{
    if (m_batch == batch)
        return;
    m_batch = batch;
    emit batchChanged();
}

// The engine itself arrives with the sending work; until then a runner never becomes active.
void Runner::start(const QString &, const QList<Item> &, const AppConfig &) {}
void Runner::resume() {}
void Runner::stop() {}
void Runner::reconcile() {}
