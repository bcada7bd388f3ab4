#include "thumbnails/ThumbnailFixtures.h"
#include "thumbnails/ThumbnailHelper.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The helper process seen from the window: a few files at a time, the most
// wanted first; a helper that crashes, hangs or talks nonsense on one file
// costs that file alone; cancelled and paused work is not read.
class TestThumbnailLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void queueOrder();
    void realHelper();
    void faultyFilesCostThemselvesAlone();
    void mostWantedFirst();
    void cancelDropsWorkInFlight();
    void nothingReadWhilePaused();

private:
    // The loader with this test program as a helper that fails on purpose.
    void useFaultyHelper(ThumbnailLoader& loader);
    std::optional<QTemporaryDir> m_cache;
};

namespace {

const char* const FaultyOption = "--faulty-thumbnail-helper";

// Files named crash*, hang*, garbage* make the helper crash, hang or send
// what is no answer; slow* take a moment; every other file is a picture whose
// width is the length of its name, without any file being read.
int runFaultyHelper()
{
    return ThumbnailHelper::serve([](const ThumbnailProtocol::Request& request) -> Thumbnail {
        const int pixels = request.pixels;
        const QString name = QFileInfo(request.path).fileName();
        if (name.startsWith(QStringLiteral("crash")))
            std::abort();
        if (name.startsWith(QStringLiteral("hang"))) {
            for (;;)
                QThread::sleep(1);
        }
        if (name.startsWith(QStringLiteral("garbage"))) {
            std::fputs("this is not an answer at all, but long enough to look like one", stdout);
            std::fflush(stdout);
        }
        if (name.startsWith(QStringLiteral("slow")))
            QThread::msleep(200);
        return {ThumbnailFixtures::filled({int(name.size()), pixels / 2}, Qt::green),
                ThumbnailSource::Decoded,
                {}};
    });
}

struct Result
{
    QString name;
    QSize size;
};

QList<Result> results(const QSignalSpy& spy)
{
    QList<Result> list;
    for (const QList<QVariant>& call : spy)
        list.append({QFileInfo(call.at(0).toString()).fileName(), call.at(1).value<QImage>().size()});
    return list;
}

QStringList names(const QSignalSpy& spy)
{
    QStringList list;
    for (const Result& r : results(spy))
        list.append(r.name);
    return list;
}

} // namespace

void TestThumbnailLoader::initTestCase()
{
    // The real helper writes what it makes into the shared cache: a private one.
    m_cache.emplace();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

void TestThumbnailLoader::useFaultyHelper(ThumbnailLoader& loader)
{
    loader.setHelper(QCoreApplication::applicationFilePath(), {QString::fromLatin1(FaultyOption)});
}

void TestThumbnailLoader::queueOrder()
{
    ThumbnailQueue queue(4);
    queue.putFirst({"a", "b", "c"});
    queue.putFirst({"d", "b"});
    QCOMPARE(queue.items(), (QStringList{"d", "b", "a", "c"}));
    // Beyond its capacity the least wanted go.
    queue.putFirst({"e"});
    QCOMPARE(queue.items(), (QStringList{"e", "d", "b", "a"}));
    QCOMPARE(queue.takeFirst(), QStringLiteral("e"));
    QVERIFY(!queue.contains("e"));
    queue.clear();
    QVERIFY(queue.isEmpty());
    QVERIFY(!queue.takeFirst());
}

void TestThumbnailLoader::realHelper()
{
    QTemporaryDir card;
    const QString photo = card.filePath("IMG_0001.JPG");
    QVERIFY(ThumbnailFixtures::jpeg(photo, {400, 200}, Qt::blue, 6,
                                    ThumbnailFixtures::filled({160, 80}, Qt::red)));
    const QString text = card.filePath("notes.jpg");
    QVERIFY(ThumbnailFixtures::write(text, "no picture"));

    ThumbnailLoader loader;
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    loader.request({photo, text});
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 30000);
    QCOMPARE(ready.at(0).at(0).toString(), photo);
    const QImage image = ready.at(0).at(1).value<QImage>();
    QCOMPARE(image.size(), QSize(64, 128));
    QCOMPARE(ThumbnailFixtures::colourOf(image), QStringLiteral("red"));
    QCOMPARE(ready.at(0).at(2).value<ThumbnailSource>(), ThumbnailSource::Embedded);
    QVERIFY(ready.at(1).at(1).value<QImage>().isNull());
}

