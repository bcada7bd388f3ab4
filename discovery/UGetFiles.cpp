#include "discovery/UGetFiles.h"

#include "discovery/SearchListener.h"
#include "platform/DirectoryListing.h"
#include "platform/FileNames.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"

#include <utility>
#include <vector>

namespace {

const QString ExtensionSeparator = QStringLiteral(",");

// "JPG" becomes "*.JPG"; a piece that begins with "*" is a pattern already.
QString patternOf(const QString& extension)
{
    return extension.startsWith(u'*') ? extension : QStringLiteral("*.") + extension;
}

// dir + the name from the disk, decoded so that encoding the path gives back
// the very bytes of the name.
QString joined(const QString& dir, std::string_view name)
{
    QString path;
    path.reserve(dir.size() + qsizetype(name.size()) + 1);
    path.append(dir);
    FileNames::appendDecoded(path, name.data(), qsizetype(name.size()));
    return path;
}

// One depth-first walk that serves several patterns at once. Each pattern
// collects its matches in pre-order, so its list is exactly what a walk of its
// own would give.
class Walk
{
public:
    Walk(const QStringList& patterns, std::atomic<qsizetype>* found,
         QHash<QString, FileIdentity>* identities = nullptr, const std::atomic<bool>* cancel = nullptr,
         SearchListener* listener = nullptr)
        : m_found(found), m_identities(identities), m_cancel(cancel), m_listener(listener)
    {
        m_patterns.reserve(size_t(patterns.size()));
        for (const QString& p : patterns)
            m_patterns.emplace_back(p);
        m_matches.resize(m_patterns.size());
    }

    // All matches of the first pattern, then all of the second, and so on.
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    QStringList run(const QString& root)
    {
        QString dir = SysUtils::includeTrailingPathDelimiter(root);
        QByteArray native = FileNames::encode(dir);
        // The root is searched whatever its marks: the root of an NTFS
        // volume itself carries hidden and system.
        folder(dir, native, false);
        QStringList all = std::move(m_matches.front());
        qsizetype total = 0;
        for (const QStringList& matches : m_matches)
            total += matches.size();
        all.reserve(total);
        for (size_t p = 1; p < m_matches.size(); ++p)
            all.append(std::move(m_matches[p]));
        return all;
    }

private:
    void folder(QString& dir, QByteArray& native, bool subfolder)
    {
        // A folder that cannot be read contributes nothing; its parent goes on.
        // A subfolder marked hidden or system (a card's "System Volume
        // Information", a recycle bin) is not entered.
        if (cancelled())
            return;
        DirectoryListing listing;
        if (listing.read(native.constData(), subfolder ? &m_marks : nullptr) != 0 ||
            listing.folderAttributes() != 0)
            return;
        // A link back to a folder the walk is already in would never end.
        const std::pair<std::uint64_t, std::uint64_t> id{listing.device(), listing.inode()};
        for (const auto& open : m_path) {
            if (open == id)
                return;
        }
        m_path.push_back(id);

        const qsizetype count = listing.count();
        for (qsizetype i = 0; i < count; ++i) {
            const std::string_view name = listing.name(i);
            QString path;
            for (size_t p = 0; p < m_patterns.size(); ++p) {
                if (!m_patterns[p].matches(name))
                    continue;
                if (path.isNull()) {
                    path = joined(dir, name);
                    if (m_identities)
                        m_identities->insert(path, listing.identity(i));
                }
                m_matches[p].append(path);
                if (m_listener)
                    m_heard.push_back(
                        {qsizetype(p), std::string(name), listing.size(i), listing.modified(i)});
                ++m_count;
                if (m_found)
                    m_found->store(m_count, std::memory_order_relaxed);
            }
        }

        if (!m_heard.empty()) {
            m_listener->folderSearched(native, std::move(m_heard));
            m_heard.clear();
        }
        for (qsizetype i = 0; i < count; ++i) {
            const int attributes = listing.attributes(i);
            const std::string_view name = listing.name(i);
            if (!(attributes & DirectoryListing::faDirectory) || (attributes & DirectoryListing::faHidden) ||
                name.front() == '.')
                continue;
            const qsizetype dirLength = dir.size();
            const qsizetype nativeLength = native.size();
            dir = joined(dir, name);
            dir.append(SysUtils::PathDelimiter);
            native.append(name.data(), qsizetype(name.size()));
            native.append('/');
            folder(dir, native, true);
            dir.truncate(dirLength);
            native.truncate(nativeLength);
        }
        m_path.pop_back();
    }

    std::vector<DirectoryListing::Pattern> m_patterns;
    std::vector<QStringList> m_matches;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_path;
    DirectoryListing::FolderMarks m_marks;
    std::atomic<qsizetype>* m_found;
    QHash<QString, FileIdentity>* m_identities;
    const std::atomic<bool>* m_cancel;
    SearchListener* m_listener;
    std::vector<SearchMatch> m_heard;
    qsizetype m_count = 0;
};

} // namespace

TGetFiles::TGetFiles() = default;
TGetFiles::~TGetFiles() = default;

void TGetFiles::SetExtensions(const QString& text)
{
    FExtensions.clear();
    if (!text.isEmpty()) {
        // Empty pieces are kept: a text has one extension more than commas.
        const QStringList pieces = text.split(ExtensionSeparator, Qt::KeepEmptyParts);
        for (const QString& piece : pieces)
            FExtensions.append(SysUtils::trim(piece));
    }
    FExtensionText = text;
}

void TGetFiles::SearchFolder(const QString& dir, const QString& ext)
{
    if (dir.isEmpty() || ext.isEmpty() || !FileList)
        return;
    Walk walk({patternOf(ext)}, m_found);
    for (const QString& path : walk.run(dir))
        FileList->Add(path);
}

void TGetFiles::Execute()
{
    if (FExtensions.isEmpty() || !FileList || SourceDir.isEmpty())
        return;
    FileList->Clear();
    if (Identities)
        Identities->clear();

    // Empty extensions start no walk; all others share one walk of the tree
    // and are handed on in the order of the extensions.
    QStringList patterns;
    for (const QString& extension : std::as_const(FExtensions)) {
        if (!extension.isEmpty())
            patterns.append(patternOf(extension));
    }
    if (patterns.isEmpty())
        return;
    Walk walk(patterns, m_found, Identities, m_cancel, Listener);
    QStringList found = walk.run(SourceDir);
    if (walk.cancelled()) {
        if (Identities)
            Identities->clear();
        return;
    }
    // Our own list, just emptied, takes the whole result at once; that is
    // what adding the paths one by one would give, without 100,000 calls.
    if (auto* own = dynamic_cast<TStringList*>(FileList)) {
        *own = TStringList(std::move(found));
        return;
    }
    for (const QString& path : std::as_const(found))
        FileList->Add(path);
}
