#include "platform/MountTable.h"

#include <QFile>

namespace MountTable {

namespace {

// The table escapes blank, tab, newline and backslash as \ooo.
QByteArray unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

} // namespace

QList<Mount> parse(const QByteArray& table)
{
    QList<Mount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
        // optional fields end at a lone "-", the type and source follow it.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        Mount mount{fields.at(2), unescape(fields.at(3)), unescape(fields.at(4)), {}, {}};
        const qsizetype separator = fields.indexOf("-", 6);
        if (separator >= 0 && separator + 1 < fields.size())
            mount.type = fields.at(separator + 1);
        if (separator >= 0 && separator + 2 < fields.size())
            mount.source = unescape(fields.at(separator + 2));
        mounts.append(std::move(mount));
    }
    return mounts;
}

QList<Mount> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file tells its size as 0: read to the end.
    return parse(file.readAll());
}

QByteArray deviceText(unsigned major, unsigned minor)
{
    return QByteArray::number(major) + ':' + QByteArray::number(minor);
}

} // namespace MountTable