void TestThumbnailLoader::faultyFilesCostThemselvesAlone()
{
    ThumbnailLoader loader;
    useFaultyHelper(loader);
    // Long enough for a helper to start on a loaded machine, short for the test.
    loader.setHangTimeout(5000);
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    const QStringList files{"/card/a",       "/card/crash", "/card/bb",     "/card/hang", "/card/ccc",
                            "/card/garbage", "/card/dddd",  "/card/crash2", "/card/eeeee"};
    loader.request(files);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), files.size(), 60000);

    QMap<QString, QSize> got;
    for (const Result& r : results(ready))
        got.insert(r.name, r.size);
    QCOMPARE(got.size(), files.size());
    for (const QString name : {"a", "bb", "ccc", "dddd", "eeeee"})
        QCOMPARE(got.value(name), QSize(int(name.size()), 64));
    for (const QString name : {"crash", "hang", "garbage", "crash2"})
        QVERIFY2(got.value(name).isEmpty(), qPrintable(name));
    QVERIFY(!loader.isReading());
}

void TestThumbnailLoader::mostWantedFirst()
{
    ThumbnailLoader loader;
    useFaultyHelper(loader);
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    loader.setPaused(true);
    loader.request({"/card/a", "/card/b", "/card/c"});
    // Scrolled on: the new tiles go ahead of those scrolled away.
    loader.request({"/card/x", "/card/y", "/card/b"});
    loader.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 5, 30000);
    QCOMPARE(names(ready), (QStringList{"x", "y", "b", "a", "c"}));
}

void TestThumbnailLoader::cancelDropsWorkInFlight()
{
    ThumbnailLoader loader;
    useFaultyHelper(loader);
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    QStringList files;
    // Far more than are answered before the cancel, however slow the machine.
    for (int i = 0; i < 60; ++i)
        files.append(QStringLiteral("/card/slow%1").arg(i));
    loader.request(files);
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 30000);
    loader.cancelAll();
    const qsizetype answered = ready.size();
    QVERIFY(answered < files.size());
    QVERIFY(!loader.isReading());
    QVERIFY(loader.queue().isEmpty());
    // Whatever the helper was reading does not come back.
    QTest::qWait(1000);
    QCOMPARE(ready.size(), answered);

    // The next list is served as usual.
    loader.request({"/card/next"});
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), answered + 1, 30000);
    QCOMPARE(names(ready).last(), QStringLiteral("next"));
}

void TestThumbnailLoader::nothingReadWhilePaused()
{
    QTemporaryDir card;
    const QString photo = card.filePath("IMG_0001.JPG");
    QVERIFY(ThumbnailFixtures::jpeg(photo, {400, 200}, Qt::blue));
    ThumbnailLoader loader;
    QSignalSpy ready(&loader, &ThumbnailLoader::ready);
    loader.setPaused(true);
    loader.request({photo});
    QTest::qWait(1000);
    QVERIFY(ready.isEmpty());
    QVERIFY(!loader.isReading());
    QVERIFY(loader.findChildren<QProcess*>().isEmpty());
    // The shared cache shows it too: nothing was made.
    const SharedThumbnailCache cache(m_cache->filePath("thumbnails"));
    QVERIFY(!QFileInfo::exists(cache.entryPath(photo, QStringLiteral("normal"))));

    loader.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 30000);
    QVERIFY(!ready.at(0).at(1).value<QImage>().isNull());
    QVERIFY(QFileInfo::exists(cache.entryPath(photo, QStringLiteral("normal"))));
}

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], FaultyOption) == 0) {
        QCoreApplication app(argc, argv);
        return runFaultyHelper();
    }
    if (ThumbnailHelper::isCalled(argc, argv))
        return ThumbnailHelper::run(argc, argv);
    QCoreApplication app(argc, argv);
    TestThumbnailLoader test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_thumbnail_loader.moc"
