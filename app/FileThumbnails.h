#pragma once

#include "thumbnails/FileKind.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <vector>

class CheckListBox;
class FileListModel;
class QAbstractItemDelegate;
class TfrmVorschau;
class ThumbnailDelegate;

// Thumbnails in the file list (an option on the page "Erweitert"): switches
// the list to a grid of tiles and back, and gives each entry its thumbnail as
// its decoration: a placeholder at once, the thumbnail when the helper
// process has it. The tiles shown are asked for first; a refresh, switching
// off or closing drops the work in flight; while paused (a transfer runs)
// nothing is read. The thumbnails kept are capped by MemoryCap. Enter or a
// double-click on a tile opens the large preview.
class FileThumbnails : public QObject
{
    Q_OBJECT

public:
    FileThumbnails(CheckListBox* view, FileListModel* model, QObject* parent = nullptr);
    ~FileThumbnails() override;

    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    void setPaused(bool paused);
    // Nothing is read for thumbnails while one lives.
    class Pause
    {
    public:
        explicit Pause(FileThumbnails& thumbnails) : m_thumbnails(thumbnails), m_was(thumbnails.m_paused)
        {
            m_thumbnails.setPaused(true);
        }
        ~Pause() { m_thumbnails.setPaused(m_was); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        FileThumbnails& m_thumbnails;
        bool m_was;
    };

    // The large preview of an entry (Enter or a double-click on a tile).
    TfrmVorschau* openPreview(int row);
    TfrmVorschau* preview() const;

    ThumbnailLoader& loader() { return m_loader; }
    // The thumbnail kept for a path; null when none is (yet).
    QImage thumbnailOf(const QString& path) const;

    qsizetype keptBytes() const { return qsizetype(m_images.totalCost()) * 1024; }
    static constexpr qsizetype MemoryCap = qsizetype(64) * 1024 * 1024;

private:
    QVariant decoration(qsizetype row);
    void ready(const QString& path, const QImage& image, ThumbnailSource source);
    void askForWanted();
    void forget();
    const QImage& kindPicture(FileKind kind);
    qreal pixelRatio() const;

    CheckListBox* m_view;
    QPointer<FileListModel> m_model;
    ThumbnailLoader m_loader;
    bool m_shown = false;
    bool m_paused = false;
    // Kept in KiB of pixels; a file without thumbnail is kept as a null image.
    QCache<QString, QImage> m_images;
    // The rows shown that wait for their path's thumbnail.
    QHash<QString, std::vector<qsizetype>> m_waiting;
    // Asked for while painting; sent in one go when the painting is done.
    QStringList m_wanted;
    QTimer m_askTimer;
    QPointer<QAbstractItemDelegate> m_listDelegate;
    ThumbnailDelegate* m_gridDelegate = nullptr;
    QPointer<TfrmVorschau> m_preview;
    QImage m_placeholder;
    std::array<QImage, 4> m_kindPictures;
};
