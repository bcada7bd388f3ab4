#include "transfer/TransferEngine.h"

#include "platform/FileNames.h"
#include "transfer/CopyWriters.h"
#include "transfer/Destination.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/FolderSplit.h"
#include "transfer/TransferFolders.h"
#include "transfer/TransferListener.h"
#include "transfer/TransferRules.h"

#define XXH_INLINE_ALL
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
#include <xxhash.h>

namespace fsc = FileSystemCalls;
using namespace TransferRules;

namespace {

// copy_file_range works in chunks of this size so that progress and cancel
// have points to act on.
constexpr size_t RangeChunk = 8u << 20;
// The read/write buffer where the kernel cannot copy by itself.
constexpr size_t BufferSize = 256u << 10;
// Files that came into a folder without a copy (a rename, a file already
// there) wait for one sync of their folders, made once this many gathered.
constexpr std::size_t SettleFiles = 256;

struct FileId
{
    fsc::Device device;
    fsc::Inode inode;
    auto operator<=>(const FileId&) const = default;
};

struct FileIdHash
{
    std::size_t operator()(const FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(std::uint64_t(id.inode) * 0x9E3779B97F4A7C15ull ^
                                          std::uint64_t(id.device));
    }
};

FileId idOf(const fsc::Stat& st)
{
    return {st.st_dev, st.st_ino};
}

// Errors after which the next, plainer way of copying is tried.
bool tryPlainerWay(int error)
{
    switch (error) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case EBADF:
    case ETXTBSY:
    case ENOTTY:
    case EPERM:
        return true;
    default:
        return false;
    }
}

struct Source
{
    QString path;
    QByteArray bytes;  // the path as the system sees it
    QByteArray name;   // its last part
    fsc::Stat st = {}; // of the file itself, links followed
    bool isLink = false;
    FileIdentity identity; // of the file itself, as found at the start
    bool replaced = false; // names another file than when it was listed
    bool repeated = false; // listed before; transferred once
    int statError = 0;
};

class Run final : private Destination::Host
{
public:
    Run(TransferEngine::Mode mode, const QStringList& sources, const QList<FileIdentity>& listed,
        const QStringList& destinations, const TransferEngine::ProgressCallback& progress,
        const std::atomic<bool>* cancel, bool verify, const std::vector<TransferListener*>& listeners,
        TransferFolders& folders)
        : m_move(mode == TransferEngine::Mode::Move), m_verify(verify), m_progressCallback(progress),
          m_cancel(cancel), m_listeners(listeners), m_destinationNames(destinations)
    {
        for (const QString& destination : destinations)
            m_targets.push_back(std::make_unique<Destination>(
                FileNames::encode(QDir::fromNativeSeparators(destination)), host(), folders));
        m_openError.assign(m_targets.size(), 0);
        m_files.resize(std::size_t(sources.size()));
        m_sources.reserve(sources.size());
        // "JPG, jpg" lists every file twice; so can a folder reached twice.
        // A file is known by its identity, and by its name only where it has
        // none: most lists hold no repeats, so the common case costs one
        // hash look-up per file.
        QSet<QByteArray> unknownPaths;
        std::unordered_map<FileId, std::size_t, FileIdHash> known;
        known.reserve(std::size_t(sources.size()));
        for (qsizetype i = 0; i < sources.size(); ++i) {
            Source source = scan(sources[i], i < listed.size() ? listed[i] : FileIdentity());
            if (source.statError != 0 || source.replaced) {
                source.repeated = unknownPaths.contains(source.bytes);
                unknownPaths.insert(source.bytes);
            } else if (const auto [it, added] = known.try_emplace(idOf(source.st), m_sources.size());
                       !added) {
                source.repeated = m_sources[it->second].name == source.name;
            }
            if (!source.repeated) {
                ++m_progress.filesTotal;
                m_progress.bytesTotal += fileSize(source);
                m_progress.bytesOfFiles += fileSize(source);
            }
            m_sources.push_back(std::move(source));
        }
    }

    TransferResult execute()
    {
        if (!openDestinations())
            return finish();
        if (m_verify) {
            for (const Source& source : m_sources) {
                if (!source.repeated && !renames(source)) // its reading back from each target
                    m_progress.bytesTotal += fileSize(source) * qint64(m_targets.size());
            }
        }
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_sources[i].repeated)
                continue;
            if (cancelled()) {
                m_result.cancelled = true;
                fail(int(i), TransferProblem::Cancelled);
                continue;
            }
            const qint64 bytesBefore = m_progress.bytesDone;
            const qint64 readBefore = m_progress.bytesRead;
            m_progress.currentFile = m_sources[i].path;
            report();
            m_checksWaiting = 0;
            transferOne(int(i));
            ++m_progress.filesDone;
            // A copy that waits for its check has its share of the reading
            // back still to come.
            const qint64 share = fileSize(m_sources[i]);
            const qint64 checked =
                m_verify && !renames(m_sources[i]) ? qint64(m_targets.size()) - m_checksWaiting : 0;
            m_progress.bytesDone = bytesBefore + share + share * checked;
            m_progress.bytesRead = readBefore + share;
            report();
            if (m_settling.size() >= SettleFiles)
                settleWaiting();
            commitTargets(false);
        }
        settleWaiting();
        commitTargets(true);
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        return finish();
    }

