#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The entries of one folder, read in one go: the stand-in for the run-time
// library's FindFirst/FindNext/FindClose. Names are the raw bytes from the
// disk; "." and ".." are never part of a listing. A name that begins with "."
// counts as hidden; there is no system attribute on this platform.
class DirectoryListing
{
public:
    // Attribute bits as the search knows them.
    static constexpr int faHidden = 0x02;
    static constexpr int faSysFile = 0x04;
    static constexpr int faDirectory = 0x10;
    static constexpr int faAnyFile = 0x1FF;

    // Reads every entry of the folder at the native path. Returns 0, or the
    // system's error code when the folder cannot be opened; an error while
    // reading ends the listing with the entries read so far.
    int read(const char* nativePath);

    qsizetype count() const { return qsizetype(m_entries.size()); }
    std::string_view name(qsizetype i) const
    {
        const Entry& e = m_entries[size_t(i)];
        return {m_names.data() + e.offset, e.length};
    }
    // faDirectory for folders and links to folders; faHidden for dot names.
    int attributes(qsizetype i) const { return m_entries[size_t(i)].attributes; }

    // Device and inode of the folder that was read, to tell when a walk comes
    // back to a folder it is already in.
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

    // A name pattern of the platform: "*" stands for any run of characters,
    // "?" for one, letter case is ignored; "*.*" matches every name.
    class Pattern
    {
    public:
        explicit Pattern(const QString& pattern);
        bool matches(std::string_view nativeName) const;
        const QString& text() const { return m_text; }

    private:
        enum class Shape : unsigned char
        {
            Everything,
            Suffix,
            General
        };
        bool matchesSlow(std::string_view nativeName) const;

        QString m_text;
        Shape m_shape = Shape::General;
        bool m_ascii = true;
        std::string m_folded;               // ASCII pattern, lower case (without the "*" of a suffix)
        std::vector<char32_t> m_codePoints; // the whole pattern, case folded
    };

private:
    struct Entry
    {
        size_t offset;
        size_t length;
        int attributes;
    };
    std::vector<Entry> m_entries;
    std::string m_names;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
