/*
 * Runs ThumbnailMaker::make() on files written for the purpose and checks the source it reports,
 * the picture's size and its centre colour. The files go into one temporary folder and the cache
 * is rooted in a second, so the desktop's own cache stays out of the results. Two tests are tables
 * whose rows come from the matching _data slot, the others are single cases. The cache tests also
 * place or read entries directly through SharedThumbnailCache, whose entryPath() must agree with
 * where the maker looks and writes.
 */
#include "thumbnails/ThumbnailFixtures.h"
#include "thumbnails/ThumbnailMaker.h"
#include "thumbnails/VideoFrame.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace ThumbnailFixtures;

// Where a thumbnail comes from: the desktop's shared cache, the preview in
// the file, the picture itself; each turned as the camera recorded, at most
// the size asked for; and what Ordavo writes into the shared cache.
class TestThumbnailSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this by its name before each test and each table row; it is no test itself.
    void init();
    void sources_data();
    void sources();
    void videoFrame();
    void sharedCacheEntry_data();
    void sharedCacheEntry();
    void writtenEntryFollowsTheStandard();
    void entryNamedByUri();

private:
    // Only builds a path, creating nothing, so "missing.jpg" stays missing. Needs init() to have
    // filled m_card.
    QString file(const QString& name) const { return m_card->filePath(name); }
    // Optional so that init() can swap in a new folder: QTemporaryDir cannot be assigned, and its
    // destructor removes the old folder with its files.
    std::optional<QTemporaryDir> m_card;
    std::optional<QTemporaryDir> m_cache;
};

void TestThumbnailSources::init()
{
    // Fresh folders per row matter because make() can leave an entry in the cache: with a kept
    // folder, a later row could get SharedCache where it expects Embedded or Decoded.
    m_card.emplace();
    m_cache.emplace();
    QVERIFY(m_card->isValid() && m_cache->isValid());
}

void TestThumbnailSources::sources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixels");
    // Holds a ThumbnailSource cast to int; sources() casts the result the same way before
    // comparing.
    QTest::addColumn<int>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("colour");

    const auto embedded = int(ThumbnailSource::Embedded);
    const auto decoded = int(ThumbnailSource::Decoded);
    const auto none = int(ThumbnailSource::None);
    // The photo is blue and 400 x 200, its EXIF thumbnail red and 160 x 80.
    QTest::addRow("exif thumbnail, upright") << "thumb-1.jpg" << 128 << embedded << QSize(128, 64) << "red";
    // Orientation 6 is a quarter turn: 160 x 80 becomes 80 x 160, and fitting that into 128 gives
    // 64 x 128.
    QTest::addRow("exif thumbnail, turned right")
        << "thumb-6.jpg" << 128 << embedded << QSize(64, 128) << "red";
    QTest::addRow("exif thumbnail, turned left")
        << "thumb-8.jpg" << 128 << embedded << QSize(64, 128) << "red";
    QTest::addRow("exif thumbnail, upside down")
        << "thumb-3.jpg" << 128 << embedded << QSize(128, 64) << "red";
    // Far too small for a sharp tile on a high-density screen: the photo itself.
    QTest::addRow("exif thumbnail too small") << "thumb-1.jpg" << 384 << decoded << QSize(384, 192) << "blue";
    QTest::addRow("no thumbnail, turned") << "plain-6.jpg" << 128 << decoded << QSize(64, 128) << "blue";
    QTest::addRow("no exif at all") << "plain.jpg" << 128 << decoded << QSize(128, 64) << "blue";
    // The size asked for is a limit, not a target: 40 x 20 is not enlarged to 128 x 64.
    QTest::addRow("small picture kept small") << "small.png" << 128 << decoded << QSize(40, 20) << "green";
    // "other" switches the colour check off in sources(), since the middle may be picture or
    // filler; source and size are still checked.
    QTest::addRow("truncated photo") << "truncated.jpg" << 128 << decoded << QSize(128, 64) << "other";
    // A null QImage has size 0 x 0, so this size means no picture; the empty colour keeps
    // colourOf() from being called on it.
    QTest::addRow("not a picture") << "text.jpg" << 128 << none << QSize(0, 0) << "";
    QTest::addRow("video") << "clip.mp4" << 128 << none << QSize(0, 0) << "";
    QTest::addRow("missing file") << "missing.jpg" << 128 << none << QSize(0, 0) << "";
}

