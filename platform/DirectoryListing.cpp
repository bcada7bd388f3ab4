#include "platform/DirectoryListing.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

int DirectoryListing::read(const char* nativePath)
{
    m_entries.clear();
    m_names.clear();
    m_device = 0;
    m_inode = 0;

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
    DIR* const dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    m_device = folder.st_dev;
    m_inode = folder.st_ino;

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
        m_entries.push_back({m_names.size(), length, attributes});
        m_names.append(name, length);
    }
    return 0;
}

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
