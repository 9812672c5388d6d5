#pragma once

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

// Hands work to the global thread pool and keeps track of it, so the object that owns the Worker never
// goes while a job of its own still reads what the owner holds: the destructor waits for the jobs still
// running. Await the returned future with QCoro (qcorofuture.h). This is the one way work leaves the GUI
// thread.
class Worker
{
public:
    Worker() = default;
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker() { waitForDone(); }

    template<typename Function, typename... Args>
    auto run(Function &&job, Args &&...args)
    {
        auto future = QtConcurrent::run(std::forward<Function>(job), std::forward<Args>(args)...);
        QMutexLocker locked(&m_lock);
        m_jobs.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
        m_jobs.append(QFuture<void>(future));
        return future;
    }

    void waitForDone()
    {
        QList<QFuture<void>> jobs;
        {
            QMutexLocker locked(&m_lock);
            jobs.swap(m_jobs);
        }
        for (QFuture<void> &f : jobs)
            f.waitForFinished();
    }

private:
    QMutex m_lock;
    QList<QFuture<void>> m_jobs;
};
