/*
 * Feeds queued paths to a helper process and reports its answers through signals. feed() moves
 * paths from the queue to the in-flight list and writes them to the helper; readAnswers() matches
 * each answer to the front of that list, emits it and feeds again. Failures go through
 * failHelper(), which gives up the front file and requeues the others. Slots may call back into
 * the loader during a signal, so the generation is compared after each emit.
 */
#include "thumbnails/ThumbnailLoader.h"

#include "thumbnails/ThumbnailHelper.h"

#include <QCoreApplication>
#include <QProcess>

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent),
      m_program(QCoreApplication::applicationFilePath()), m_arguments{ThumbnailHelper::Option}
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(HangTimeout);
    connect(&m_watch, &QTimer::timeout, this, &ThumbnailLoader::helperLost);
}

ThumbnailLoader::~ThumbnailLoader()
{
    // Disconnects the process before killing it, so its end does not call into a loader being
    // destroyed.
    endHelper();
}

void ThumbnailLoader::setHelper(const QString& program, const QStringList& arguments)
{
    m_queue.putFirst(endHelper());
    m_program = program;
    m_arguments = arguments;
    feed();
}

void ThumbnailLoader::setPixels(int pixels)
{
    // The helper's parser refuses sizes outside this range and the helper then ends. Requests
    // already written keep their old size.
    m_pixels = std::clamp(pixels, 1, ThumbnailProtocol::MaxPixels);
}

void ThumbnailLoader::request(const QStringList& paths)
{
    QStringList wanted;
    for (const QString& path : paths) {
        // A file being read is left out, or it would be read twice.
        const bool reading = std::any_of(m_inFlight.cbegin(), m_inFlight.cend(),
                                         [&path](const auto& request) { return request.path == path; });
        if (!reading)
            wanted.append(path);
    }
    m_queue.putFirst(wanted);
    feed();
}

void ThumbnailLoader::cancelAll()
{
    m_queue.clear();
    // The returned paths are discarded on purpose. An idle helper is kept for the next request.
    if (!m_inFlight.empty())
        endHelper();
}

void ThumbnailLoader::setPaused(bool paused)
{
    m_paused = paused;
    if (paused && !m_inFlight.empty())
        m_queue.putFirst(endHelper());
    feed();
}

void ThumbnailLoader::feed()
{
    if (m_paused)
        return;
    while (int(m_inFlight.size()) < FilesAtATime && !m_queue.isEmpty()) {
        if (!m_helper) {
            m_helper = new QProcess(this);
            m_helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            connect(m_helper, &QProcess::readyReadStandardOutput, this, &ThumbnailLoader::readAnswers);
            connect(m_helper, &QProcess::finished, this, &ThumbnailLoader::helperLost);
            // A process that fails to start never emits finished(), so this case is caught here;
            // crashes arrive through finished().
            connect(m_helper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    helperLost();
            });
            m_received.clear();
            m_helper->start(m_program, m_arguments);
        }
        const ThumbnailProtocol::Request request{m_nextId++, m_pixels, *m_queue.takeFirst(), m_preview};
        // Only the first request starts the watch; adding more must not extend the time of the
        // file being read.
        if (m_inFlight.empty())
            m_watch.start();
        m_inFlight.push_back(request);
        m_helper->write(ThumbnailProtocol::request(request));
    }
}

void ThumbnailLoader::readAnswers()
{
    if (!m_helper)
        return;
    m_received += m_helper->readAllStandardOutput();
    const quint64 generation = m_generation;
    ThumbnailProtocol::Answer answer;
    for (;;) {
        const ThumbnailProtocol::Taken taken = ThumbnailProtocol::takeAnswer(m_received, answer);
        if (taken == ThumbnailProtocol::Taken::Incomplete)
            break;
        // The helper answers in the order asked, so any number but the front one means the stream
        // is wrong.
        if (taken == ThumbnailProtocol::Taken::Invalid || m_inFlight.empty() ||
            answer.id != m_inFlight.front().id) {
            failHelper();
            return;
        }
        const QString path = m_inFlight.front().path;
        m_inFlight.pop_front();
        // Restarted for each answer, so the timeout measures one file, not the batch.
        if (m_inFlight.empty())
            m_watch.stop();
        else
            m_watch.start();
        if (m_preview) {
            Q_EMIT detailsReady(path, answer.thumbnail.details);
            // The slot may have cancelled or paused, which ended the helper and emptied the
            // buffer.
            if (generation != m_generation)
                return;
        }
        Q_EMIT ready(path, answer.thumbnail.image, answer.thumbnail.source);
        if (generation != m_generation)
            return;
    }
    feed();
}

void ThumbnailLoader::helperLost()
{
    // Answers written before it ended count.
    readAnswers();
    if (m_helper)
        failHelper();
}

void ThumbnailLoader::failHelper()
{
    QStringList dropped = endHelper();
    if (dropped.isEmpty()) {
        feed();
        return;
    }
    // With a, b, c and d in flight, a is reported as failed and b, c, d return to the front in
    // that order.
    const QString failed = dropped.takeFirst();
    m_queue.putFirst(dropped);
    // Read after endHelper() has raised it, so a difference below can only come from the slot.
    const quint64 generation = m_generation;
    Q_EMIT ready(failed, QImage(), ThumbnailSource::None);
    if (generation == m_generation)
        feed();
}

QStringList ThumbnailLoader::endHelper()
{
    m_watch.stop();
    ++m_generation;
    QStringList dropped;
    for (const auto& request : m_inFlight)
        dropped.append(request.path);
    m_inFlight.clear();
    m_received.clear();
    // The member is cleared and the signals cut before the kill, so the end of this process is not
    // taken for a failure. The wait blocks the caller for up to two seconds. deleteLater() is
    // needed because this may run inside one of the process's own signals.
    if (QProcess* helper = std::exchange(m_helper, nullptr)) {
        helper->disconnect(this);
        helper->kill();
        helper->waitForFinished(2000);
        helper->deleteLater();
    }
    return dropped;
}
