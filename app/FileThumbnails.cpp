/*
 * Connects the list's painting with the thumbnail loader. When the view asks for a decoration, a
 * kept image is returned at once; otherwise the row is noted as waiting, the path is collected and
 * a placeholder is returned. A zero timer then sends the collected paths as one request, and ready
 * stores the result and has the waiting rows repainted. setShown switches view and model between
 * list and grid, and a model reset discards everything kept or pending, because rows and paths may
 * then mean something else.
 */
#include "app/FileThumbnails.h"

#include "app/CheckListBox.h"
#include "app/ThumbnailDelegate.h"
#include "app/ThumbnailPictures.h"
#include "app/UfrmVorschau.h"
#include "discovery/FileListModel.h"

#include <QScrollBar>

FileThumbnails::FileThumbnails(CheckListBox* view, FileListModel* model, QObject* parent)
    : QObject(parent), m_view(view), m_model(model), m_images(int(MemoryCap / 1024))
{
    m_gridDelegate = new ThumbnailDelegate(this);
    m_askTimer.setSingleShot(true);
    m_askTimer.setInterval(0);
    connect(&m_askTimer, &QTimer::timeout, this, &FileThumbnails::askForWanted);
    connect(&m_loader, &ThumbnailLoader::ready, this, &FileThumbnails::ready);
    // Connected to the signal before the reset, so no waiting row number outlives the list it
    // belongs to.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &FileThumbnails::forget);
    connect(m_view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (m_shown && index.isValid())
            openPreview(index.row());
    });
}

FileThumbnails::~FileThumbnails()
{
    delete m_preview;
    // The decoration function captures this object, so the model must not keep it any longer.
    if (m_model)
        m_model->setDecoration({});
}

void FileThumbnails::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    forget();
    if (shown) {
        const qreal ratio = pixelRatio();
        m_loader.setPixels(qRound(ThumbnailPictures::Tile * ratio));
        m_placeholder = ThumbnailPictures::placeholder(ratio);
        m_kindPictures = {};
        // Remembered so that switching off can give the view back the delegate it had.
        m_listDelegate = m_view->itemDelegate();
        m_view->setViewMode(QListView::IconMode);
        // Tiles stay where the order puts them: nothing to drag around.
        m_view->setMovement(QListView::Static);
        m_view->setDragEnabled(false);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setGridSize(ThumbnailDelegate::tileSize());
        m_view->setIconSize(QSize(ThumbnailPictures::Tile, ThumbnailPictures::Tile));
        m_view->setTextElideMode(Qt::ElideMiddle);
        m_view->setItemDelegate(m_gridDelegate);
        m_model->setDecoration([this](qsizetype row) { return decoration(row); });
    } else {
        m_model->setDecoration({});
        if (m_preview)
            m_preview->close();
        m_view->setItemDelegate(m_listDelegate);
        // The list as it always was.
        m_view->setViewMode(QListView::ListMode);
        m_view->setResizeMode(QListView::Fixed);
        m_view->setGridSize(QSize());
        m_view->setIconSize(QSize());
        m_view->setTextElideMode(Qt::ElideNone);
        m_images.clear();
    }
    m_view->scrollTo(m_view->currentIndex());
}

void FileThumbnails::setPaused(bool paused)
{
    m_paused = paused;
    m_loader.setPaused(paused);
    if (m_preview)
        m_preview->loader().setPaused(paused);
}

TfrmVorschau* FileThumbnails::openPreview(int row)
{
    if (!m_preview) {
        m_preview = new TfrmVorschau(m_model, this, m_view->window());
        // setPaused reaches only a preview that exists, so a new one is told the current state
        // here.
        m_preview->loader().setPaused(m_paused);
    }
    m_preview->showEntry(row);
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    return m_preview;
}

QImage FileThumbnails::thumbnailOf(const QString& path) const
{
    const QImage* image = m_images.object(path);
    return image ? *image : QImage();
}

QVariant FileThumbnails::decoration(qsizetype row)
{
    const QString& path = m_model->text(row);
    // A null image in the cache means that the file has no thumbnail; no entry at all means not
    // asked yet, or evicted, and leads to a new request.
    if (const QImage* image = m_images.object(path))
        return image->isNull() ? kindPicture(fileKindOf(path)) : *image;
    // Two rows can show the same path; both are noted, and one result serves them.
    std::vector<qsizetype>& rows = m_waiting[path];
    if (std::find(rows.cbegin(), rows.cend(), row) == rows.cend())
        rows.push_back(row);
    m_wanted.append(path);
    // Each start sets the timer back, so a run of paint calls ends in a single request.
    m_askTimer.start();
    return m_placeholder;
}

void FileThumbnails::askForWanted()
{
    // In the order the view painted them: the tiles shown, top left first.
    QStringList wanted;
    wanted.reserve(m_wanted.size());
    for (const QString& path : std::as_const(m_wanted)) {
        if (!wanted.contains(path))
            wanted.append(path);
    }
    m_wanted.clear();
    m_loader.request(wanted);
}

void FileThumbnails::ready(const QString& path, const QImage& image, ThumbnailSource)
{
    QImage kept = image;
    kept.setDevicePixelRatio(pixelRatio());
    // The cost is in KiB, the unit of the cache's limit: 256 x 256 pixels of 4 bytes cost 256. The
    // minimum of 1 makes null images count as well.
    const qsizetype cost = std::max<qsizetype>(1, kept.sizeInBytes() / 1024);
    m_images.insert(path, new QImage(std::move(kept)), cost);
    const auto waiting = m_waiting.find(path);
    if (waiting == m_waiting.end())
        return;
    // Taken out of the hash before the model is notified, since a repaint may enter new waiting
    // rows through decoration.
    const std::vector<qsizetype> rows = std::move(waiting.value());
    m_waiting.erase(waiting);
    for (const qsizetype row : rows) {
        if (row < m_model->count() && m_model->text(row) == path)
            m_model->decorationChanged(row);
    }
}

void FileThumbnails::forget()
{
    // Another list (or none): what was asked for it is not wanted any more,
    // and a path may now name another card's file.
    m_loader.cancelAll();
    m_askTimer.stop();
    m_wanted.clear();
    m_waiting.clear();
    m_images.clear();
}

const QImage& FileThumbnails::kindPicture(FileKind kind)
{
    QImage& picture = m_kindPictures.at(size_t(kind));
    if (picture.isNull())
        picture = ThumbnailPictures::kind(kind, pixelRatio());
    return picture;
}

qreal FileThumbnails::pixelRatio() const
{
    // Tiles are rendered for ratios from 1 to 2: 1.5 stays as it is, 3 is treated as 2.
    return std::clamp(m_view->devicePixelRatioF(), 1.0, 2.0);
}

TfrmVorschau* FileThumbnails::preview() const
{
    return m_preview;
}
