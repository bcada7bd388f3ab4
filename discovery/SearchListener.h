#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// One entry the search found: its name as the file system spells it, which
// of the search's patterns it matched (the place of its extension among
// those searched for), and its size and modification time (seconds since
// 1970 UTC) where the folder's listing tells them; a size of -1 where not.
struct SearchMatch
{
    qsizetype pattern;
    std::string name;
    qint64 size = -1;
    qint64 modified = 0;
};

// Hears the search's matches folder by folder while the walk goes on, so that
// work on the files found need not wait for the end of the walk. Called on
// the search's thread; whatever takes long belongs on a thread of its own.
class SearchListener
{
public:
    virtual ~SearchListener() = default;

    // The matches in one folder, in the order the search lists them. folder
    // is the folder's path as the file system spells it, with a separator at
    // the end.
    virtual void folderSearched(const QByteArray& folder, std::vector<SearchMatch> matches) = 0;
};
