/*
 * Sorts files into photo, raw, video or other by the extension of their path alone; the file is
 * never opened and need not exist. The extension is cut out and lower-cased first, then looked up
 * in three fixed sets.
 */
#include "thumbnails/FileKind.h"

#include <QSet>

namespace {

QString extensionOf(const QString& path)
{
    // A dot counts only after the last separator of either style: "DCIM.old/IMG" has no extension.
    // Both searches give -1 when nothing is found, so a bare "IMG" has none either, while ".jpg"
    // gives "jpg".
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

} // namespace

FileKind fileKindOf(const QString& path)
{
    // Built on the first call and kept. Entries must be lower case and without the dot, or they
    // never match.
    static const QSet<QString> photos{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                      QStringLiteral("png"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
                                      QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("webp"),
                                      QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif")};
    static const QSet<QString> raws{
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"), QStringLiteral("sr2"),
        QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"), QStringLiteral("pef"),
        QStringLiteral("dng"), QStringLiteral("srw"), QStringLiteral("x3f"), QStringLiteral("3fr"),
        QStringLiteral("iiq"), QStringLiteral("mrw"), QStringLiteral("rwl"), QStringLiteral("kdc")};
    static const QSet<QString> videos{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                      QStringLiteral("avi"),  QStringLiteral("mts"), QStringLiteral("m2ts"),
                                      QStringLiteral("mkv"),  QStringLiteral("3gp"), QStringLiteral("mpg"),
                                      QStringLiteral("mpeg"), QStringLiteral("wmv"), QStringLiteral("webm")};
    const QString extension = extensionOf(path);
    if (photos.contains(extension))
        return FileKind::Photo;
    if (raws.contains(extension))
        return FileKind::Raw;
    if (videos.contains(extension))
        return FileKind::Video;
    // Also reached with an empty extension, which is in none of the sets.
    return FileKind::Other;
}