void TestThumbnailSources::sources()
{
    QFETCH(QString, name);
    QFETCH(int, pixels);
    QFETCH(int, source);
    QFETCH(QSize, size);
    QFETCH(QString, colour);

    const QImage thumb = filled({160, 80}, Qt::red);
    for (const int orientation : {1, 3, 6, 8})
        QVERIFY(jpeg(file(QStringLiteral("thumb-%1.jpg").arg(orientation)), {400, 200}, Qt::blue, orientation,
                     thumb));
    QVERIFY(jpeg(file("plain-6.jpg"), {400, 200}, Qt::blue, 6));
    QVERIFY(jpeg(file("plain.jpg"), {400, 200}, Qt::blue));
    QVERIFY(write(file("small.png"), encoded(filled({40, 20}, Qt::green), "png")));
    // The first half of a photo: the decoder shows what it got and greys the rest.
    const QByteArray whole = encoded(filled({1600, 800}, Qt::blue), "jpg");
    // Keeps the first third of the bytes: the header with the 1600 x 800 size survives, which
    // scales to 128 x 64.
    QVERIFY(write(file("truncated.jpg"), whole.left(whole.size() / 3)));
    QVERIFY(write(file("text.jpg"), "no picture here\n"));
    QVERIFY(write(file("clip.mp4"), QByteArray(4096, '\0')));

    const ThumbnailMaker maker{SharedThumbnailCache(m_cache->path())};
    const Thumbnail made = maker.make(file(name), pixels);
    QCOMPARE(int(made.source), source);
    QCOMPARE(made.image.size(), size);
    if (!colour.isEmpty() && colour != QStringLiteral("other"))
        QCOMPARE(colourOf(made.image), colour);
}

void TestThumbnailSources::videoFrame()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!VideoFrame::available() || ffmpeg.isEmpty())
        QSKIP("Videos need libffmpegthumbnailer, the fixture ffmpeg");
    const QString clip = file("MVI_0001.MP4");
    QProcess make;
    make.start(ffmpeg, {"-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:size=320x240:duration=2",
                        "-pix_fmt", "yuv420p", clip});
    // False when ffmpeg does not start or takes over a minute; the exit code is only meaningful
    // after this.
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);

    const Thumbnail made = ThumbnailMaker{SharedThumbnailCache(m_cache->path())}.make(clip, 128);
    QCOMPARE(made.source, ThumbnailSource::VideoFrame);
    // 320 x 240 scaled to a width of 128: 240 * 128 / 320 = 96.
    QCOMPARE(made.image.size(), QSize(128, 96));
    QCOMPARE(colourOf(made.image), QStringLiteral("red"));
}

// An entry in the shared cache is used when its time is the file's, without
// the file being decoded (here it is no picture at all); otherwise not.
void TestThumbnailSources::sharedCacheEntry_data()
{
    QTest::addColumn<QString>("flavour");
    // In seconds, added to the file's time; -1 is already enough for the entry to be refused.
    QTest::addColumn<int>("mtimeOffset");
    QTest::addColumn<QString>("uri"); // empty: the file's own
    QTest::addColumn<bool>("used");

    QTest::addRow("normal, same time") << "normal" << 0 << "" << true;
    // The 256 x 128 entry must come back halved to 128 x 64 for a request of 128.
    QTest::addRow("large serves normal") << "large" << 0 << "" << true;
    QTest::addRow("another time") << "normal" << -1 << "" << false;
    QTest::addRow("another file's uri") << "normal" << 0 << "file:///elsewhere/a.jpg" << false;
}

