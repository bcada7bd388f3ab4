#include "platform/DirectoryListing.h"

#include "platform/FileNames.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// File-system types as statfs reports them (not all of them are in every
// version of <linux/magic.h>).
constexpr std::uint32_t MsdosMagic = 0x4d44;     // vfat and msdos
constexpr std::uint32_t ExfatMagic = 0x2011bab0; // the kernel's exFAT
constexpr std::uint32_t NtfsMagic = 0x5346544e;  // ntfs3 and the old read-only ntfs
constexpr std::uint32_t FuseMagic = 0x65735546;  // every FUSE driver: ntfs-3g, exfat-fuse, fusefat, ...

int fatAttributes(int fd, std::uint32_t* attributes)
{
    return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, attributes);
}

const DirectoryListing::FolderMarks::Calls SystemMarkCalls{&::fstatfs, &fatAttributes, &::fgetxattr};
std::atomic<const DirectoryListing::FolderMarks::Calls*> markCalls{&SystemMarkCalls};

// Answers that mean the driver has no such call or attribute at all, so no
// other folder of the device will have one either.
bool notOffered(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS ||
           error == ENODATA || error == ERANGE || error == EINVAL;
}
#endif

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Wildcard match with one backtracking point per "*": linear for the usual
// patterns, never exponential. The pattern is folded already; fold() folds the name.
template <class PatternChar, class NameChar, class Fold>
bool wildcardMatch(const PatternChar* p, size_t pn, const NameChar* s, size_t sn, Fold fold)
{
    constexpr size_t none = size_t(-1);
    size_t pi = 0;
    size_t si = 0;
    size_t star = none;
    size_t mark = 0;
    while (si < sn) {
        if (pi < pn && p[pi] == PatternChar('*')) {
            star = pi++;
            mark = si;
        } else if (pi < pn && (p[pi] == PatternChar('?') || p[pi] == PatternChar(fold(s[si])))) {
            ++pi;
            ++si;
        } else if (star != none) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == PatternChar('*'))
        ++pi;
    return pi == pn;
}

// The code points of a text, case folded. Lone surrogates (bytes that were not
// UTF-8) stay as they are, so two different bytes never compare equal.
std::vector<char32_t> foldedCodePoints(const QString& text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            ++i;
        }
        out.push_back(QChar::isSurrogate(c) ? c : QChar::toCaseFolded(c));
    }
    return out;
}

} // namespace

