#include "VCardFolderWatch.h"

#include <QFile>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#endif

VCardFolderWatch::~VCardFolderWatch()
{
#if defined(Q_OS_LINUX)
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void VCardFolderWatch::restart()
{
    m_armed = false;
#if defined(Q_OS_LINUX)
    // A fresh queue: the watches of folders no longer read would otherwise go on reporting.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_armed = m_fd >= 0;
#endif
}

void VCardFolderWatch::add(const QString &folder)
{
#if defined(Q_OS_LINUX)
    if (!m_armed)
        return;
    // Everything that can change what the folder's files say; reads of them are not among it.
    const uint32_t mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
        | IN_DELETE_SELF | IN_MOVE_SELF;
    if (::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), mask) < 0)
        m_armed = false;
#else
    Q_UNUSED(folder);
#endif
}

bool VCardFolderWatch::quiet()
{
#if defined(Q_OS_LINUX)
    if (!m_armed || m_fd < 0)
        return false;
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    // A notice, an overflow of the queue or an error: from here on the files are compared again.
    m_armed = false;
    return false;
#else
    return false;
#endif
}
