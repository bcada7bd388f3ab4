#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// One entry the search found: its name as the file system spells it, and
// which of the search's patterns it matched (the place of its extension
// among those searched for).
struct SearchMatch
{
    qsizetype pattern;
    std::string name;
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
