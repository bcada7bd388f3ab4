#include "transfer/TransferRules.h"

#include "platform/FileNames.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FolderLock.h"

#include <algorithm>
#include <cerrno>

namespace fsc = FileSystemCalls;

namespace TransferRules {

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool isAscii(const QByteArray& name)
{
    return std::all_of(name.cbegin(), name.cend(), [](char c) { return (unsigned char)c < 0x80; });
}

// Where a folder has no rename that refuses to replace (exFAT, FAT through
// FUSE), only a look before the rename keeps a file that is there: under the
// folder's lock, and with a look afterwards whether the name holds what was
// renamed; if not, that file was replaced meanwhile and the rename counts as
// refused.
int lookAndRename(int fromDir, const char* from, int toDir, const char* to,
                  const std::function<bool()>& cancelled)
{
    // The other program holds it for a look and a rename: a lock kept far
    // longer is a program that hangs, and the user may cancel meanwhile.
    const FolderLock lock(toDir, std::chrono::seconds(30), cancelled);
    if (lock.cancelled() || lock.busy()) {
        errno = lock.cancelled() ? ECANCELED : EBUSY;
        return -1;
    }
    fsc::Stat st;
    if (fsc::statAt(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    fsc::Stat moving;
    if (fsc::statAt(fromDir, from, &moving, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (fsc::renameAt(fromDir, from, toDir, to, 0) != 0)
        return -1;
    if (fsc::statAt(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 && !sameFile(st, moving)) {
        errno = EEXIST;
        return -1;
    }
    return 0;
}

} // namespace

bool sameTimeOnDrive(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec - b.tv_sec < 2 && b.tv_sec - a.tv_sec < 2;
}

bool sameFile(const fsc::Stat& a, const fsc::Stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The source is still the file that was copied. The change time counts too:
// an edit can keep size and modification time. A name added or removed also
// changes it, though not the contents; such a change shows in the link count.
bool unchanged(const fsc::Stat& a, const fsc::Stat& b)
{
    return sameFile(a, b) && sameVersion(a, b);
}

bool sameVersion(const fsc::Stat& a, const fsc::Stat& b)
{
    return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
           (sameTime(a.st_ctim, b.st_ctim) || a.st_nlink != b.st_nlink);
}

// Drivers refuse such a name each with their own error: EINVAL (vfat, exfat),
// ENOENT (exfat-fuse), EPERM (fusefat).
bool nameRefused(int error, const QByteArray& name)
{
    switch (error) {
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
        return true;
    case ENOENT:
        return FileNames::hasCharacterWindowsRefuses(name);
    case EPERM: // fusefat, which also writes no name outside ASCII
        return FileNames::hasCharacterWindowsRefuses(name) || !isAscii(name);
    default:
        return false;
    }
}

TransferProblem problemFor(int error, Side side)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return TransferProblem::DestinationFull;
    case EFBIG:
        return side == Side::Source ? TransferProblem::Other : TransferProblem::FileTooLarge;
    case EACCES:
    case EPERM:
    case EROFS:
        return TransferProblem::NoPermission;
    case ENOENT:
    case ENOTDIR:
        return side == Side::Destination ? TransferProblem::DestinationFolder
                                         : TransferProblem::SourceMissing;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
        return side == Side::Source ? TransferProblem::Other : TransferProblem::NameNotAllowed;
    case ECANCELED:
        return TransferProblem::Cancelled;
    case EISDIR:
        return side == Side::Source ? TransferProblem::NotAFile : TransferProblem::DestinationIsFolder;
    case EIO:
        return side == Side::Source        ? TransferProblem::SourceUnreadable
               : side == Side::Destination ? TransferProblem::WriteFailed
                                           : TransferProblem::Other;
    case ENOTCONN:
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
    case ESTALE:
    case ESHUTDOWN:
#endif
        return side == Side::Destination ? TransferProblem::WriteFailed : TransferProblem::SourceUnreadable;
    default:
        return TransferProblem::Other;
    }
}

// renameat2 with RENAME_NOREPLACE, or the nearest a filesystem without it
// allows (ntfs-3g, network shares). Never replaces a file that is there.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                    const std::function<bool()>& cancelled)
{
    if (fsc::renameAt(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (fsc::linkAt(fromDir, from, toDir, to) == 0) {
        if (fsc::unlinkAt(fromDir, from) == 0)
            return 0;
        // Both names would stay: take the new one back, so that the old one
        // (an original, or a temporary copy) is handled as not moved.
        const int error = errno;
        fsc::unlinkAt(toDir, to);
        errno = error;
        return -1;
    }
    if (errno == EEXIST)
        return -1;
    // No hard links either (FAT): look, then rename.
    return lookAndRename(fromDir, from, toDir, to, cancelled);
}

QByteArray parentOf(const QByteArray& path)
{
    QByteArray parent = path.left(path.lastIndexOf('/'));
    if (parent.isEmpty() || parent.endsWith(':'))
        parent += '/';
    return parent;
}

int syncFolder(const QByteArray& path)
{
    const Fd folder(fsc::openAt(AT_FDCWD, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return errno;
    return fsc::fsync(folder.get()) == 0 ? 0 : errno;
}

} // namespace TransferRules
