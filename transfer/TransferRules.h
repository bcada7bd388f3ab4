#pragma once

#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"

#include <QByteArray>
#include <functional>

// The rules the transfer's read loop and its destinations share: which file
// is which, what an errno means for the user, and a rename that never
// replaces.
namespace TransferRules {

bool sameFile(const FileSystemCalls::Stat& a, const FileSystemCalls::Stat& b);

// The source is still the file that was copied.
bool unchanged(const FileSystemCalls::Stat& a, const FileSystemCalls::Stat& b);
// The same size, modification and change time, whichever file each names:
// unchanged, where the inode number tells nothing.
bool sameVersion(const FileSystemCalls::Stat& a, const FileSystemCalls::Stat& b);

// The same time as a drive keeps it: FAT counts in steps of two seconds.
bool sameTimeOnDrive(const struct timespec& a, const struct timespec& b);

// Whether the error says the folder does not take this name.
bool nameRefused(int error, const QByteArray& name);

// Which side of the copy an error came from.
enum class Side
{
    Source,
    Destination,
    Either
};

TransferProblem problemFor(int error, Side side);

// renameat2 with RENAME_NOREPLACE, or the nearest a filesystem without it
// allows (ntfs-3g, network shares). Never replaces a file that is there.
// Where that takes the folder's lock, a lock another program keeps is waited
// for a while, not for ever: EBUSY after that, ECANCELED once cancelled says so.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                    const std::function<bool()>& cancelled = {});

// "/a/b" -> "/a", "/a" -> "/", "C:/a" -> "C:/"
QByteArray parentOf(const QByteArray& path);

// Makes a folder's entries durable: the names in it and what they lead to;
// 0 or an errno.
int syncFolder(const QByteArray& path);

} // namespace TransferRules
