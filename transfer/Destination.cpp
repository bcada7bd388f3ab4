#include "transfer/Destination.h"

#include "platform/FileNames.h"
#include "transfer/DriveDurability.h"
#include "transfer/TransferFolders.h"
#include "transfer/TransferRules.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

namespace fsc = FileSystemCalls;
using namespace TransferRules;

namespace {

// The buffers of a comparison with a file already there.
constexpr size_t BufferSize = 256u << 10;
// Finished copies wait under their temporary names until this much has
// gathered; then one sync makes the whole group durable. Their write-back has
// been started right after writing, so the sync mostly finds it done.
constexpr qint64 GroupBytes = qint64(256) << 20;
constexpr std::size_t GroupFiles = 32;
// Copies written but not yet known to be on the disk: beyond this, the oldest
// of a group are waited for and their pages let go of. A large import then
// keeps a few files in the cache, not a group of them per target, and the
// memory the next files are written into is memory just used.
constexpr qint64 UnwrittenBytes = qint64(64) << 20;

// A temporary name of ours: the prefix, hex digits, ".tmp".
bool isTemporaryName(const char* name)
{
    const std::size_t prefix = std::strlen(TransferEngine::TemporaryPrefix);
    const std::size_t length = std::strlen(name);
    if (length <= prefix + 4 || std::strncmp(name, TransferEngine::TemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + length - 4, ".tmp") != 0)
        return false;
    for (std::size_t i = prefix; i < length - 4; ++i) {
        if (!std::isxdigit((unsigned char)name[i]) || std::isupper((unsigned char)name[i]))
            return false;
    }
    return true;
}

// Creates the folder and every missing parent; 0 or an errno. Each folder
// made is added to created, parents first; a name the drive refuses is put
// in refused (EINVAL).
int makeDirectories(QByteArray path, std::vector<QByteArray>& created, QByteArray& refused)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    const auto failed = [&](int error) {
        if (!nameRefused(error, path.mid(slash + 1)))
            return error;
        refused = path.mid(slash + 1);
        return EINVAL;
    };
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0) {
        created.push_back(path);
        return 0;
    }
    if (errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return failed(errno);
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeDirectories(path.left(slash), created, refused))
        return error;
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0) {
        created.push_back(path);
        return 0;
    }
    if (errno == EEXIST)
        return 0;
    // The parent is there now, so what is missing is a name the folder accepts.
    return failed(errno);
}

} // namespace

Destination::Destination(QByteArray path, Host& host, TransferFolders& folders)
    : m_path(std::move(path)), m_host(host), m_folders(folders)
{}

// An error that leaves the transfer (from a system library: no memory, no
// thread) ends it here: nothing more is read back, and no unfinished copy
// stays in the folder. A temporary name that was given its real name already
// is gone and nothing to remove.
Destination::~Destination()
{
    m_checker.reset();
    for (Pending& pending : m_pending)
        removeTemporary(pending.fd, pending.temporary);
    for (Pending& pending : m_taken)
        removeTemporary(pending.fd, pending.temporary);
    for (std::vector<Pending>& group : m_durable) {
        for (Pending& pending : group)
            removeTemporary(pending.fd, pending.temporary);
    }
}

