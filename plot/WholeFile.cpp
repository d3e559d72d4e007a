// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Fills a temporary file and renames it over the target; WriteAll is a writing step that a Fill
// can call. One Error value carries the outcome: the first errno is kept, and the later steps but
// the close are skipped.
int WriteAll(int Fd, const char* Data, qint64 Size)
{
    qint64 Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(Fd, Data + Done, size_t(Size - Done));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        Done += N;
    }
    return 0;
}

int WriteWholeFile(const QByteArray& Path, const std::function<int(int Fd)>& Fill)
{
    // Beside the target, so that the rename stays within one directory.
    QByteArray Temporary = Path + ".XXXXXX";
    const int Fd = ::mkstemp(Temporary.data());
    if (Fd < 0)
        return errno;
    // mkstemp makes the file private; the file gets the mode any new file would.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    // A mask of 022 gives 0644.
    int Error = ::fchmod(Fd, 0666 & ~Mask) == 0 ? 0 : errno;
    if (!Error)
        Error = Fill(Fd);
    if (!Error && ::fsync(Fd) != 0)
        Error = errno;
    if (::close(Fd) != 0 && !Error)
        Error = errno;
    if (!Error && ::rename(Temporary.constData(), Path.constData()) != 0)
        Error = errno;
    if (Error)
        ::unlink(Temporary.constData());
    return Error;
}