private:
    Destination::Host& host() { return *this; }

    // Commits each target whose group has gathered (every target when
    // finishing). Two targets make their groups durable at the same time,
    // each on its own disk, rather than one disk waiting for the other.
    void commitTargets(bool all)
    {
        if (m_targets.size() == 1) {
            if (all)
                m_targets.front()->commitAll();
            else
                m_targets.front()->maybeCommit();
            return;
        }
        std::vector<Destination*> due;
        for (const auto& target : m_targets) {
            if (all || target->groupReady()) {
                target->takeGroup();
                due.push_back(target.get());
            }
        }
        if (due.size() == 2) {
            std::thread other([&due] { due[1]->syncGroup(); });
            due[0]->syncGroup();
            other.join();
        } else {
            for (Destination* target : due)
                target->syncGroup();
        }
        for (Destination* target : due)
            target->finishGroup(all);
    }

    static qint64 fileSize(const Source& source)
    {
        return source.statError == 0 && !source.replaced && S_ISREG(source.st.st_mode)
                   ? qint64(source.st.st_size)
                   : 0;
    }

    // A move within the destination's filesystem: a rename, nothing to read
    // back. Where a second target is to have a copy, the file is read instead.
    bool renames(const Source& source) const
    {
        return m_move && m_targets.size() == 1 && !source.isLink && source.statError == 0 &&
               !source.replaced && source.st.st_dev == m_targets.front()->device();
    }

    // The path's last part is looked at itself, link or not, to tell
    // whether it is still the entry that was listed.
    Source scan(const QString& path, const FileIdentity& listed)
    {
        Source source;
        source.path = path;
        // Windows paths come with backslashes; on Linux this changes nothing.
        source.bytes = FileNames::encode(QDir::fromNativeSeparators(path));
        source.name = source.bytes.mid(source.bytes.lastIndexOf('/') + 1);
        const qsizetype slash = source.bytes.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? source.bytes.left(slash) : QByteArray("/");
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, AT_SYMLINK_NOFOLLOW) != 0) {
            source.statError = errno;
        } else if (!sameIdentity(listed, identityOf(source.st, folder))) {
            source.replaced = true;
        } else if (S_ISLNK(source.st.st_mode)) {
            source.isLink = true;
            if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, 0) != 0)
                source.statError = errno;
        }
        if (source.statError == 0 && !source.replaced)
            source.identity = identityOf(source.st, source.bytes);
        return source;
    }

    // What the file system of a file keeps of it for good; whether it keeps
    // inode numbers is asked once per device, of a path on it.
    FileIdentity identityOf(const fsc::Stat& st, const QByteArray& pathOnDevice)
    {
        const auto device = std::uint64_t(st.st_dev);
        auto kept = m_keepsInodes.find(device);
        if (kept == m_keepsInodes.end())
            kept = m_keepsInodes.emplace(device, FileIdentity::keepsInodesAt(pathOnDevice.constData())).first;
        FileIdentity identity;
        identity.device = device;
        identity.inode = kept->second ? std::uint64_t(st.st_ino) : 0;
        identity.size = std::int64_t(st.st_size);
        identity.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return identity;
    }

    // A card taken out and put back while the transfer waits or runs.
    bool deviceGone(std::uint64_t device)
    {
        auto gone = m_devicesGone.find(device);
        if (gone == m_devicesGone.end())
            gone = m_devicesGone.emplace(device, device != 0 && !FileIdentity::mounted(device)).first;
        return gone->second;
    }

    bool sameIdentity(const FileIdentity& then, const FileIdentity& now)
    {
        return then.matches(now, then.device != now.device && deviceGone(then.device));
    }

    // Whether the file now under the source's path is the one found at the
    // start (links followed as then).
    bool isSource(const Source& source, const fsc::Stat& now)
    {
        return sameIdentity(source.identity, identityOf(now, source.bytes));
    }

    // The source is still the file that was copied: the same file, the same
    // size and times.
    bool unchangedSource(const Source& source, const fsc::Stat& now, const fsc::Stat& copied)
    {
        return isSource(source, now) && sameVersion(now, copied);
    }

    bool cancelled() const override
    {
        return m_thrown || (m_cancel && m_cancel->load(std::memory_order_relaxed));
    }

    // An error thrown by the one watching acts as a cancel, so the transfer
    // ends the way a cancel ends it, its temporary files removed; then it is
    // passed on.
    void report() override
    {
        if (!m_progressCallback || m_thrown)
            return;
        try {
            TransferProgress progress = m_progress;
            for (const auto& target : m_targets)
                progress.bytesDone += target->bytesReadBack();
            m_progressCallback(progress);
        } catch (...) {
            m_thrown = std::current_exception();
        }
    }

    void fail(int index, TransferProblem problem, int error = 0, int target = 0)
    {
        m_result.failures.append({index, m_sources[std::size_t(index)].path, problem, error, target});
    }

    // Which target a failure names: none where there is only one.
    int numberOf(const Destination& target) const
    {
        if (m_targets.size() < 2)
            return 0;
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            if (m_targets[i].get() == &target)
                return int(i) + 1;
        }
        return 0;
    }

    // The file is done with at one target; once it is with all of them, a
    // move removes the original, and only when every target has it.
    void settle(int index)
    {
        FileState& state = m_files[std::size_t(index)];
        if (--state.waiting > 0 || state.failed)
            return;
        if (m_move && !m_keepOriginals)
            removeOriginal(index, state.copied);
        else
            countCopy(index);
    }

    // A file is in every destination and its original stays.
    void countCopy(int index)
    {
        m_result.originalsKept = m_result.originalsKept || m_move;
        transferred(index);
    }

    void failAt(const Destination& target, int index, TransferProblem problem, int error = 0)
    {
        // A cancel seen while waiting for a folder's lock.
        m_result.cancelled = m_result.cancelled || problem == TransferProblem::Cancelled;
        fail(index, problem, error, numberOf(target));
        m_files[std::size_t(index)].failed = true;
        settle(index);
    }

    // The file failed on its way from the card, for every target still waiting for it.
    void failFile(int index, std::size_t targets, TransferProblem problem, int error = 0)
    {
        // A cancel seen by a comparison and then by the copy is one line.
        const bool told = !m_result.failures.isEmpty() && m_result.failures.back().index == index &&
                          m_result.failures.back().problem == problem && m_result.failures.back().target == 0;
        if (!told)
            fail(index, problem, error);
        FileState& state = m_files[std::size_t(index)];
        state.failed = true;
        state.waiting -= int(targets);
    }

    void failed(const Destination& from, int index, TransferProblem problem, int error) override
    {
        failAt(from, index, problem, error);
    }

    void checking(int index, bool on) override
    {
        if (on)
            m_progress.currentFile = m_sources[std::size_t(index)].path;
        m_progress.checking = on;
        report();
    }

    // A copy that may not be on the disk is not transferred, whatever the
    // folder shows: its original stays.
    void placed(const Destination& target, int index, const fsc::Stat& copied, int folderError,
                const CopyChecker::Digest* hash) override
    {
        if (folderError != 0)
            return failAt(target, index, TransferProblem::WriteFailed, folderError);
        m_reached.insert(&target);
        m_result.savedOnEject = m_result.savedOnEject || (!m_move && target.savesOnlyWhenUnmounted());
        tellPlaced(target, index, hash);
        m_files[std::size_t(index)].copied = copied;
        settle(index);
    }

    void noted(const Destination& target, int index, TransferProblem note) override
    {
        m_result.notes.append({index, m_sources[std::size_t(index)].path, note, 0, numberOf(target)});
    }

    // A failure to give a file its name in the destination.
    void failToName(const Destination& target, int index, int error, Side side = Side::Destination)
    {
        const QByteArray& name = m_sources[std::size_t(index)].name;
        if (nameRefused(error, name))
            return failAt(target, index, TransferProblem::NameNotAllowed, error);
        failAt(target, index, problemFor(error, side), error);
    }

    TransferResult finish()
    {
        const auto byIndex = [](const TransferFailure& a, const TransferFailure& b) {
            return a.index < b.index || (a.index == b.index && a.target < b.target);
        };
        std::stable_sort(m_result.failures.begin(), m_result.failures.end(), byIndex);
        std::stable_sort(m_result.notes.begin(), m_result.notes.end(), byIndex);
        for (std::size_t t = 0; t < m_targets.size(); ++t) {
            if (m_reached.count(m_targets[t].get()) > 0)
                m_result.folders.append(m_destinationNames.value(int(t)));
        }
        return std::move(m_result);
    }

    // Said once in the message, instead of once a file.
    void tellRefusedFolder(const QByteArray& name)
    {
        m_result.refusedFolder = FileNames::decode(name);
        const auto refused = std::find_if(name.cbegin(), name.cend(), [](char c) {
            return (unsigned char)c < 0x20 || std::strchr("\"*:<>?\\|", c);
        });
        if (refused != name.cend())
            m_result.refusedCharacter = QString(QLatin1Char(*refused));
    }

    // Opens every target. Where one cannot be opened, nothing is copied to
    // any: a card copied to one target alone would have to be copied again.
    // Each folder is told once, and each file fails once.
    bool openDestinations()
    {
        std::size_t unopened = m_targets.size();
        for (std::size_t t = 0; t < m_targets.size(); ++t) {
            m_openError[t] = m_targets[t]->open();
            // A copy on such a drive is not on its disk before it is
            // ejected: the originals are the only safe ones until then. A
            // rename within that drive still moves.
            if (m_openError[t] == 0 && m_targets[t]->savesOnlyWhenUnmounted())
                m_keepOriginals = m_move;
            if (m_openError[t] == 0)
                continue;
            if (unopened == m_targets.size())
                unopened = t;
            if (m_openError[t] == EINVAL && m_result.refusedFolder.isEmpty())
                tellRefusedFolder(m_targets[t]->refusedName());
            m_result.foldersNotMade.append({m_destinationNames.value(int(t)), m_openError[t]});
        }
        // The same folder twice would be one copy counted as two.
        if (m_targets.size() == 2 && m_openError[0] == 0 && m_openError[1] == 0 &&
            m_targets[0]->sameFolder(*m_targets[1]))
            m_openError[1] = -1;
        if (unopened == m_targets.size())
            return true;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (!m_sources[i].repeated)
                m_result.failures.append({int(i), m_sources[i].path, TransferProblem::DestinationFolder,
                                          m_openError[unopened], 0, m_destinationNames.value(int(unopened))});
        }
        return false;
    }

    void transferOne(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (source.statError != 0)
            return fail(index, problemFor(source.statError, Side::Source), source.statError);
        if (source.replaced)
            return fail(index, TransferProblem::SourceReplaced);
        if (S_ISDIR(source.st.st_mode))
            return fail(index, TransferProblem::Folder);
        if (!S_ISREG(source.st.st_mode) || source.name.isEmpty())
            return fail(index, TransferProblem::NotAFile);

        m_files[std::size_t(index)].waiting = int(m_targets.size());
        std::vector<Destination*> there, toCopy;
        for (std::size_t t = 0; t < m_targets.size(); ++t) {
            Destination& target = *m_targets[t];
            if (m_openError[t] == -1) {
                failAt(target, index, TransferProblem::SameDestination);
                continue;
            }
            if (m_openError[t] != 0) {
                failAt(target, index, TransferProblem::DestinationFolder, m_openError[t]);
                continue;
            }
            switch (probe(target, index)) {
            case Probed::Free:
                toCopy.push_back(&target);
                break;
            case Probed::There:
                there.push_back(&target);
                break;
            case Probed::Done:
                break;
            }
        }
        for (Destination* target : there)
            alreadyThere(*target, index);
        if (!toCopy.empty())
            copy(index, toCopy);
    }

    // The regular file that was found at the start is still under the path.
    bool stillListed(const Source& source)
    {
        fsc::Stat now;
        return fsc::statAt(AT_FDCWD, source.bytes.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(now.st_mode) && isSource(source, now);
    }

    // A rename moves whatever is under the path at that moment. Something put
    // there since the look before goes back where it came from.
    bool renamedWasListed(const Destination& target, const Source& source)
    {
        fsc::Stat moved;
        if (fsc::statAt(target.folder(), source.name.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
            isSource(source, moved))
            return true;
        renameNoReplace(target.folder(), source.name.constData(), AT_FDCWD, source.bytes.constData());
        return false;
    }

    // Opens a source to read it: never through a link the listing did not
    // show, never waiting (a FIFO put in its place would block the open), and
    // only when it is still the file that was found at the start. Otherwise
    // tells why, in problem and error.
    Fd openSource(const Source& source, fsc::Stat& st, TransferProblem& problem, int& error)
    {
        const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (source.isLink ? 0 : O_NOFOLLOW);
        Fd in(fsc::openAt(AT_FDCWD, source.bytes.constData(), flags));
        if (!in.valid() || fsc::fstat(in.get(), &st) != 0) {
            error = errno;
            problem = error == ELOOP && !source.isLink ? TransferProblem::SourceReplaced
                                                       : problemFor(error, Side::Source);
            if (problem == TransferProblem::SourceReplaced)
                error = 0;
            return Fd();
        }
        if (!S_ISREG(st.st_mode) || !isSource(source, st)) {
            problem = TransferProblem::SourceReplaced;
            error = 0;
            return Fd();
        }
        return in;
    }

    enum class Probed
    {
        Free,  // to be copied there
        There, // a file of the name is there
        Done   // failed, or moved there by a rename
    };

    // Looks the name up in the target's folder.
    Probed probe(Destination& target, int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        const QByteArray key = target.nameKey(source.name);
        if (target.reserved(key)) {
            failAt(target, index, TransferProblem::SameNameTwice);
            return Probed::Done;
        }

        // A move within one filesystem is a rename. Most names are new in the
        // folder, and a rename that may not replace needs no look beforehand.
        bool rename = renames(source);
        if (rename) {
            if (!stillListed(source)) {
                failAt(target, index, TransferProblem::SourceReplaced);
                return Probed::Done;
            }
            if (renameNoReplace(AT_FDCWD, source.bytes.constData(), target.folder(), source.name.constData(),
                                [this] { return cancelled(); }) == 0) {
                target.reserve(key);
                if (!renamedWasListed(target, source)) {
                    failAt(target, index, TransferProblem::SourceReplaced);
                    return Probed::Done;
                }
                m_settling.push_back({&target, index, true, source.st});
                return Probed::Done;
            }
            if (errno == EXDEV) { // another mount of the same filesystem: copy instead
                rename = false;
            } else if (errno != EEXIST) {
                failToName(target, index, errno, Side::Either);
                return Probed::Done;
            }
        }

        fsc::Stat there;
        if (fsc::statAt(target.folder(), source.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (sameFile(there, source.st)) {
                failAt(target, index, TransferProblem::SameFile);
                return Probed::Done;
            }
            if (S_ISDIR(there.st_mode)) {
                failAt(target, index, TransferProblem::DestinationIsFolder);
                return Probed::Done;
            }
            target.reserve(key);
            return Probed::There;
        }
        if (errno != ENOENT) {
            const int error = errno;
            failAt(target, index, problemFor(error, Side::Destination), error);
            return Probed::Done;
        }
        if (rename) { // the name was taken a moment ago and is free again
            failAt(target, index, TransferProblem::ExistsDifferent);
            return Probed::Done;
        }
        return Probed::Free;
    }

    // A file of this name is in the folder. With the same bytes it is the
    // same picture imported again: it stays and counts as transferred, and a
    // move removes the original once that is certain. With other bytes it is
    // another picture (a second camera counting the same numbers): it stays
    // and the incoming file is not transferred.
    void alreadyThere(Destination& target, int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        Fd existing(fsc::openAt(target.folder(), source.name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fsc::Stat there;
        if (!existing.valid() || fsc::fstat(existing.get(), &there) != 0) {
            const int error = errno;
            if (error == ELOOP || error == ENXIO)
                return failAt(target, index, TransferProblem::ExistsDifferent);
            return failAt(target, index, problemFor(error, Side::Destination), error);
        }
        if (!S_ISREG(there.st_mode) || there.st_size != source.st.st_size)
            return failAt(target, index, TransferProblem::ExistsDifferent);

        fsc::Stat before;
        TransferProblem problem = TransferProblem::Other;
        int error = 0;
        const Fd in = openSource(source, before, problem, error);
        if (!in.valid())
            return failAt(target, index, problem, error);
        if (before.st_size != there.st_size)
            return failAt(target, index, TransferProblem::ExistsDifferent);
        switch (target.compareContents(in.get(), existing.get(), before.st_size, error)) {
        case Destination::Compared::Same:
            break;
        case Destination::Compared::Different:
            return failAt(target, index, TransferProblem::ExistsDifferent);
        case Destination::Compared::SourceFailed:
            return failAt(target, index, problemFor(error, Side::Source), error);
        case Destination::Compared::DestinationFailed:
            return failAt(target, index, problemFor(error, Side::Destination), error);
        case Destination::Compared::Cancelled:
            m_result.cancelled = true;
            return failFile(index, 1, TransferProblem::Cancelled);
        }
        // It counts, and the original goes, only when the copy that stays is
        // on the disk: its data now, its name with the folder's next sync.
        if (fsc::fsync(existing.get()) != 0) {
            error = errno;
            return failAt(target, index, TransferProblem::WriteFailed, error);
        }
        fsc::Stat after;
        if (m_move && (fsc::fstat(in.get(), &after) != 0 || !unchanged(before, after)))
            return failAt(target, index, TransferProblem::SourceChanged);
        if (numberOf(target) <= 1)
            m_files[std::size_t(index)].foundThere = true;
        m_settling.push_back({&target, index, false, before});
    }

    // Tells the files that came into their folders without a copy, once the
    // folders' entries are on the disk: those of each target, and for a
    // rename the card's folder, so that the name it left does not come back
    // after a power cut.
    void settleWaiting()
    {
        std::vector<Settling> settling;
        settling.swap(m_settling);
        std::vector<std::pair<Destination*, int>> folderErrors;
        std::set<QByteArray> cardFolders;
        for (const Settling& file : settling) {
            if (std::none_of(folderErrors.begin(), folderErrors.end(),
                             [&](const auto& synced) { return synced.first == file.target; }))
                folderErrors.emplace_back(file.target, file.target->syncEntries());
            if (file.renamed)
                cardFolders.insert(parentOf(m_sources[std::size_t(file.index)].bytes));
        }
        // The copy is safe without it: a card that fails here shows the file
        // once more after a power cut, nothing worse.
        for (const QByteArray& folder : cardFolders)
            syncFolder(folder);
        for (const Settling& file : settling) {
            const int folderError =
                std::find_if(folderErrors.begin(), folderErrors.end(), [&](const auto& synced) {
                    return synced.first == file.target;
                })->second;
            if (!file.renamed) {
                placed(*file.target, file.index, file.copied, folderError, nullptr);
                continue;
            }
            const Source& source = m_sources[std::size_t(file.index)];
            if (folderError != 0) {
                // Back where it came from, where the card's folder keeps it.
                renameNoReplace(file.target->folder(), source.name.constData(), AT_FDCWD,
                                source.bytes.constData());
                failAt(*file.target, file.index, TransferProblem::WriteFailed, folderError);
                continue;
            }
            m_files[std::size_t(file.index)].waiting = 0;
            m_reached.insert(file.target);
            tellPlaced(*file.target, file.index, nullptr);
            transferred(file.index);
        }
    }

    // One copy of the card's file under a temporary name in one target.
    struct Output
    {
        Destination* target;
        QByteArray temporary;
        Fd fd;
        int error = 0; // why writing there failed
    };

    // Reads the file once and writes it to every target that does not have it.
    void copy(int index, const std::vector<Destination*>& targets)
    {
        const Source& source = m_sources[std::size_t(index)];
        fsc::Stat before;
        TransferProblem problem = TransferProblem::Other;
        int openError = 0;
        const Fd in = openSource(source, before, problem, openError);
        if (!in.valid())
            return failFile(index, targets.size(), problem, openError);

        std::vector<Output> outputs;
        for (Destination* target : targets) {
            QByteArray temporary;
            int error = 0;
            Fd out = target->createTemporary(temporary, error);
            if (!out.valid())
                failAt(*target, index, problemFor(error, Side::Destination), error);
            else
                outputs.push_back({target, temporary, std::move(out)});
        }
        if (outputs.empty())
            return;
        // Every output ends below: taken off, failed or added to its target.
        const auto dropAll = [&] {
            for (Output& output : outputs) {
                if (output.fd.valid())
                    output.target->removeTemporary(output.fd, output.temporary);
            }
        };
        // An error that leaves the transfer takes the unfinished copies along.
        const auto unfinished = qScopeGuard([&] {
            if (std::uncaught_exceptions() > 0)
                dropAll();
        });

        int error = 0;
        Side side = Side::Either;
        fsc::Offset copied = 0;
        bool check = m_verify;
        const Copied outcome = copyData(in.get(), outputs, before, copied, error, side, check);
        for (Output& output : outputs) {
            if (output.error != 0 && output.fd.valid()) {
                output.target->removeTemporary(output.fd, output.temporary);
                failAt(*output.target, index, problemFor(output.error, Side::Destination), output.error);
            }
        }
        const std::size_t writing = std::size_t(
            std::count_if(outputs.begin(), outputs.end(), [](const Output& o) { return o.fd.valid(); }));
        if (outcome == Copied::Cancelled) {
            dropAll();
            m_result.cancelled = true;
            return failFile(index, writing, TransferProblem::Cancelled);
        }
        if (outcome == Copied::Failed) {
            dropAll();
            // One target alone cannot tell whose side a failure of the kernel's copy was.
            if (outputs.size() == 1 && side != Side::Source) {
                failAt(*outputs.front().target, index, problemFor(error, side), error);
                return;
            }
            return failFile(index, writing, problemFor(error, side), error);
        }
        if (writing == 0)
            return;

        fsc::Stat after;
        if (fsc::fstat(in.get(), &after) != 0) {
            error = errno;
            dropAll();
            return failFile(index, writing, problemFor(error, Side::Source), error);
        }
        if (!unchanged(before, after) || copied != after.st_size) {
            dropAll();
            return failFile(index, writing, TransferProblem::SourceChanged);
        }
        const XXH128_hash_t hash = check ? XXH3_128bits_digest(&m_hash) : XXH128_hash_t{};
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        for (Output& output : outputs) {
            if (!output.fd.valid())
                continue;
            Destination& target = *output.target;
            if (fsc::futimens(output.fd.get(), times) != 0) {
                error = errno;
                target.removeTemporary(output.fd, output.temporary);
                failAt(target, index, problemFor(error, Side::Destination), error);
                continue;
            }
            target.reserve(target.nameKey(source.name));
            if (check)
                ++m_checksWaiting;
            target.add({index,
                        source.name,
                        output.temporary,
                        std::move(output.fd),
                        before,
                        qint64(copied),
                        check,
                        {hash.low64, hash.high64}});
        }
    }

    enum class Copied
    {
        Complete,
        Failed,
        Cancelled
    };

    void advance(qint64 bytes) override
    {
        m_progress.bytesDone += bytes;
        m_progress.bytesRead += bytes;
        report();
    }

    // check: in, whether the copy is to be read back; out, whether it still
    // is (a clone shares the original's blocks: nothing to compare). The
    // kernel's own ways of copying serve one output only.
    Copied copyData(int in, std::vector<Output>& outputs, const fsc::Stat& source, fsc::Offset& offset,
                    int& error, Side& side, bool& check)
    {
        const bool single = outputs.size() == 1;
        const int out = outputs.front().fd.get();
        if (single && !m_noClone.count(source.st_dev)) {
            if (fsc::cloneFile(out, in) == 0) {
                offset = source.st_size;
                advance(offset);
                check = false;
                return Copied::Complete;
            }
            if (tryPlainerWay(errno))
                m_noClone.insert(source.st_dev);
        }

        // The kernel's own copy would keep the bytes from us; a copy that is
        // checked hashes them on their way instead of reading the card twice.
        if (check)
            XXH3_128bits_reset(&m_hash);
        bool range = single && !check && !m_noRange.count(source.st_dev);
        bool complete = false;
        while (range && !complete) {
            if (cancelled())
                return Copied::Cancelled;
            fsc::Offset inOffset = offset;
            fsc::Offset outOffset = offset;
            const ssize_t n = fsc::copyFileRange(in, &inOffset, out, &outOffset, RangeChunk);
            if (n > 0) {
                offset += n;
                advance(n);
            } else if (n == 0) {
                complete = offset >= source.st_size;
                range = false; // some files tell their contents only to read()
            } else if (errno != EINTR) {
                if (!tryPlainerWay(errno)) {
                    error = errno;
                    side = Side::Either;
                    return Copied::Failed;
                }
                if (offset == 0)
                    m_noRange.insert(source.st_dev);
                range = false;
            }
        }

        std::vector<int> fds;
        for (const Output& output : outputs)
            fds.push_back(output.fd.get());
        m_writers.begin(fds);
        // However the loop ends, no copy is being written once its
        // descriptor is closed.
        const auto stop = qScopeGuard([this] { m_writers.stop(); });
        while (!complete) {
            if (cancelled())
                return Copied::Cancelled;
            char* buffer = m_writers.buffer();
            ssize_t n = 0;
            do
                n = fsc::pread(in, buffer, m_writers.bufferSize(), offset);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                error = errno;
                side = Side::Source;
                return Copied::Failed;
            }
            if (n == 0)
                break;
            if (check)
                XXH3_128bits_update(&m_hash, buffer, size_t(n));
            if (!m_writers.write(buffer, size_t(n), offset))
                break; // every output has failed and says why
            offset += n;
            advance(n);
        }
        const std::vector<int> errors = m_writers.finish();
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputs[i].error = errors[i];
        return Copied::Complete;
    }

    static bool originalFolderThere(const Source& source)
    {
        const qsizetype slash = source.bytes.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? source.bytes.left(slash) : QByteArray("/");
        fsc::Stat st;
        return fsc::statAt(AT_FDCWD, folder.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode) &&
               (source.isLink || st.st_dev == source.st.st_dev);
    }

    void removeOriginal(int index, const fsc::Stat& copied)
    {
        const Source& source = m_sources[std::size_t(index)];
        fsc::Stat now;
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &now, 0) != 0) {
            const int error = errno;
            if (error != ENOENT)
                return fail(index, TransferProblem::OriginalKept, error);
            // Gone already, and the copy is safe; but a card that was pulled
            // shows no file either: its folder is gone, or an empty mount
            // point on another device stands where the card was.
            if (!originalFolderThere(source))
                return fail(index, TransferProblem::OriginalKept, ENODEV);
            return transferred(index);
        }
        if (!unchangedSource(source, now, copied))
            return fail(index, TransferProblem::SourceChanged);
        if (fsc::unlinkAt(AT_FDCWD, source.bytes.constData()) != 0) {
            const int error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        transferred(index);
    }

    // Listeners. A file's hash is the one it was read back against; where
    // nothing was read back (a file already there, a clone, a rename), the
    // file in its folder is read once to hash it, and only for listeners.
    void tellPlaced(const Destination& target, int index, const CopyChecker::Digest* hash)
    {
        if (m_listeners.empty() || !m_verify)
            return;
        const Source& source = m_sources[std::size_t(index)];
        FileState& state = m_files[std::size_t(index)];
        if (hash) {
            state.hash = *hash;
            state.hashed = true;
        } else if (!hashPlaced(target, source.name, state.hash)) {
            return; // unreadable now: not told as verified
        } else {
            state.hashed = true;
        }
        TransferredFile file = told(index);
        file.folder = m_destinationNames.value(numberOf(target) > 0 ? numberOf(target) - 1 : 0);
        tell([&](TransferListener& listener) { listener.placed(file); });
    }

    void transferred(int index)
    {
        ++m_result.transferred;
        m_result.bytes += m_sources[std::size_t(index)].st.st_size;
        if (m_files[std::size_t(index)].foundThere)
            ++m_result.alreadyThere;
        if (m_listeners.empty() || !m_verify || !m_files[std::size_t(index)].hashed)
            return;
        const TransferredFile file = told(index);
        tell([&](TransferListener& listener) { listener.transferred(file); });
    }

    TransferredFile told(int index) const
    {
        const Source& source = m_sources[std::size_t(index)];
        const FileState& state = m_files[std::size_t(index)];
        TransferredFile file;
        file.index = index;
        file.source = source.path;
        file.folder = m_destinationNames.value(0);
        file.name = FileNames::decode(source.name);
        file.size = qint64(source.st.st_size);
        file.modified = qint64(source.st.st_mtim.tv_sec);
        file.hashHigh = state.hash.high;
        file.hashLow = state.hash.low;
        return file;
    }

    // A listener that throws ends the transfer as a cancel would.
    template <typename Call> void tell(const Call& call)
    {
        if (m_thrown)
            return;
        try {
            for (TransferListener* listener : m_listeners)
                call(*listener);
        } catch (...) {
            m_thrown = std::current_exception();
        }
    }

    bool hashPlaced(const Destination& target, const QByteArray& name, CopyChecker::Digest& digest)
    {
        Fd file(fsc::openAt(target.folder(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.valid())
            return false;
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(BufferSize);
        XXH3_state_t state;
        XXH3_128bits_reset(&state);
        for (fsc::Offset offset = 0;;) {
            const ssize_t n = fsc::pread(file.get(), m_buffer.get(), BufferSize, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            XXH3_128bits_update(&state, m_buffer.get(), size_t(n));
            offset += n;
        }
        const XXH128_hash_t hash = XXH3_128bits_digest(&state);
        digest = {hash.low64, hash.high64};
        return true;
    }

    const bool m_move;
    const bool m_verify;
    bool m_keepOriginals = false; // a move onto a drive that saves only when it is ejected
    const TransferEngine::ProgressCallback& m_progressCallback;
    const std::atomic<bool>* const m_cancel;
    const std::vector<TransferListener*>& m_listeners;
    const QStringList m_destinationNames;
    std::exception_ptr m_thrown;

    std::vector<Source> m_sources;
    TransferProgress m_progress;
    TransferResult m_result;
    // What became of a file at the targets it was handed to.
    struct FileState
    {
        int waiting = 0;     // targets still to tell
        bool failed = false; // at one target at least
        fsc::Stat copied = {};
        CopyChecker::Digest hash; // for listeners
        bool hashed = false;
        bool foundThere = false; // of the same bytes in the first target's folder before
    };
    std::vector<FileState> m_files;
    std::vector<std::unique_ptr<Destination>> m_targets;
    std::vector<int> m_openError;                          // per target; -1: the same folder as the first
    std::unordered_map<std::uint64_t, bool> m_keepsInodes; // by device
    std::unordered_map<std::uint64_t, bool> m_devicesGone;
    std::set<fsc::Device> m_noClone;
    std::set<fsc::Device> m_noRange;
    std::unique_ptr<char[]> m_buffer;
    CopyWriters m_writers{[this] { report(); }};
    XXH3_state_t m_hash;
    qint64 m_checksWaiting = 0; // copies of the last file to be read back
    // A file that came into a target's folder without a copy, waiting for
    // the folder's sync.
    struct Settling
    {
        Destination* target;
        int index;
        bool renamed; // moved there by a rename; otherwise there already
        fsc::Stat copied;
    };
    std::vector<Settling> m_settling;
    std::set<const Destination*> m_reached; // the targets that received a file
};

} // namespace

TransferEngine::TransferEngine(Mode mode, QStringList sources, QString destinationDir)
    : m_mode(mode), m_sources(std::move(sources)), m_destinations{std::move(destinationDir)}
{}

void TransferEngine::setSecondDestination(QString destinationDir)
{
    m_destinations.resize(1);
    if (!destinationDir.isEmpty())
        m_destinations.append(std::move(destinationDir));
}

TransferResult TransferEngine::run()
{
    // Told also when a watcher's error leaves the run.
    const auto finished = qScopeGuard([this] {
        for (TransferListener* listener : m_listeners)
            listener->finished();
    });
    // A part of a transfer finds the folders of the whole set up already.
    const bool whole = !m_folders;
    if (whole)
        m_folders = std::make_shared<TransferFolders>();
    const auto leaveFolders = qScopeGuard([this, whole] {
        if (!whole)
            return;
        m_folders->removeEmptyMade();
        m_folders.reset();
    });
    if (m_chooseFolder) {
        // Each folder's files by an engine of their own, set up like this one;
        // the identities listed go with their files into the part.
        QHash<QString, FileIdentity> listedBySource;
        for (qsizetype i = 0; i < m_listed.size() && i < m_sources.size(); ++i)
            listedBySource.insert(m_sources.at(i), m_listed.at(i));
        const auto engineFor = [this, &listedBySource](const QStringList& sources,
                                                       const QStringList& folders) {
            TransferEngine part = *this;
            part.m_sources = sources;
            part.m_destinations = folders;
            part.m_chooseFolder = nullptr;
            part.m_progress = nullptr;
            part.m_listed.clear();
            if (!listedBySource.isEmpty()) {
                for (const QString& source : sources)
                    part.m_listed.append(listedBySource.value(source));
            }
            return part;
        };
        return FolderSplit::run(m_sources, m_chooseFolder, m_progress, m_cancel, m_verify, engineFor);
    }
    return Run(m_mode, m_sources, m_listed, m_destinations, m_progress, m_cancel, m_verify, m_listeners,
               *m_folders)
        .execute();
}
