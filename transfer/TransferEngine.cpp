#include "transfer/TransferEngine.h"

#include "platform/FileNames.h"
#include "transfer/Destination.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferRules.h"

#define XXH_INLINE_ALL
#include <QDir>
#include <QRandomGenerator>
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
    bool repeated = false; // listed before; transferred once
    int statError = 0;
};

class Run final : private Destination::Host
{
public:
    Run(TransferEngine::Mode mode, const QStringList& sources, const QString& destinationDir,
        const TransferEngine::ProgressCallback& progress, const std::atomic<bool>* cancel, bool verify)
        : m_move(mode == TransferEngine::Mode::Move), m_verify(verify), m_progressCallback(progress),
          m_cancel(cancel), m_target(FileNames::encode(QDir::fromNativeSeparators(destinationDir)), *this)
    {
        m_sources.reserve(sources.size());
        // "JPG, jpg" lists every file twice; so can a folder reached twice.
        // A file is known by its identity, and by its name only where it has
        // none: most lists hold no repeats, so the common case costs one
        // hash look-up per file.
        QSet<QByteArray> unknownPaths;
        std::unordered_map<FileId, std::size_t, FileIdHash> known;
        known.reserve(std::size_t(sources.size()));
        for (const QString& path : sources) {
            Source source = scan(path);
            if (source.statError != 0) {
                source.repeated = unknownPaths.contains(source.bytes);
                unknownPaths.insert(source.bytes);
            } else if (const auto [it, added] = known.try_emplace(idOf(source.st), m_sources.size());
                       !added) {
                source.repeated = m_sources[it->second].name == source.name;
            }
            if (!source.repeated) {
                ++m_progress.filesTotal;
                m_progress.bytesTotal += fileSize(source);
            }
            m_sources.push_back(std::move(source));
        }
    }

