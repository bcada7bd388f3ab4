#pragma once

#include "transfer/FileSystemCalls.h"

#include <QByteArray>
#include <vector>

// The folders a transfer writes into, across all of its parts (one part a
// capture date): each folder's entry in its parent has to be on the disk
// before an original goes, whichever part made the folder and whichever
// placed files there; and the folders the transfer made that stayed empty
// go again when it ends.
class TransferFolders
{
public:
    // A folder the transfer made, or one it writes into that another program
    // made. Paths without a trailing slash.
    void add(const QByteArray& path, bool made);

    // Makes the entries of the drive's folders added since the last time
    // durable in their parents; 0 or an errno. After an error they are tried
    // again. The folders of another target are left to that target.
    int makeEntriesDurable(FileSystemCalls::Device device);

    // Removes each folder the transfer made that is empty now, the deepest
    // first; nothing else.
    void removeEmptyMade();

private:
    struct Folder
    {
        QByteArray path;
        bool made = false;
        bool durable = false;
        FileSystemCalls::Device device = 0;
    };
    std::vector<Folder> m_folders; // in the order added: parents before their children
};
