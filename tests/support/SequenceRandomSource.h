#pragma once

#include <QList>
#include <RandomSource.h>

// Hands out the given draws in order, then repeats the last one (0 when none was given).
class SequenceRandomSource : public RandomSource
{
public:
    explicit SequenceRandomSource(QList<quint64> draws = {}) : m_draws(std::move(draws)) {}
    quint64 draw53() override
    {
        if (m_draws.isEmpty())
            return m_last;
        m_last = m_draws.takeFirst();
        return m_last;
    }
    void push(quint64 v) { m_draws.append(v); }

private:
    QList<quint64> m_draws;
    quint64 m_last = 0;
};