// Windows reads folders and their marks in DirectoryListingWin.cpp.
#ifndef Q_OS_WIN
int DirectoryListing::read(const char* nativePath, FolderMarks* marks)
{
    m_entries.clear();
    m_names.clear();
    m_device = 0;
    m_inode = 0;
    m_entryDevice = 0;
    m_folderAttributes = 0;

    const int fd = ::open(nativePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat folder
    {
    };
    if (::fstat(fd, &folder) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (marks) {
        m_folderAttributes = marks->of(fd, folder.st_dev);
        if (m_folderAttributes != 0) {
            ::close(fd);
            m_device = folder.st_dev;
            m_inode = folder.st_ino;
            return 0;
        }
    }
    DIR* const dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    m_device = folder.st_dev;
    m_inode = folder.st_ino;
    m_entryDevice = folder.st_dev;
    const bool inodes = FileIdentity::keepsInodes(fd);

    while (const dirent* entry = ::readdir(dir)) {
        const char* const name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        // Only links and file systems that do not report the type need a
        // stat; one per file would make the walk several times slower.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target
            {
            };
            if (::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                type = DT_DIR;
        }
        int attributes = 0;
        if (type == DT_DIR)
            attributes |= faDirectory;
        if (name[0] == '.')
            attributes |= faHidden;
        const size_t length = std::strlen(name);
        const ino_t inode = inodes ? entry->d_ino : 0;
        m_entries.push_back({m_names.size(), length, attributes, inode});
        m_names.append(name, length);
    }
    return 0;
}

void DirectoryListing::FolderMarks::setCalls(const Calls* calls)
{
    markCalls.store(calls ? calls : &SystemMarkCalls);
}

DirectoryListing::FolderMarks::FolderMarks() : m_calls(*markCalls.load()) {}

DirectoryListing::FolderMarks::Source DirectoryListing::FolderMarks::sourceOf(int fd, dev_t device)
{
    for (const auto& [known, source] : m_devices) {
        if (known == device)
            return source;
    }
    Source source = Source::None;
    struct statfs info
    {
    };
    if (m_calls.fstatfs(fd, &info) == 0) {
        switch (static_cast<std::uint32_t>(info.f_type)) {
        case MsdosMagic:
        case ExfatMagic:
            source = Source::FatIoctl;
            break;
        case NtfsMagic:
            source = Source::DosAttrib;
            break;
        case FuseMagic:
            // Only ntfs-3g among the usual drivers answers; the first folder tells.
            source = Source::NtfsAttribBe;
            break;
        default:
            break;
        }
    }
    m_devices.emplace_back(device, source);
    return source;
}

int DirectoryListing::FolderMarks::of(int fd, dev_t device)
{
    const Source source = sourceOf(fd, device);
    if (source == Source::None)
        return 0;
    std::uint32_t attributes = 0;
    int error = 0;
    if (source == Source::FatIoctl) {
        if (m_calls.fatAttributes(fd, &attributes) != 0)
            error = errno;
    } else {
        // ntfs3 gives the low byte of the attributes, which holds hidden and
        // system; ntfs-3g gives all four bytes, most significant first.
        const bool dos = source == Source::DosAttrib;
        unsigned char value[4] = {};
        const size_t size = dos ? 1 : 4;
        const ssize_t n =
            m_calls.fgetxattr(fd, dos ? "system.dos_attrib" : "system.ntfs_attrib_be", value, size);
        if (n < 0)
            error = errno;
        else if (size_t(n) != size)
            error = ERANGE;
        for (size_t i = 0; i < size; ++i)
            attributes = attributes << 8 | value[i];
    }
    if (error != 0) {
        // A driver without the call is not asked again; a folder whose call
        // failed otherwise (a read error) counts as unmarked and is searched.
        if (notOffered(error)) {
            for (auto& [known, s] : m_devices) {
                if (known == device)
                    s = Source::None;
            }
        }
        return 0;
    }
    return int(attributes & std::uint32_t(faHidden | faSysFile));
}
#endif

DirectoryListing::Pattern::Pattern(const QString& pattern) : m_text(pattern)
{
    if (pattern == u"*" || pattern == u"*.*") {
        m_shape = Shape::Everything;
        return;
    }
    m_codePoints = foldedCodePoints(pattern);
    for (const QChar c : pattern) {
        if (c.unicode() >= 0x80)
            m_ascii = false;
    }
    if (!m_ascii)
        return;
    const QByteArray latin = pattern.toLatin1();
    const qsizetype wildcards = latin.count('*') + latin.count('?');
    const bool suffix = latin.startsWith('*') && wildcards == 1;
    const std::string_view rest(latin.constData() + (suffix ? 1 : 0),
                                size_t(latin.size() - (suffix ? 1 : 0)));
    m_folded.reserve(rest.size());
    for (const char c : rest)
        m_folded.push_back(asciiLower(c));
    m_shape = suffix ? Shape::Suffix : Shape::General;
}

bool DirectoryListing::Pattern::matches(std::string_view nativeName) const
{
    if (m_shape == Shape::Everything)
        return true;
    // Names that are not plain ASCII go through Unicode case folding, where
    // a byte-wise comparison would be wrong.
    if (!m_ascii || !isAscii(nativeName))
        return matchesSlow(nativeName);
    if (m_shape == Shape::Suffix) {
        if (nativeName.size() < m_folded.size())
            return false;
        const char* tail = nativeName.data() + (nativeName.size() - m_folded.size());
        for (size_t i = 0; i < m_folded.size(); ++i) {
            if (asciiLower(tail[i]) != m_folded[i])
                return false;
        }
        return true;
    }
    return wildcardMatch(m_folded.data(), m_folded.size(), nativeName.data(), nativeName.size(), asciiLower);
}

bool DirectoryListing::Pattern::matchesSlow(std::string_view nativeName) const
{
    const std::vector<char32_t> name =
        foldedCodePoints(FileNames::decode(nativeName.data(), qsizetype(nativeName.size())));
    return wildcardMatch(m_codePoints.data(), m_codePoints.size(), name.data(), name.size(),
                         [](char32_t c) { return c; });
}
