#pragma once

#include <QLabel>

// A picture without border: an SVG drawn at its own size, centred in the box,
// crisp at any device pixel ratio. Clickable where a handler listens.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QString& resource, QSize size);
    // The picture buttons show a pointing hand.
    void setClickable(bool clickable);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString m_resource;
    QSize m_size;
    bool m_clickable = false;
};
