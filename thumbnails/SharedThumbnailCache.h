#pragma once

#include <QImage>
#include <QString>

// The desktop's shared thumbnail cache as the freedesktop.org thumbnail
// standard lays it out: PNGs under <root>/normal (128 pixels) and
// <root>/large (256 pixels), named by the MD5 of the file's URI, each valid
// while its Thumb::MTime equals the file's modification time. What a file
// manager made is used without reading the file; what Ordavo makes is put
// there for the next listing and for the file manager.
class SharedThumbnailCache
{
public:
    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString defaultRoot();

    explicit SharedThumbnailCache(QString root = defaultRoot());

    // The folder for thumbnails whose longest side is up to this size.
    static QString flavourFor(int pixels);
    static QString uriOf(const QString& path);
    QString entryPath(const QString& path, const QString& flavour) const;

    // The entry for the file at this modification time (seconds since the
    // epoch), scaled down to the size asked for; null when there is none or
    // it belongs to another version of the file. The larger flavour serves
    // the smaller one.
    QImage find(const QString& path, qint64 mtime, int pixels) const;

    // Writes the picture as the entry for the file: a PNG of at most the
    // flavour's size with Thumb::URI, Thumb::MTime and Thumb::Size, readable
    // by its owner alone, written under a temporary name and renamed so that
    // a reader never sees half an entry.
    bool store(const QString& path, qint64 mtime, qint64 size, const QImage& picture, int pixels) const;

private:
    QString m_root;
};
