#pragma once
// Writes a whole buffer to a file descriptor, going on after short writes
// and interrupted calls; false on any other failure (errno tells which).

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

inline bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
