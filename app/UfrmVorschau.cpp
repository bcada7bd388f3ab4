/*
 * Shows one row of the list model and keeps it in step with that model. showEntry sets the row and
 * path, puts up the thumbnail at hand and asks the loader for the large picture. The loader
 * answers later by signal, and both receivers compare the path, as the user may have moved on by
 * then. The check mark lives in the model alone: toggle writes it there, and dataChanged brings
 * the box into line.
 */
#include "app/UfrmVorschau.h"

#include "app/FileThumbnails.h"
#include "app/MainWindowLayout.h"
#include "discovery/FileListModel.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QFont tahoma(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString fileNameOf(const QString& path)
{
    // Without a separator both searches give -1 and the whole path is returned; "DCIM/A.JPG" gives
    // 4, so the name starts at 5.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

} // namespace

TfrmVorschau::TfrmVorschau(FileListModel* model, FileThumbnails* thumbnails, QWidget* parent)
    : QDialog(parent), m_model(model), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("frmVorschau"));
    // Closing destroys the dialog, so it has to be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(960, 720);

    imgBild = new QLabel(this);
    imgBild->setObjectName(QStringLiteral("imgBild"));
    imgBild->setAlignment(Qt::AlignCenter);
    imgBild->setMinimumSize(160, 120);
    // Otherwise the pixmap's own size would feed the layout, and a large picture would keep the
    // window from shrinking.
    imgBild->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setFont(tahoma(13, true));
    // A file name that looks like markup is shown as it is written.
    lblName->setTextFormat(Qt::PlainText);
    setTextColour(lblName, WindowColour::Navy);
    lblDetails = new QLabel(this);
    lblDetails->setObjectName(QStringLiteral("lblDetails"));
    lblDetails->setFont(tahoma(11, false));
    lblDetails->setTextFormat(Qt::PlainText);
    setTextColour(lblDetails, WindowColour::Grey);
    chkAngehakt = new QCheckBox(QStringLiteral("zum Übertragen angehakt"), this);
    chkAngehakt->setObjectName(QStringLiteral("chkAngehakt"));
    chkAngehakt->setFont(tahoma(13, true));
    // The keys belong to the window: Space toggles the entry shown.
    chkAngehakt->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgBild, 1);
    layout->addWidget(lblName);
    layout->addWidget(lblDetails);
    layout->addWidget(chkAngehakt);

    // As large as the screen shows it, within what the helper sends.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // QScreen::size is in logical pixels: 1920 × 1080 at ratio 2 gives 3840 × 2160, and the longer
    // side, 3840, is what the limit is applied to.
    const QSize screenPixels = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    m_loader.setPreview(true);
    m_loader.setPixels(
        std::min(ThumbnailProtocol::MaxPixels, std::max(screenPixels.width(), screenPixels.height())));
    connect(&m_loader, &ThumbnailLoader::ready, this,
            [this](const QString& path, const QImage& image) { pictureReady(path, image); });
    connect(&m_loader, &ThumbnailLoader::detailsReady, this, &TfrmVorschau::detailsReady);
    // clicked, not toggled: setChecked in showCheckMark does not emit clicked, so updating the box
    // never writes back to the model.
    connect(chkAngehakt, &QCheckBox::clicked, this, &TfrmVorschau::toggle);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TfrmVorschau::showCheckMark);
    // Another list: the entry shown is gone.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &QWidget::close);
}

void TfrmVorschau::showEntry(int row)
{
    // A row outside the list leaves the present entry standing, which is what stops the arrow keys
    // at both ends.
    if (row < 0 || row >= m_model->count())
        return;
    m_row = row;
    m_path = m_model->text(row);
    setWindowTitle(QStringLiteral("Vorschau – ") + fileNameOf(m_path));
    lblName->setText(fileNameOf(m_path));
    lblName->setToolTip(m_path);
    lblDetails->clear();
    m_picture = m_thumbnails ? m_thumbnails->thumbnailOf(m_path) : QImage();
    showPicture();
    showCheckMark();
    // Cancelled before the new request, so that paging quickly does not wait on entries already
    // passed.
    m_loader.cancelAll();
    m_loader.request({m_path});
}

void TfrmVorschau::pictureReady(const QString& path, const QImage& image)
{
    // A null image leaves the thumbnail in place instead of blanking the label.
    if (path != m_path || image.isNull())
        return;
    m_picture = image;
    showPicture();
}

void TfrmVorschau::detailsReady(const QString& path, const PictureDetails& details)
{
    if (path != m_path)
        return;
    // Each detail may be missing; joining only those present leaves no stray separator, and with
    // none the label is empty.
    QStringList parts;
    if (details.taken.isValid())
        parts.append(QStringLiteral("aufgenommen am ") +
                     QLocale(QLocale::German).toString(details.taken, QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    if (details.size.isValid())
        parts.append(QStringLiteral("%1 × %2 Pixel").arg(details.size.width()).arg(details.size.height()));
    if (!details.camera.isEmpty())
        parts.append(details.camera);
    lblDetails->setText(parts.join(QStringLiteral("   ·   ")));
}

void TfrmVorschau::toggle()
{
    // The row is -1 until the first showEntry.
    if (m_row < 0 || m_row >= m_model->count())
        return;
    // As a toggle in the list: the window evaluates readiness.
    const bool checked = m_model->isChecked(m_row);
    // The new state is the opposite of the model's, not of the box, which has already flipped
    // itself when it was clicked.
    m_model->setData(m_model->index(m_row), checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void TfrmVorschau::showCheckMark()
{
    if (m_row >= 0 && m_row < m_model->count())
        chkAngehakt->setChecked(m_model->isChecked(m_row));
}

void TfrmVorschau::showPicture()
{
    // Also reached by a resize before any entry is shown.
    if (m_picture.isNull()) {
        imgBild->clear();
        return;
    }
    // Scaling is done in device pixels to stay sharp: a label of 800 × 600 at ratio 1.5 gives 1200
    // × 900, a picture of 6000 × 4000 becomes 1200 × 800, and the ratio set at the end shows it
    // 800 wide. m_picture stays unscaled, so repeated resizing loses no quality.
    const qreal ratio = devicePixelRatioF();
    QImage fitted = m_picture;
    fitted.setDevicePixelRatio(1);
    const QSize room = imgBild->size() * ratio;
    fitted = fitted.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    imgBild->setPixmap(QPixmap::fromImage(fitted));
}

void TfrmVorschau::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        showEntry(m_row - 1);
        return;
    case Qt::Key_Right:
        showEntry(m_row + 1);
        return;
    case Qt::Key_Space:
        toggle();
        return;
    default:
        // Esc reaches QDialog here, which closes the window.
        QDialog::keyPressEvent(event);
    }
}

void TfrmVorschau::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    showPicture();
}
