/*
 * Looks up and writes PNG thumbnails in a directory tree shared with other programs. find() and
 * store() derive the same entry path from a file's URI and flavour, so what one writes the other
 * can read. An entry counts only when the texts inside it match the file, so stale ones need no
 * deletion: find() passes over them and a later store() replaces them. The root path is the only
 * state, and every failure comes back as a null image or false.
 */
#include "thumbnails/SharedThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

const QString Normal = QStringLiteral("normal");
const QString Large = QStringLiteral("large");

int flavourPixels(const QString& flavour)
{
    return flavour == Large ? 256 : 128;
}

QImage scaledDown(QImage image, int pixels)
{
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QString SharedThumbnailCache::defaultRoot()
{
    // An unset, empty or relative value falls back to the home directory, so the root does not
    // depend on the working directory.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

SharedThumbnailCache::SharedThumbnailCache(QString root) : m_root(std::move(root)) {}

QString SharedThumbnailCache::flavourFor(int pixels)
{
    return pixels <= 128 ? Normal : Large;
}

// Made absolute first, so a relative and an absolute path to one file give the same URI and thus
// the same MD5 name.
QString SharedThumbnailCache::uriOf(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

QString SharedThumbnailCache::entryPath(const QString& path, const QString& flavour) const
{
    const QByteArray md5 = QCryptographicHash::hash(uriOf(path).toUtf8(), QCryptographicHash::Md5).toHex();
    return m_root + u'/' + flavour + u'/' + QString::fromLatin1(md5) + QStringLiteral(".png");
}

QImage SharedThumbnailCache::find(const QString& path, qint64 mtime, int pixels) const
{
    const QString uri = uriOf(path);
    // For 100 pixels this tries normal, then large; for 200 only large, since a normal entry would
    // be too small.
    QStringList flavours{flavourFor(pixels)};
    if (flavours.first() == Normal)
        flavours.append(Large);
    for (const QString& flavour : std::as_const(flavours)) {
        // QImageReader::text() cuts keys at the first colon ("Thumb::MTime");
        // the picture's own texts keep them whole. Entries are small.
        QImageReader reader(entryPath(path, flavour), "png");
        const QImage image = reader.read();
        if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != QString::number(mtime))
            continue;
        // An entry without a URI is accepted on its time alone; one naming another file is passed
        // over.
        const QString storedUri = image.text(QStringLiteral("Thumb::URI"));
        if (!storedUri.isEmpty() && storedUri != uri)
            continue;
        return scaledDown(image, pixels);
    }
    return {};
}

bool SharedThumbnailCache::store(const QString& path, qint64 mtime, qint64 size, const QImage& picture,
                                 int pixels) const
{
    if (picture.isNull())
        return false;
    const QString flavour = flavourFor(pixels);
    const QString folder = m_root + u'/' + flavour;
    // The folders are the user's alone, as the freedesktop thumbnail standard asks.
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& made : {m_root, folder})
        QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Sized to the flavour, not to the request: a 200 pixel request stores up to 256.
    QImage entry = scaledDown(picture, flavourPixels(flavour));
    entry.setText(QStringLiteral("Thumb::URI"), uriOf(path));
    entry.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    entry.setText(QStringLiteral("Thumb::Size"), QString::number(size));
    entry.setText(QStringLiteral("Software"), QStringLiteral("Ordavo"));

    // QTemporaryFile creates its file readable and writable by the owner only.
    QTemporaryFile temporary(folder + QStringLiteral("/ordavo-XXXXXX.png"));
    if (!temporary.open())
        return false;
    QImageWriter writer(&temporary, "png");
    // Writes are buffered, so a full disk may only show at the flush.
    if (!writer.write(entry) || !temporary.flush())
        return false;
    temporary.close();
    std::error_code error;
    // Replaces an entry already there, which QFile::rename() would refuse to do. The temporary
    // file lies in the same folder, so the rename does not cross file systems.
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                            std::filesystem::path(entryPath(path, flavour).toStdU16String()), error);
    if (error)
        return false;
    // Until here each early return lets the destructor delete the temporary file.
    temporary.setAutoRemove(false);
    return true;
}
