#pragma once

#include "thumbnails/ThumbnailLoader.h"

#include <QDialog>
#include <QImage>

class FileListModel;
class FileThumbnails;
class QCheckBox;
class QLabel;

// The large preview of one entry of the file list: the picture fitted to the
// window, its name, capture date, pixel size and camera, and its check box.
// ← and → go to the previous and next entry, Space toggles the check mark of
// the entry shown, Esc closes. The picture comes from the helper process, as
// the thumbnails do; until it is there the entry's thumbnail stands in.
class TfrmVorschau : public QDialog
{
    Q_OBJECT

public:
    TfrmVorschau(FileListModel* model, FileThumbnails* thumbnails, QWidget* parent = nullptr);

    void showEntry(int row);
    int entry() const { return m_row; }
    ThumbnailLoader& loader() { return m_loader; }

    QLabel* imgBild = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblDetails = nullptr;
    QCheckBox* chkAngehakt = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pictureReady(const QString& path, const QImage& image);
    void detailsReady(const QString& path, const PictureDetails& details);
    void toggle();
    void showPicture();
    void showCheckMark();

    FileListModel* m_model;
    FileThumbnails* m_thumbnails;
    ThumbnailLoader m_loader;
    int m_row = -1;
    QString m_path;
    QImage m_picture;
};