int Destination::open()
{
    std::vector<QByteArray> created;
    int error = makeDirectories(m_path, created, m_refusedName);
    for (const QByteArray& folder : created)
        m_folders.add(folder, true);
    if (error == 0) {
        // A folder another program made may have come without a sync of its
        // parent: its entry has to be on the disk too.
        if (created.empty()) {
            QByteArray folder = m_path;
            while (folder.size() > 1 && folder.endsWith('/') && !folder.endsWith(":/"))
                folder.chop(1);
            m_folders.add(folder, false);
        }
        m_dir = Fd(fsc::openAt(AT_FDCWD, m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fsc::Stat st;
        if (!m_dir.valid() || fsc::fstat(m_dir.get(), &st) != 0)
            error = errno;
        else
            m_device = st.st_dev;
        m_inode = st.st_ino;
        m_syncfsCovers = fsc::syncfsCovers(m_dir.get());
        m_savesOnlyWhenUnmounted = DriveDurability::folderSavesOnlyWhenUnmounted(m_dir.get());
    }
    if (error != 0)
        return error;
    removeStaleTemporaries();
    m_foldsCase = foldsCase();
    return 0;
}

// Copies left behind by a transfer that was interrupted (a pulled drive,
// a crash). A transfer holds a lock on each of its temporary files while
// it writes, so one that is still running keeps its own.
void Destination::removeStaleTemporaries()
{
    for (const QByteArray& name : fsc::listFolder(m_dir.get(), isTemporaryName)) {
        Fd fd(fsc::openAt(m_dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fsc::Stat st;
        if (!fd.valid() || fsc::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (fsc::tryLock(fd.get(), LOCK_EX) == 0)
            fsc::unlinkAt(m_dir.get(), name.constData());
    }
}

// How the destination folder compares names: a temporary file is looked
// up in the other letter case. The file system's type would not tell:
// ext4 folders can fold case, ntfs-3g keeps it.
bool Destination::foldsCase()
{
    QByteArray name;
    int error = 0;
    Fd fd = createTemporary(name, error);
    if (!fd.valid())
        return false;
    fsc::Stat st;
    const bool folds = fsc::statAt(m_dir.get(), name.toUpper().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    removeTemporary(fd, name);
    return folds;
}

QByteArray Destination::nameKey(const QByteArray& name) const
{
    return m_foldsCase ? FileNames::encode(FileNames::decode(name).toCaseFolded()) : name;
}

Destination::Compared Destination::compareContents(int source, int existing, fsc::Offset size, int& error,
                                                   bool counted)
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(BufferSize);
    if (!m_otherBuffer)
        m_otherBuffer = std::make_unique<char[]>(BufferSize);
    for (fsc::Offset offset = 0; offset < size;) {
        if (m_host.cancelled())
            return Compared::Cancelled;
        const size_t want = size_t(std::min<fsc::Offset>(fsc::Offset(BufferSize), size - offset));
        const ssize_t a = fsc::pread(source, m_buffer.get(), want, offset);
        if (a < 0 && errno == EINTR)
            continue;
        if (a <= 0) {
            error = a < 0 ? errno : 0;
            return a < 0 ? Compared::SourceFailed : Compared::Different;
        }
        for (ssize_t done = 0; done < a;) {
            const ssize_t b =
                fsc::pread(existing, m_otherBuffer.get() + done, size_t(a - done), offset + done);
            if (b < 0 && errno == EINTR)
                continue;
            if (b < 0) {
                error = errno;
                return Compared::DestinationFailed;
            }
            if (b == 0)
                return Compared::Different;
            done += b;
        }
        if (std::memcmp(m_buffer.get(), m_otherBuffer.get(), size_t(a)) != 0)
            return Compared::Different;
        offset += a;
        if (counted)
            m_host.advance(a);
        else
            m_host.report();
    }
    return Compared::Same;
}

Fd Destination::createTemporary(QByteArray& name, int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TransferEngine::TemporaryPrefix +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        const int fd =
            fsc::openAt(m_dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Marks the file as in use, so that no other transfer into this
            // folder takes it for one left behind. Without locks the only
            // cost is that such a file is never cleaned up.
            fsc::tryLock(fd, LOCK_SH);
            return Fd(fd);
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return Fd();
}

void Destination::removeTemporary(Fd& fd, const QByteArray& name)
{
    fd.reset();
    fsc::unlinkAt(m_dir.get(), name.constData());
}

void Destination::add(Pending pending)
{
    m_pendingBytes += pending.bytes;
    m_unwrittenBytes += pending.bytes;
    m_pending.push_back(std::move(pending));
    while (m_unwrittenBytes > UnwrittenBytes && m_written < m_pending.size()) {
        Pending& oldest = m_pending[m_written++];
        // The wait takes the error along: a later fsync of the file would
        // not tell it again.
        if (fsc::writeBackAndDrop(oldest.fd.get()) != 0)
            oldest.syncError = errno;
        m_unwrittenBytes -= oldest.bytes;
    }
}

// Makes the waiting copies durable, gives them their names and, for a
// move, removes the originals that are still the files that were copied.
// Commits once a group has gathered; its write-back was started as each
// file was finished, so one sync of the filesystem mostly finds it done.
void Destination::maybeCommit()
{
    if (!groupReady())
        return;
    takeGroup();
    syncGroup();
    finishGroup(false);
}

void Destination::commitAll()
{
    takeGroup();
    syncGroup();
    finishGroup(true);
}

bool Destination::groupReady() const
{
    return m_pending.size() >= GroupFiles || m_pendingBytes >= GroupBytes;
}

void Destination::takeGroup()
{
    // The group's sync writes the rest.
    m_written = 0;
    m_unwrittenBytes = 0;
    m_taken.reserve(m_pending.size());
    while (!m_pending.empty()) {
        m_pendingBytes -= m_pending.front().bytes;
        m_taken.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
    }
}

// One sync of the filesystem makes the whole group durable with one flush of
// the disk's cache, where a sync per file would flush once a file. It reports
// any write error of the filesystem since the transfer began, though not
// whose: then each file is asked itself. A file whose error was taken by an
// earlier wait says nothing then; where no file tells one, none of the group
// counts as durable.
void Destination::syncGroup()
{
    m_syncErrors.assign(m_taken.size(), 0);
    bool told = false;
    for (std::size_t i = 0; i < m_taken.size(); ++i) {
        m_syncErrors[i] = m_taken[i].syncError;
        told = told || m_syncErrors[i] != 0;
    }
    int groupError = 0;
    if (m_syncfsCovers && m_taken.size() > 1) {
        if (fsc::syncfs(m_dir.get()) == 0)
            return;
        groupError = errno;
    }
    for (std::size_t i = 0; i < m_taken.size(); ++i) {
        if (m_syncErrors[i] == 0 && fsc::fsync(m_taken[i].fd.get()) != 0) {
            m_syncErrors[i] = errno;
            told = true;
        }
    }
    if (groupError != 0 && !told)
        std::fill(m_syncErrors.begin(), m_syncErrors.end(), groupError);
}

// A group's copies are handed to the checker as soon as they are durable,
// and read back from the disk on its thread. They are named one group later,
// so the disk reads one group back while the next is being written.
void Destination::finishGroup(bool all)
{
    if (!m_taken.empty()) {
        std::vector<Pending> durable;
        durable.reserve(m_taken.size());
        // Should an error leave from here, the group's copies go with it.
        const auto unfinished = qScopeGuard([&] {
            if (std::uncaught_exceptions() == 0)
                return;
            for (Pending& pending : durable)
                removeTemporary(pending.fd, pending.temporary);
        });
        for (std::size_t i = 0; i < m_taken.size(); ++i) {
            Pending& pending = m_taken[i];
            if (const int error = m_syncErrors[i]) {
                removeTemporary(pending.fd, pending.temporary);
                m_host.failed(*this, pending.index, problemFor(error, Side::Destination), error);
                continue;
            }
            if (pending.check) {
                if (!m_checker)
                    m_checker = std::make_unique<CopyChecker>(m_dir.get());
                pending.ticket = m_checker->submit(pending.temporary, pending.bytes, pending.hash);
            }
            durable.push_back(std::move(pending));
        }
        m_taken.clear();
        m_durable.push_back(std::move(durable));
    }
    while (m_durable.size() > (all ? 0u : 1u)) {
        // Named where it lies, so that an error leaving from here finds the
        // group's copies still to be removed.
        name(m_durable.front());
        m_durable.pop_front();
    }
}

// Checks durable copies, gives them their names and, for a move, removes
// the originals that are still the files that were copied.
void Destination::name(std::vector<Pending>& group)
{
    std::vector<Pending*> placed;
    for (Pending& pending : group) {
        if (pending.check) {
            m_host.checking(pending.index, true);
            while (!m_checker->waitFor(pending.ticket, std::chrono::milliseconds(100)))
                m_host.report();
            m_host.checking(pending.index, false);
            const CopyChecker::Result checked = m_checker->result(pending.ticket);
            if (checked.outcome != CopyChecker::Outcome::Same) {
                removeTemporary(pending.fd, pending.temporary);
                if (checked.outcome == CopyChecker::Outcome::Differs)
                    m_host.failed(*this, pending.index, TransferProblem::CopyDiffers, 0);
                else
                    m_host.failed(*this, pending.index, problemFor(checked.error, Side::Destination),
                                  checked.error);
                continue;
            }
        }
        // The copy stays open, and with it its lock, until it has its name: a
        // second import into the folder would take it for one left behind.
        // Some file systems tell a late write error only at the close; a copy
        // named already then goes again, if it is still the one named.
        fsc::Stat copy;
        const bool known = fsc::fstat(pending.fd.get(), &copy) == 0;
        int error = 0;
        const Placed outcome = place(pending, error);
        if (pending.fd.close() != 0) {
            const int closeError = errno;
            fsc::Stat named;
            if (outcome != Placed::Done)
                removeTemporary(pending.fd, pending.temporary);
            else if (known &&
                     fsc::statAt(m_dir.get(), pending.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                     sameFile(named, copy))
                fsc::unlinkAt(m_dir.get(), pending.name.constData());
            m_host.failed(*this, pending.index, problemFor(closeError, Side::Destination), closeError);
            continue;
        }
        switch (outcome) {
        case Placed::Done:
            keepTime(pending);
            placed.push_back(&pending);
            break;
        case Placed::SameThere:
            removeTemporary(pending.fd, pending.temporary);
            placed.push_back(&pending);
            break;
        case Placed::OtherThere:
            removeTemporary(pending.fd, pending.temporary);
            m_host.failed(*this, pending.index, TransferProblem::ExistsDifferent, 0);
            break;
        case Placed::Failed:
            removeTemporary(pending.fd, pending.temporary);
            failToName(pending.index, pending.name, error);
            break;
        }
    }

    if (placed.empty())
        return;
    const int folderError = syncEntries();
    for (const Pending* pending : placed)
        m_host.placed(*this, pending->index, pending->sourceStat, folderError,
                      pending->check ? &pending->hash : nullptr);
}

// The names are on the disk only once the folder is, and with it every
// folder of the transfer, this one's entry in its parent among them.
int Destination::syncEntries()
{
    if (fsc::fsync(m_dir.get()) != 0)
        return errno;
    return m_folders.makeEntriesDurable(m_device);
}

// Some drivers drop the time set on a file when it is renamed (fusefat): it
// is set once more under the final name, and where even that does not hold,
// the copy stays and the user is told.
void Destination::keepTime(const Pending& pending)
{
    const struct timespec& wanted = pending.sourceStat.st_mtim;
    fsc::Stat st;
    if (fsc::statAt(m_dir.get(), pending.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        sameTimeOnDrive(st.st_mtim, wanted))
        return;
    const Fd fd(fsc::openAt(m_dir.get(), pending.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const struct timespec times[2] = {pending.sourceStat.st_atim, wanted};
    if (fd.valid() && fsc::futimens(fd.get(), times) == 0 && fsc::fstat(fd.get(), &st) == 0 &&
        sameTimeOnDrive(st.st_mtim, wanted))
        return;
    m_host.noted(*this, pending.index, TransferProblem::TimeNotSet);
}

// Gives a durable copy its name. Never replaces: a file that took the
// name meanwhile, or one the folder counts as the same name, stays.
Destination::Placed Destination::place(const Pending& pending, int& error)
{
    if (renameNoReplace(m_dir.get(), pending.temporary.constData(), m_dir.get(), pending.name.constData(),
                        [this] { return m_host.cancelled(); }) == 0)
        return Placed::Done;
    if (errno != EEXIST) {
        error = errno;
        return Placed::Failed;
    }
    Fd copy(fsc::openAt(m_dir.get(), pending.temporary.constData(), O_RDONLY | O_CLOEXEC));
    Fd existing(
        fsc::openAt(m_dir.get(), pending.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    fsc::Stat there;
    if (!copy.valid() || !existing.valid() || fsc::fstat(existing.get(), &there) != 0 ||
        !S_ISREG(there.st_mode) || there.st_size != pending.bytes)
        return Placed::OtherThere;
    // Counted once, when the copy was made.
    const Compared compared = compareContents(copy.get(), existing.get(), there.st_size, error, false);
    if (compared != Compared::Same || fsc::fsync(existing.get()) != 0)
        return Placed::OtherThere;
    return Placed::SameThere;
}

// A failure to give a file its name in the folder.
void Destination::failToName(int index, const QByteArray& name, int error)
{
    if (nameRefused(error, name))
        return m_host.failed(*this, index, TransferProblem::NameNotAllowed, error);
    m_host.failed(*this, index, problemFor(error, Side::Destination), error);
}
