#include "metadata/MovieHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace MovieHeader {

namespace {

// The movie header counts seconds from 1904-01-01 00:00 UTC.
constexpr qint64 SecondsFrom1904To1970 = 2082844800;
// Far beyond any date a camera writes; keeps the arithmetic below in range.
constexpr quint64 LatestSeconds = quint64(SecondsFrom1904To1970) + 253402300799ull; // 9999-12-31
// A file of garbage could hold millions of empty boxes; a real one has a few.
constexpr int MaxBoxes = 4096;

quint32 bigEndian32(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint64 bigEndian64(const unsigned char* p)
{
    return quint64(bigEndian32(p)) << 32 | bigEndian32(p + 4);
}

struct Box
{
    std::array<char, 4> type;
    qint64 body; // where its contents start
    qint64 end;  // no further than its parent's end (the file's, for the top level)
};

bool is(const Box& box, const char* type)
{
    return std::memcmp(box.type.data(), type, 4) == 0;
}

// The header of the box at `at` inside a parent that ends at `limit`. A box
// that claims more than its parent holds (damaged, or a file cut short) ends
// with it: what lies beyond belongs to other boxes.
std::optional<Box> boxAt(QIODevice& file, qint64 at, qint64 limit)
{
    unsigned char header[16];
    if (limit - at < 8 || !file.seek(at) || file.read(reinterpret_cast<char*>(header), 8) != 8)
        return std::nullopt;
    quint64 size = bigEndian32(header);
    qint64 headerSize = 8;
    if (size == 1) {
        if (limit - at < 16 || file.read(reinterpret_cast<char*>(header + 8), 8) != 8)
            return std::nullopt;
        size = bigEndian64(header + 8);
        headerSize = 16;
    } else if (size == 0) {
        size = quint64(limit - at);
    }
    if (size < quint64(headerSize) || size > quint64(std::numeric_limits<qint64>::max() - at))
        return std::nullopt;
    Box box;
    std::memcpy(box.type.data(), header + 4, 4);
    box.body = at + headerSize;
    box.end = at + qint64(std::min(size, quint64(limit - at)));
    return box;
}

// The first box of this type among those from `at` to `limit`.
std::optional<Box> find(QIODevice& file, qint64 at, qint64 limit, const char* type)
{
    for (int n = 0; n < MaxBoxes && at < limit; ++n) {
        const std::optional<Box> box = boxAt(file, at, limit);
        if (!box)
            return std::nullopt;
        if (is(*box, type))
            return box;
        at = box->end;
    }
    return std::nullopt;
}

} // namespace

bool looksLikeBoxes(const QByteArray& head)
{
    static const char* const firstTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    if (head.size() < 8)
        return false;
    return std::any_of(std::begin(firstTypes), std::end(firstTypes),
                       [&](const char* type) { return std::memcmp(head.constData() + 4, type, 4) == 0; });
}

bool isStillImage(const QByteArray& head)
{
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                         "mif1", "msf1", "avif", "avis", "crx "};
    if (head.size() < 12 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0)
        return false;
    return std::any_of(std::begin(brands), std::end(brands),
                       [&](const char* brand) { return std::memcmp(head.constData() + 8, brand, 4) == 0; });
}

std::optional<QDateTime> creationTime(QIODevice& file)
{
    const qint64 size = file.size();
    // The movie box may come first (made for streaming) or after the media
    // data (as most cameras write it); a card's copy cut short may end
    // inside it, and its header usually comes first in it.
    const std::optional<Box> movie = find(file, 0, size, "moov");
    if (!movie)
        return std::nullopt;
    const std::optional<Box> header = find(file, movie->body, movie->end, "mvhd");
    if (!header)
        return std::nullopt;

    unsigned char fields[12] = {}; // version, flags, creation time (32 or 64 bits)
    const qint64 available = header->end - header->body;
    if (available < 8 || !file.seek(header->body))
        return std::nullopt;
    const qint64 read = file.read(reinterpret_cast<char*>(fields), std::min<qint64>(available, 12));
    quint64 seconds = 0;
    if (fields[0] == 0 && read >= 8)
        seconds = bigEndian32(fields + 4);
    else if (fields[0] == 1 && read >= 12)
        seconds = bigEndian64(fields + 4);
    else
        return std::nullopt;
    if (seconds == 0 || seconds > LatestSeconds)
        return std::nullopt;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(seconds) - SecondsFrom1904To1970, Qt::UTC);
    if (!utc.isValid())
        return std::nullopt;
    return utc.toLocalTime();
}

} // namespace MovieHeader
