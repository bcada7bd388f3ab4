#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TransferredFile;

// The files imported before, as one plain text file in the user's data
// folder, one line a file, appended by every import (two programs may append
// at once: each line is written whole). A file is known again by its name,
// size and modification time, where a difference of whole hours up to 14
// counts as the same time: FAT and exFAT cards keep local time, which moves
// by whole hours under another time zone or after a clock change.
//
// A line: the XXH3-128 in hex, size, modification time (seconds since 1970
// UTC), date of the import (yyyy-mm-dd) and name, separated by tabs; the name
// comes last, its bytes as the file system has them (UTF-8 where the name
// is such), with "\\", "\n" and "\r" escaped. Lines that do not read so (cut
// off, damaged, half-written by another program) are skipped.
class ImportRecord
{
public:
    // <user's data folder>/Tamsel/Ordavo/uebernommen.txt: ~/.local/share on
    // Linux, the local application data folder on Windows.
    static QString defaultPath();

    // Reads the record. A missing or unreadable file is an empty record.
    static ImportRecord load(const QString& path);

    // Takes in more of the record: every whole line of text. Returns how many
    // bytes that was; a last line without its end is left for the next time.
    qsizetype add(const QByteArray& text);

    // The line for a file imported on day, with its line end.
    static QByteArray line(const TransferredFile& file, QDate day);

    qsizetype size() const { return qsizetype(m_entries.size()); }

    // When a file of this name, size and time was imported (the latest
    // such import); a null date when it never was.
    QDate importedOn(const QString& name, qint64 size, qint64 modified) const;
    QDate importedOn(std::string_view name, qint64 size, qint64 modified) const; // name as held

    // For each path, when its file was imported; a null date for files
    // never imported and files that cannot be looked at. Files whose name
    // the record does not hold are not looked at.
    std::vector<QDate> importedOn(const QStringList& paths) const;

    // Whether the record holds a file of this name (its bytes).
    bool holdsName(std::string_view name) const { return m_entries.find(name) != m_entries.end(); }
    // The name as the record holds it: its bytes, or for a name that is no
    // UTF-8 the way older records wrote it; empty when the record holds
    // neither. buffer keeps the older form.
    std::string_view heldName(std::string_view name, QByteArray& buffer) const;

    // When the file nativeName in the folder dirFd (or a path, with AT_FDCWD),
    // whose name is name (as held), was imported: a null date for a file never
    // imported or that cannot be looked at. Looking at a file is the costly
    // part: ask holdsName() first.
    QDate lookAt(int dirFd, const char* nativeName, std::string_view name) const;

    // Whether two modification times count as the same.
    static bool sameTime(qint64 a, qint64 b);

private:
    struct Entry
    {
        qint64 size;
        qint64 modified;
        qint64 day; // Julian day of the import
    };
    std::deque<QByteArray> m_text; // the record as read; names are views into it
    std::deque<std::string> m_unescaped;
    std::unordered_multimap<std::string_view, Entry> m_entries;
};