    TransferResult execute()
    {
        if (!openDestination())
            return finish();
        if (m_verify) {
            for (const Source& source : m_sources) {
                if (!source.repeated && !renames(source))
                    m_progress.bytesTotal += fileSize(source); // its reading back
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
            m_progress.currentFile = m_sources[i].path;
            report();
            m_waitsForCheck = false;
            transferOne(int(i));
            ++m_progress.filesDone;
            // A copy that waits for its check has its second share still to come.
            const bool waitsForCheck = m_waitsForCheck;
            const qint64 share = fileSize(m_sources[i]);
            m_progress.bytesDone =
                bytesBefore + share + (m_verify && !renames(m_sources[i]) && !waitsForCheck ? share : 0);
            report();
            m_target.maybeCommit();
        }
        m_target.commitAll();
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        return finish();
    }

private:
    static qint64 fileSize(const Source& source)
    {
        return source.statError == 0 && S_ISREG(source.st.st_mode) ? qint64(source.st.st_size) : 0;
    }

    // A move within the destination's filesystem: a rename, nothing to read back.
    bool renames(const Source& source) const
    {
        return m_move && !source.isLink && source.statError == 0 && source.st.st_dev == m_target.device();
    }

    static Source scan(const QString& path)
    {
        Source source;
        source.path = path;
        // Windows paths come with backslashes; on Linux this changes nothing.
        source.bytes = FileNames::encode(QDir::fromNativeSeparators(path));
        source.name = source.bytes.mid(source.bytes.lastIndexOf('/') + 1);
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, AT_SYMLINK_NOFOLLOW) != 0) {
            source.statError = errno;
        } else if (S_ISLNK(source.st.st_mode)) {
            source.isLink = true;
            if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, 0) != 0)
                source.statError = errno;
        }
        return source;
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
            progress.bytesDone += m_target.bytesReadBack();
            m_progressCallback(progress);
        } catch (...) {
            m_thrown = std::current_exception();
        }
    }

    void fail(int index, TransferProblem problem, int error = 0)
    {
        m_result.failures.append({index, m_sources[std::size_t(index)].path, problem, error});
    }

    void failed(int index, TransferProblem problem, int error) override { fail(index, problem, error); }

    void checking(int index, bool on) override
    {
        if (on)
            m_progress.currentFile = m_sources[std::size_t(index)].path;
        m_progress.checking = on;
        report();
    }

    void placed(int index, const fsc::Stat& copied, int folderError) override
    {
        if (m_move)
            removeOriginal(index, copied, folderError);
        else
            ++m_result.transferred;
    }

    // A failure to give a file its name in the destination.
    void failToName(int index, int error, Side side = Side::Destination)
    {
        const QByteArray& name = m_sources[std::size_t(index)].name;
        if (nameRefused(error, name))
            return fail(index, TransferProblem::NameNotAllowed, error);
        fail(index, problemFor(error, side), error);
    }

    TransferResult finish()
    {
        std::stable_sort(
            m_result.failures.begin(), m_result.failures.end(),
            [](const TransferFailure& a, const TransferFailure& b) { return a.index < b.index; });
        return std::move(m_result);
    }

    bool openDestination()
    {
        const int error = m_target.open();
        if (error == 0)
            return true;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (!m_sources[i].repeated)
                fail(int(i), TransferProblem::DestinationFolder, error);
        }
        return false;
    }

    void transferOne(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (source.statError != 0)
            return fail(index, problemFor(source.statError, Side::Source), source.statError);
        if (S_ISDIR(source.st.st_mode))
            return fail(index, TransferProblem::Folder);
        if (!S_ISREG(source.st.st_mode) || source.name.isEmpty())
            return fail(index, TransferProblem::NotAFile);
        const QByteArray key = m_target.nameKey(source.name);
        if (m_target.reserved(key))
            return fail(index, TransferProblem::SameNameTwice);

        // A move within one filesystem is a rename. Most names are new in the
        // folder, and a rename that may not replace needs no look beforehand.
        bool rename = m_move && !source.isLink && source.st.st_dev == m_target.device();
        if (rename) {
            if (renameNoReplace(AT_FDCWD, source.bytes.constData(), m_target.folder(),
                                source.name.constData()) == 0) {
                m_target.reserve(key);
                ++m_result.transferred;
                return;
            }
            if (errno == EXDEV) // another mount of the same filesystem: copy instead
                rename = false;
            else if (errno != EEXIST)
                return failToName(index, errno, Side::Either);
        }

        fsc::Stat there;
        if (fsc::statAt(m_target.folder(), source.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (sameFile(there, source.st))
                return fail(index, TransferProblem::SameFile);
            if (S_ISDIR(there.st_mode))
                return fail(index, TransferProblem::DestinationIsFolder);
            m_target.reserve(key);
            return alreadyThere(index);
        }
        if (errno != ENOENT) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Destination), error);
        }
        if (rename) // the name was taken a moment ago and is free again
            return fail(index, TransferProblem::ExistsDifferent);
        copy(index);
    }

    // A file of this name is in the folder. With the same bytes it is the
    // same picture imported again: it stays and counts as transferred, and a
    // move removes the original once that is certain. With other bytes it is
    // another picture (a second camera counting the same numbers): it stays
    // and the incoming file is not transferred.
    void alreadyThere(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        Fd existing(fsc::openAt(m_target.folder(), source.name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fsc::Stat there;
        if (!existing.valid() || fsc::fstat(existing.get(), &there) != 0) {
            const int error = errno;
            if (error == ELOOP || error == ENXIO)
                return fail(index, TransferProblem::ExistsDifferent);
            return fail(index, problemFor(error, Side::Destination), error);
        }
        if (!S_ISREG(there.st_mode) || there.st_size != source.st.st_size)
            return fail(index, TransferProblem::ExistsDifferent);

        Fd in(fsc::openAt(AT_FDCWD, source.bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        fsc::Stat before;
        if (!in.valid() || fsc::fstat(in.get(), &before) != 0) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (before.st_size != there.st_size)
            return fail(index, TransferProblem::ExistsDifferent);
        int error = 0;
        switch (m_target.compareContents(in.get(), existing.get(), before.st_size, error)) {
        case Destination::Compared::Same:
            break;
        case Destination::Compared::Different:
            return fail(index, TransferProblem::ExistsDifferent);
        case Destination::Compared::SourceFailed:
            return fail(index, problemFor(error, Side::Source), error);
        case Destination::Compared::DestinationFailed:
            return fail(index, problemFor(error, Side::Destination), error);
        case Destination::Compared::Cancelled:
            m_result.cancelled = true;
            return fail(index, TransferProblem::Cancelled);
        }
        if (!m_move) {
            ++m_result.transferred;
            return;
        }
        // The original goes only when the copy that stays is on the disk.
        if (fsc::fsync(existing.get()) != 0) {
            error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        fsc::Stat after;
        if (fsc::fstat(in.get(), &after) != 0 || !unchanged(before, after))
            return fail(index, TransferProblem::SourceChanged);
        removeOriginal(index, before, 0);
    }

    void copy(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        Fd in(fsc::openAt(AT_FDCWD, source.bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        fsc::Stat before;
        if (!in.valid() || fsc::fstat(in.get(), &before) != 0) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (!S_ISREG(before.st_mode))
            return fail(index, TransferProblem::NotAFile);

        QByteArray temporary;
        int error = 0;
        Fd out = m_target.createTemporary(temporary, error);
        if (!out.valid())
            return fail(index, problemFor(error, Side::Destination), error);

        Side side = Side::Either;
        fsc::Offset copied = 0;
        bool check = m_verify;
        const Copied outcome = copyData(in.get(), out.get(), before, copied, error, side, check);
        if (outcome != Copied::Complete) {
            m_target.removeTemporary(out, temporary);
            if (outcome == Copied::Cancelled) {
                m_result.cancelled = true;
                return fail(index, TransferProblem::Cancelled);
            }
            return fail(index, problemFor(error, side), error);
        }

        fsc::Stat after;
        if (fsc::fstat(in.get(), &after) != 0) {
            error = errno;
            m_target.removeTemporary(out, temporary);
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (!unchanged(before, after) || copied != after.st_size) {
            m_target.removeTemporary(out, temporary);
            return fail(index, TransferProblem::SourceChanged);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (fsc::futimens(out.get(), times) != 0) {
            error = errno;
            m_target.removeTemporary(out, temporary);
            return fail(index, problemFor(error, Side::Destination), error);
        }
        m_target.reserve(m_target.nameKey(source.name));
        const XXH128_hash_t hash = check ? XXH3_128bits_digest(&m_hash) : XXH128_hash_t{};
        m_waitsForCheck = check;
        m_target.add({index,
                      source.name,
                      temporary,
                      std::move(out),
                      before,
                      qint64(copied),
                      check,
                      {hash.low64, hash.high64}});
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
        report();
    }

    // check: in, whether the copy is to be read back; out, whether it still
    // is (a clone shares the original's blocks: nothing to compare).
    Copied copyData(int in, int out, const fsc::Stat& source, fsc::Offset& offset, int& error, Side& side,
                    bool& check)
    {
        if (!m_noClone.count(source.st_dev)) {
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
        bool range = !check && !m_noRange.count(source.st_dev);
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

        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(BufferSize);
        while (!complete) {
            if (cancelled())
                return Copied::Cancelled;
            const ssize_t n = fsc::pread(in, m_buffer.get(), BufferSize, offset);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                side = Side::Source;
                return Copied::Failed;
            }
            if (n == 0) {
                complete = true;
                break;
            }
            if (check)
                XXH3_128bits_update(&m_hash, m_buffer.get(), size_t(n));
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = fsc::pwrite(out, m_buffer.get() + done, size_t(n - done), offset + done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    error = w < 0 ? errno : ENOSPC;
                    side = Side::Destination;
                    return Copied::Failed;
                }
                done += w;
            }
            offset += n;
            advance(n);
        }
        // The whole file in one go, so that it is written while the next one
        // is copied and the group's sync finds little left to do.
        fsc::startWriteback(out, 0, 0);
        return Copied::Complete;
    }

    void removeOriginal(int index, const fsc::Stat& copied, int folderError)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (folderError != 0)
            return fail(index, TransferProblem::OriginalKept, folderError);
        fsc::Stat now;
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &now, 0) != 0) {
            if (errno == ENOENT) { // gone already; the copy is safe
                ++m_result.transferred;
                return;
            }
            const int error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        if (!unchanged(now, copied))
            return fail(index, TransferProblem::SourceChanged);
        if (fsc::unlinkAt(AT_FDCWD, source.bytes.constData()) != 0) {
            const int error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        ++m_result.transferred;
    }

    const bool m_move;
    const bool m_verify;
    const TransferEngine::ProgressCallback& m_progressCallback;
    const std::atomic<bool>* const m_cancel;
    std::exception_ptr m_thrown;

    std::vector<Source> m_sources;
    TransferProgress m_progress;
    TransferResult m_result;
    Destination m_target;
    std::set<fsc::Device> m_noClone;
    std::set<fsc::Device> m_noRange;
    std::unique_ptr<char[]> m_buffer;
    XXH3_state_t m_hash;
    bool m_waitsForCheck = false; // the last file's copy is to be read back
};

} // namespace

TransferEngine::TransferEngine(Mode mode, QStringList sources, QString destinationDir)
    : m_mode(mode), m_sources(std::move(sources)), m_destinationDir(std::move(destinationDir))
{}

TransferResult TransferEngine::run()
{
    return Run(m_mode, m_sources, m_destinationDir, m_progress, m_cancel, m_verify).execute();
}
