#include "transfer/TransferFolders.h"

#include "platform/FileNames.h"
#include "transfer/TransferRules.h"

#include <QDir>
#include <algorithm>
#include <set>

namespace fsc = FileSystemCalls;

void TransferFolders::add(const QByteArray& path, bool made)
{
    const auto there = std::find_if(m_folders.begin(), m_folders.end(),
                                    [&](const Folder& folder) { return folder.path == path; });
    if (there != m_folders.end()) {
        there->made = there->made || made;
        return;
    }
    Folder folder{path, made, false, 0};
    // The root of a drive (a mount point, "C:/") has no entry on that drive.
    const QByteArray parent = TransferRules::parentOf(path);
    fsc::Stat st, above;
    if (fsc::statAt(AT_FDCWD, path.constData(), &st, 0) == 0)
        folder.device = st.st_dev;
    folder.durable = parent == path || fsc::statAt(AT_FDCWD, parent.constData(), &above, 0) != 0 ||
                     above.st_dev != folder.device;
    m_folders.push_back(folder);
}

int TransferFolders::makeEntriesDurable(fsc::Device device)
{
    // Siblings share a parent: synced once.
    std::set<QByteArray> parents;
    for (const Folder& folder : m_folders) {
        if (!folder.durable && folder.device == device)
            parents.insert(TransferRules::parentOf(folder.path));
    }
    for (const QByteArray& parent : parents) {
        if (const int error = TransferRules::syncFolder(parent))
            return error;
    }
    for (Folder& folder : m_folders)
        folder.durable = folder.durable || folder.device == device;
    return 0;
}

void TransferFolders::removeEmptyMade()
{
    for (auto folder = m_folders.crbegin(); folder != m_folders.crend(); ++folder) {
        // rmdir takes a folder only while it is empty: whatever came into it
        // meanwhile, from this transfer or another program, keeps it.
        if (folder->made)
            QDir().rmdir(FileNames::decode(folder->path));
    }
}
