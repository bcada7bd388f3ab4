/*
 * Turns the text of past imports into a lookup by file name, and tells from it on which day a file
 * was last taken over. Text goes in through add, which splits it into lines, checks each one and
 * files size, time and day under the unescaped name. Queries first settle under which spelling the
 * name is held, then compare size and modification time among its entries. The names are views
 * into text kept in m_text and m_unescaped, so that text has to stay in place while they are in
 * use.
 */
#include "history/ImportRecord.h"

#include "platform/FileNames.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferListener.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <charconv>

namespace fsc = FileSystemCalls;

namespace {

constexpr qint64 Hour = 3600;
constexpr qint64 LargestShift = 14 * Hour;

// Lower case only, and true for an empty text, so the caller checks the length as well.
bool isHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The number must fill the whole text: "12a" fails although value may already hold 12, and so do
// an empty text and a number too large for T.
template <typename T> bool readNumber(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The last part of a path, the file's name; a backslash parts folders on
// Windows only.
QStringView fileNameOf(const QString& path)
{
#ifdef Q_OS_WIN
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
#else
    const qsizetype slash = path.lastIndexOf(u'/');
#endif
    // Without a slash the index is -1, so the whole path is the name.
    return QStringView(path).mid(slash + 1);
}

} // namespace

QString ImportRecord::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tamsel/Ordavo/uebernommen.txt");
}

// A file that cannot be opened gives an empty record, which knows no imports; no error is told.
ImportRecord ImportRecord::load(const QString& path)
{
    ImportRecord record;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        record.add(file.readAll());
    return record;
}

QByteArray ImportRecord::line(const TransferredFile& file, QDate day)
{
    QByteArray name = FileNames::encode(file.name);
    // The backslash goes first: later, it would double the ones that "\n" and "\r" have just
    // brought in.
    name.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r");
    return file.hashHex().toLatin1() + '\t' + QByteArray::number(file.size) + '\t' +
           QByteArray::number(file.modified) + '\t' + day.toString(Qt::ISODate).toLatin1() + '\t' + name +
           '\n';
}

// Returns how many bytes were taken, up to and including the last line break: 2 for "x\ny", whose
// "y" is left out.
qsizetype ImportRecord::add(const QByteArray& text)
{
    const qsizetype whole = text.lastIndexOf('\n') + 1;
    if (whole == 0)
        return 0; // cut off, or still being written: not a whole line
    const QByteArray& kept = m_text.emplace_back(text.left(whole));
    m_entries.reserve(m_entries.size() + size_t(whole / 64));
    const std::string_view all(kept.constData(), size_t(kept.size()));
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        std::string_view rest = all.substr(start, end - start);
        start = end + 1;
        std::string_view fields[4];
        bool complete = true;
        // Four fields are cut off the front; what remains is the name, which may therefore hold
        // tabs itself.
        for (std::string_view& field : fields) {
            const size_t tab = rest.find('\t');
            if (tab == std::string_view::npos) {
                complete = false;
                break;
            }
            field = rest.substr(0, tab);
            rest.remove_prefix(tab + 1);
        }
        Entry entry{};
        qint64 year = 0, month = 0, dayOfMonth = 0;
        const std::string_view date = fields[3];
        // The length of the date is tested before its characters are indexed. A line that fails is
        // skipped and the others still count.
        if (!complete || rest.empty() || fields[0].size() != 32 || !isHex(fields[0]) ||
            !readNumber(fields[1], entry.size) || entry.size < 0 || !readNumber(fields[2], entry.modified) ||
            date.size() != 10 || date[4] != '-' || date[7] != '-' || !readNumber(date.substr(0, 4), year) ||
            !readNumber(date.substr(5, 2), month) || !readNumber(date.substr(8, 2), dayOfMonth))
            continue;
        const QDate day{int(year), int(month), int(dayOfMonth)};
        if (!day.isValid())
            continue;
        entry.day = day.toJulianDay();
        // A break inside a name is written escaped, so a bare one here belongs to the line end.
        if (!rest.empty() && rest.back() == '\r')
            rest.remove_suffix(1);
        std::string_view name = rest;
        if (name.find('\\') != std::string_view::npos) {
            std::string plain;
            plain.reserve(name.size());
            // One pass from left to right, so that an escaped backslash followed by "n" stays
            // those two characters and does not become a line break.
            for (size_t i = 0; i < name.size(); ++i) {
                if (name[i] != '\\' || i + 1 == name.size()) {
                    plain += name[i];
                    continue;
                }
                const char next = name[++i];
                plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            }
            name = m_unescaped.emplace_back(std::move(plain));
        }
        if (!name.empty())
            m_entries.emplace(name, entry);
    }
    return whole;
}

// Times match when they differ by whole hours, at most 14 either way: 7200 seconds match, 7201 and
// 54000 do not.
bool ImportRecord::sameTime(qint64 a, qint64 b)
{
    const qint64 shift = a - b;
    return shift % Hour == 0 && shift >= -LargestShift && shift <= LargestShift;
}

// The view returned points into name or buffer, so both must outlive it; it is empty when neither
// spelling is held.
std::string_view ImportRecord::heldName(std::string_view name, QByteArray& buffer) const
{
    if (holdsName(name))
        return name;
    // Pure ASCII reads the same in either spelling, so a second search is pointless.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return {};
    // Each byte that is no UTF-8 as "?", as records were written before.
    buffer = FileNames::decode(name.data(), qsizetype(name.size())).toUtf8();
    const std::string_view older(buffer.constData(), size_t(buffer.size()));
    return older != name && holdsName(older) ? older : std::string_view();
}

QDate ImportRecord::importedOn(const QString& name, qint64 size, qint64 modified) const
{
    const QByteArray bytes = FileNames::encode(name);
    QByteArray buffer;
    const std::string_view held = heldName({bytes.constData(), size_t(bytes.size())}, buffer);
    return held.empty() ? QDate() : importedOn(held, size, modified);
}

// One name can have several entries, as cameras reuse names; the latest day among those that match
// wins, and an invalid date means none did.
QDate ImportRecord::importedOn(std::string_view name, qint64 size, qint64 modified) const
{
    const auto [first, last] = m_entries.equal_range(name);
    qint64 latest = 0;
    bool found = false;
    for (auto it = first; it != last; ++it) {
        const Entry& e = it->second;
        if (e.size == size && sameTime(e.modified, modified) && (!found || e.day > latest)) {
            latest = e.day;
            found = true;
        }
    }
    return found ? QDate::fromJulianDay(latest) : QDate();
}

QDate ImportRecord::lookAt(int dirFd, const char* nativeName, std::string_view name) const
{
    fsc::Stat st;
    if (fsc::statAt(dirFd, nativeName, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return {};
    return importedOn(name, qint64(st.st_size), qint64(st.st_mtim.tv_sec));
}

std::vector<QDate> ImportRecord::importedOn(const QStringList& paths) const
{
    std::vector<QDate> dates(size_t(paths.size()));
    QByteArray buffer;
    for (size_t i = 0; i < dates.size(); ++i) {
        const QString& path = paths.at(qsizetype(i));
        const QByteArray bytes = FileNames::encode(fileNameOf(path).toString());
        // The disk is asked only about names the record holds. The buffer is reused, as each view
        // is needed for its own round alone.
        const std::string_view name = heldName({bytes.constData(), size_t(bytes.size())}, buffer);
        if (!name.empty())
            dates[i] =
                lookAt(AT_FDCWD, FileNames::encode(QDir::fromNativeSeparators(path)).constData(), name);
    }
    return dates;
}