void TestThumbnailSources::sharedCacheEntry()
{
    QFETCH(QString, flavour);
    QFETCH(int, mtimeOffset);
    QFETCH(QString, uri);
    QFETCH(bool, used);

    const QString path = file("IMG_0001.JPG");
    QVERIFY(write(path, "not decodable: only the cache can give a picture"));
    // Read after the write above, which sets the time the entry has to match.
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const SharedThumbnailCache cache(m_cache->path());
    QImage entry = filled(flavour == "large" ? QSize(256, 128) : QSize(128, 64), Qt::green);
    // The entry's file name still comes from the real path below, so with a foreign URI the maker
    // finds the entry and must refuse it by this text.
    entry.setText("Thumb::URI", uri.isEmpty() ? SharedThumbnailCache::uriOf(path) : uri);
    entry.setText("Thumb::MTime", QString::number(mtime + mtimeOffset));
    // QImage::save() does not create missing folders.
    QVERIFY(QDir().mkpath(m_cache->filePath(flavour)));
    QVERIFY(entry.save(cache.entryPath(path, flavour), "png"));

    const Thumbnail made = ThumbnailMaker(cache).make(path, 128);
    QCOMPARE(made.source, used ? ThumbnailSource::SharedCache : ThumbnailSource::None);
    if (used) {
        QCOMPARE(made.image.size(), QSize(128, 64));
        QCOMPARE(colourOf(made.image), QStringLiteral("green"));
    }
}

void TestThumbnailSources::writtenEntryFollowsTheStandard()
{
    const QString path = file("Urlaub am See.jpg");
    QVERIFY(jpeg(path, {400, 200}, Qt::blue, 6, filled({160, 80}, Qt::red)));
    const QFileInfo info(path);
    const SharedThumbnailCache cache(m_cache->path());
    // This call also writes the entry that the rest of the test reads, so it must come first.
    QCOMPARE(ThumbnailMaker(cache).make(path, 128).source, ThumbnailSource::Embedded);

    const QString entry = cache.entryPath(path, QStringLiteral("normal"));
    const QImage image(entry, "png");
    QVERIFY2(!image.isNull(), qPrintable(entry));
    QCOMPARE(image.text("Thumb::URI"),
             QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded));
    QVERIFY(image.text("Thumb::URI").contains(QStringLiteral("Urlaub%20am%20See.jpg")));
    QCOMPARE(image.text("Thumb::MTime"), QString::number(info.lastModified().toSecsSinceEpoch()));
    QCOMPARE(image.text("Thumb::Size"), QString::number(info.size()));
    QVERIFY(image.width() <= 128 && image.height() <= 128);
    // The entry is stored already turned: 160 x 80 with orientation 6 ends as 64 x 128.
    QCOMPARE(image.size(), QSize(64, 128));
#ifndef Q_OS_WIN
    // Readable and writable by the owner alone. Qt reports the current user's rights beside the
    // owner's, hence both pairs of flags.
    QCOMPARE(QFile::permissions(entry),
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
#endif
    // Written under another name and renamed: nothing else is left behind.
    QCOMPARE(QDir(m_cache->filePath("normal")).entryList(QDir::Files),
             QStringList{QFileInfo(entry).fileName()});

    // The next time the entry serves, and the photo is not read.
    QCOMPARE(ThumbnailMaker(cache).make(path, 128).source, ThumbnailSource::SharedCache);
}

void TestThumbnailSources::entryNamedByUri()
{
#ifdef Q_OS_WIN
    QSKIP("Paths of the freedesktop example are Linux paths");
#endif
    // The freedesktop thumbnail standard's own example.
    const SharedThumbnailCache cache(QStringLiteral("/c"));
    // The expected values are literals, not built with uriOf(), so a change in how names or URIs
    // are formed shows here.
    QCOMPARE(cache.entryPath(QStringLiteral("/home/jens/photos/me.png"), QStringLiteral("normal")),
             QStringLiteral("/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    QCOMPARE(SharedThumbnailCache::uriOf(QStringLiteral("/a b/ä.jpg")),
             QStringLiteral("file:///a%20b/%C3%A4.jpg"));
}

// Starts a QCoreApplication, so the tests need no display; QImage works without one.
QTEST_GUILESS_MAIN(TestThumbnailSources)
#include "test_thumbnail_sources.moc"
