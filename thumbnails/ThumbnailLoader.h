#pragma once

#include "thumbnails/ThumbnailProtocol.h"
#include "thumbnails/ThumbnailQueue.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>

class QProcess;

// Gets thumbnails from a helper process, a few files at a time, the most
// wanted first. A helper that crashes, hangs on one file longer than the
// hang timeout, or sends what it must not, is ended: that one file gets no
// thumbnail (ready() with a null image) and a new helper takes the rest.
// Started when there is work, never while paused.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // The program run as helper; by default this program with the hidden option.
    void setHelper(const QString& program, const QStringList& arguments);
    void setHangTimeout(int milliseconds) { m_watch.setInterval(milliseconds); }
    // Longest side of the thumbnails, in device pixels.
    void setPixels(int pixels);
    int pixels() const { return m_pixels; }
    // Large pictures with the files' details (detailsReady() before ready()).
    void setPreview(bool preview) { m_preview = preview; }

    // The files to the front of the queue, the first of them first.
    void request(const QStringList& paths);
    // Drops what waits and what the helper reads now: no ready() follows for it.
    void cancelAll();
    // While paused no file is read: the helper's current files are put back
    // in the queue and the helper ended.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // Whether a helper is reading files now.
    bool isReading() const { return !m_inFlight.empty(); }
    const ThumbnailQueue& queue() const { return m_queue; }

    static constexpr int FilesAtATime = 4;
    static constexpr int HangTimeout = 10'000;

Q_SIGNALS:
    void ready(const QString& path, const QImage& image, ThumbnailSource source);
    void detailsReady(const QString& path, const PictureDetails& details);

private:
    void feed();
    void readAnswers();
    // The helper ended, was ended or went wrong: the file it was on fails.
    void helperLost();
    // Ends the helper; the file it was on gets no thumbnail.
    void failHelper();
    // Ends the helper; returns the files it was reading, first the one it
    // was on.
    QStringList endHelper();

    QString m_program;
    QStringList m_arguments;
    int m_pixels = 128;
    bool m_paused = false;
    bool m_preview = false;
    ThumbnailQueue m_queue;
    QProcess* m_helper = nullptr;
    std::deque<ThumbnailProtocol::Request> m_inFlight;
    QByteArray m_received;
    QTimer m_watch;
    quint64 m_nextId = 1;
    // Changes whenever work is dropped, so that a slot of ready() that cancels
    // stops the answers still being delivered.
    quint64 m_generation = 0;
};
