/*
 * Carries a signal from its handler into the Qt event loop: the handler writes the number to one
 * end of a socket pair, and a notifier on the other end reads it and emits received(), where
 * ordinary Qt code may run. The pair is shared by the whole process, so two of these objects must
 * not exist at once.
 */
#include "TerminationSignals.h"

#include "AppLog.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the event loop reads the signal's number from the other end.
int s_pair[2] = { -1, -1 };
constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

extern "C" void onSignal(int signal)
{
    // One byte is enough: SIGTERM, 15, arrives as 15.
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pair[0], &number, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_pair) != 0) {
        qCWarning(lcApp) << "signals end the application without saving: no socket pair";
        return;
    }
    // Not handed to the programs the application starts (the Messages script).
    for (const int fd : s_pair)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(s_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        if (::read(s_pair[1], &number, 1) == 1)
            emit received(number);
    });
    // Installed last, when the pair and its reader are ready for the first signal.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The default actions come back first, so no handler writes to a closed descriptor; the
    // notifier goes before the descriptor it watches.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : s_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
