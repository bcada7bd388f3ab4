// When a file was taken: photos through exiv2, videos through the movie
// header. A file that cannot be read has no date, and reading never crashes.
#include "DatedPhoto.h"
#include "MediaFixtures.h"
#include "common/TestDir.h"
#include "metadata/ExifDate.h"
#include "metadata/MediaCaptureDate.h"

#include <QTest>
#include <optional>

using namespace MediaFixtures;

namespace {

// The date and time as a folder name would see them, and the offset to UTC
// they keep where they are not local time.
QString shown(const std::optional<QDateTime>& moment)
{
    // A missing date becomes a text too, so that rows with and without a date share one column and
    // one comparison.
    if (!moment)
        return QStringLiteral("none");
    QString text = moment->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The suffix shows which kind of time the reader returned. A Tokyo photo must give
    // "06:30:00.000 UTC+09:00"; had the reader turned it into local time, the suffix would be
    // missing even on a machine set to that offset.
    if (moment->timeSpec() != Qt::LocalTime)
        text += u' ' + moment->timeZoneAbbreviation();
    return text;
}

QString localOf(const QDateTime& utc)
{
    // Worked out with the zone of the machine running the test, so rows that start from UTC need
    // no fixed zone.
    return shown(utc.toLocalTime());
}

QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    // Videos are built from such a time and read back into local time, so the zone of the machine
    // cancels out and the expected text can be written as a constant.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// The text that photo() looks for in original.jpg. It has to occur there exactly once, and a
// replacement needs the same 19 characters, so that nothing behind it in the file moves.
const QByteArray OriginalDate = "2024:05:17 21:14:03";

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name. Most rows hold the
// bytes of a file, which readBytes() writes to disk and reads back through MediaCaptureDate;
// exifText tests the parser directly, without a file. Results are compared as the text from
// shown().
class TestCaptureDate : public QObject
{
    Q_OBJECT

private:
    TestDir m_dir;
    // Numbers a folder for each file written by readBytes(), so rows may repeat a name:
    // "1/DSC_0001.JPG" and "2/DSC_0001.JPG" do not meet, and the name under test stays unchanged.
    int m_files = 0;

    // Fails with qFatal because QVERIFY leaves a function with a plain return, which does not
    // compile in one that returns a value. The name may contain a folder of its own.
    std::optional<QDateTime> readBytes(const QByteArray& data, const QString& name)
    {
        const QString relative = QStringLiteral("%1/%2").arg(++m_files).arg(name);
        if (!m_dir.createFile(relative, data))
            qFatal("cannot write %s", qPrintable(relative));
        return MediaCaptureDate().captureDate(m_dir.file(relative));
    }

private slots:
    void photos_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // The .250 comes from the fraction stored in the photo apart from the date. Rows that
        // replace only OriginalDate therefore still expect it.
        QTest::addRow("original date before the digitized one and the image's own")
            << photo("original.jpg") << "IMG_0001.JPG"
            << "2024-05-17 21:14:03.250";
        QTest::addRow("digitized before the image's own") << photo("digitized.jpg") << "IMG_0002.JPG"
                                                          << "2024-05-18 08:00:00.000";
        QTest::addRow("the image's own date alone") << photo("modified.jpg") << "IMG_0003.JPG"
                                                    << "2024-06-01 12:00:00.000";
        QTest::addRow("no date") << photo("no-date.jpg") << "IMG_0004.JPG"
                                 << "none";
        // Taken in Tokyo at 06:30: the camera's day, not the one here.
        QTest::addRow("with the offset to UTC") << photo("offset.jpg") << "IMG_0005.JPG"
                                                << "2024-05-17 06:30:00.000 UTC+09:00";
        QTest::addRow("TIFF-based raw") << photo("raw.nef") << "DSC_0006.NEF"
                                        << "2023-12-31 23:59:59.000";
        // The same bytes as in the row before under another extension: the content has to decide
        // how the file is read, not the name.
        QTest::addRow("raw named like a JPEG") << photo("raw.nef") << "DSC_0007.JPG"
                                               << "2023-12-31 23:59:59.000";
        QTest::addRow("a second before midnight")
            << photo("original.jpg", OriginalDate, "2024:12:31 23:59:59") << "IMG_0008.JPG"
            << "2024-12-31 23:59:59.250";
        QTest::addRow("midnight") << photo("original.jpg", OriginalDate, "2025:01:01 00:00:00")
                                  << "IMG_0009.JPG"
                                  << "2025-01-01 00:00:00.250";
        // The unusable original date falls back to the digitized one. The result ends in .000, so
        // the fraction of the rejected date must not be carried over to the next.
        QTest::addRow("camera without a set clock: the next date")
            << photo("original.jpg", OriginalDate, "0000:00:00 00:00:00") << "IMG_0010.JPG"
            << "2024-05-18 08:00:00.000";
        QTest::addRow("blanks for the original date")
            << photo("original.jpg", OriginalDate, "    :  :     :  :  ") << "IMG_0011.JPG"
            << "2024-05-18 08:00:00.000";
        QTest::addRow("name with umlauts and blanks") << photo("original.jpg") << "Kärnten Straße €.jpg"
                                                      << "2024-05-17 21:14:03.250";
        // Windows: names outside the ANSI code page reach exiv2 whole.
        QTest::addRow("Polish name") << photo("original.jpg") << "Łódź.jpg"
                                     << "2024-05-17 21:14:03.250";
        QTest::addRow("Cyrillic name") << photo("original.jpg") << "Москва.jpg"
                                       << "2024-05-17 21:14:03.250";
        QTest::addRow("Japanese name") << photo("original.jpg") << "東京.jpg"
                                       << "2024-05-17 21:14:03.250";
        QTest::addRow("raw in a folder of such names") << photo("raw.nef") << "東京 Москва Łódź/DSC_0015.NEF"
                                                       << "2023-12-31 23:59:59.000";
        // The movie header has to be found although the name says JPEG.
        QTest::addRow("video data named like a photo") << video(local(2024, 7, 1, 10, 0, 0)) << "IMG_0012.JPG"
                                                       << "2024-07-01 10:00:00.000";
        // The QByteArray has to be spelled out: Qt Test stores a bare literal as a QString, which
        // does not fit the type of this column.
        QTest::addRow("text named like a photo") << QByteArray("no picture\n") << "IMG_0013.JPG"
                                                 << "none";
        QTest::addRow("empty file") << QByteArray() << "IMG_0014.JPG"
                                    << "none";
    }

    void photos()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(shown(readBytes(data, name)), expected);
    }

    // The date and time the camera showed, wherever it was; the offset keeps
    // the moment, so photos and videos still order right.
    void cameraClock_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QDateTime>("utc");

        // 03:00 at nine hours ahead is 18:00 UTC on the 9th, yet the day shown stays the 10th. The
        // next row crosses midnight the other way: 22:00 at five hours behind is 03:00 UTC on the
        // 11th.
        QTest::addRow("Tokyo, 03:00 on 10 November")
            << datedPhoto("2024:11:10 03:00:00", "+09:00") << "DSC_0001.JPG"
            << "2024-11-10 03:00:00.000 UTC+09:00" << QDateTime(QDate(2024, 11, 9), QTime(18, 0), Qt::UTC);
        QTest::addRow("New York, 22:00 on 10 November")
            << datedPhoto("2024:11:10 22:00:00", "-05:00") << "DSC_0001.JPG"
            << "2024-11-10 22:00:00.000 UTC-05:00" << QDateTime(QDate(2024, 11, 11), QTime(3, 0), Qt::UTC);
        // An offset of zero is still an offset: the text ends in "UTC", while the row below,
        // without one, has no suffix.
        QTest::addRow("London, 23:30 on 10 November")
            << datedPhoto("2024:11:10 23:30:00", "+00:00") << "DSC_0001.JPG"
            << "2024-11-10 23:30:00.000 UTC" << QDateTime(QDate(2024, 11, 10), QTime(23, 30), Qt::UTC);
        QTest::addRow("no offset: local time")
            << datedPhoto("2024:11:10 23:30:00") << "DSC_0001.JPG"
            << "2024-11-10 23:30:00.000" << local(2024, 11, 10, 23, 30, 0).toUTC();
        // The expected day depends on the machine: one hour ahead of UTC this is 00:30 on the
        // 10th, in UTC itself it is 23:30 on the 9th.
        QTest::addRow("video: UTC before midnight, the local day")
            << video(QDateTime(QDate(2024, 11, 9), QTime(23, 30), Qt::UTC)) << "MVI_0001.MP4"
            << localOf(QDateTime(QDate(2024, 11, 9), QTime(23, 30), Qt::UTC))
            << QDateTime(QDate(2024, 11, 9), QTime(23, 30), Qt::UTC);
    }

    void cameraClock()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(QDateTime, utc);
        const std::optional<QDateTime> moment = readBytes(data, name);
        QCOMPARE(shown(moment), expected);
        // Leaves the test before the next line reads through an empty optional, which a row
        // expecting "none" would otherwise reach.
        QVERIFY(moment);
        QCOMPARE(moment->toUTC(), utc);
    }

    void videos_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");

        const QDateTime summer = local(2024, 7, 14, 18, 30, 5);
        // About 3,804 million, above the largest signed 32-bit number (2,147 million) and below
        // the largest unsigned one (4,294 million). The 32-bit times of version 0 must thus be
        // read as unsigned.
        const quint64 seconds = movieSeconds(summer);
        const QByteArray media = box("mdat", QByteArray(3000, 'm'));
        // 108 bytes: size and type (0 to 7), version and flags (8 to 11), creation time (12 to
        // 15), modification time (16 to 19), then the rest. The rows below that cut or change the
        // header count on these positions.
        const QByteArray header = movieHeader(0, seconds);
        const QString summerText = QStringLiteral("2024-07-14 18:30:05.000");

        QTest::addRow("mp4, movie box at the end") << video(summer) << summerText;
        QTest::addRow("mp4, movie box first") << fileType("isom") + box("moov", header) + media << summerText;
        // Has no ftyp box at all, an empty box of 8 bytes at the start, and another box before the
        // header inside the movie box. The reader has to step over unrelated boxes on both levels.
        QTest::addRow("QuickTime without brand")
            << box("wide", {}) + media + box("moov", box("udta", QByteArray(20, 'u')) + header) << summerText;
        // A size field of 1 means that the real size follows the type in 64 bits, which makes the
        // box header 16 bytes long instead of 8. Version 1 also widens the two times to 8 bytes
        // each.
        QTest::addRow("version 1 header, 64-bit box sizes")
            << fileType("qt  ") + largeBox("mdat", QByteArray(3000, 'm')) +
                   largeBox("moov", movieHeader(1, seconds))
            << summerText;
        // A size of 0 stands for a box that reaches to the end of the file. It comes last here,
        // since nothing could follow it.
        QTest::addRow("media data running to the end")
            << fileType("XAVC") + box("moov", header) + bigEndian32(0) + "mdat" + QByteArray(500, 'm')
            << summerText;
        // QDateTime takes midnight for the null QTime. West of UTC the expected text therefore
        // falls on 31 December 2023.
        QTest::addRow("UTC turned into local time")
            << fileType("avc1") + media +
                   box("moov", movieHeader(0, movieSeconds(QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC))))
            << localOf(QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC));
        QTest::addRow("a second before midnight")
            << video(local(2024, 12, 31, 23, 59, 59)) << "2024-12-31 23:59:59.000";
        QTest::addRow("midnight") << video(local(2025, 1, 1, 0, 0, 0)) << "2025-01-01 00:00:00.000";
        // Taken literally, 0 would be the first moment of 1904; it has to count as no date.
        QTest::addRow("time 0: a camera without a clock")
            << fileType("mp41") + media + box("moov", movieHeader(0, 0)) << "none";
        // Position 8 is the version byte, right after size and type. The copy is needed because
        // replace() works in place and header is const.
        QTest::addRow("header of an unknown version")
            << fileType("mp41") + media + box("moov", QByteArray(header).replace(8, 1, "\x02", 1)) << "none";
        QTest::addRow("no movie box") << fileType("mp42") + media << "none";
        QTest::addRow("no movie header") << fileType("mp42") + media + box("moov", box("trak", {})) << "none";
        // The mdat box claims 2,147,483,647 bytes, so the next box would start far past the end of
        // the file. The valid movie box after it must not be found by searching on.
        QTest::addRow("movie box beyond the end")
            << fileType("mp42") + bigEndian32(0x7fffffff) + "mdat" + media + box("moov", header) << "none";
        // A header that claims more than its movie box holds: what lies past
        // the movie box (here a free box, as a time) is not the header's.
        const QByteArray cutHeader = header.left(12); // size, type, version and flags
        // The header still claims 108 bytes, but the movie box holds only the first 12 and ends
        // right where the creation time would start.
        QTest::addRow("movie header claiming to run past its movie box")
            << fileType("mp42") + box("moov", cutHeader) + box("free", bigEndian32(quint32(seconds)) + media)
            << "none";
        // 20 bytes are enough for both times. The header claims more than is there, but what the
        // date needs lies inside the movie box, so the date counts.
        QTest::addRow("movie header claiming more, with its time inside the movie box")
            << fileType("mp42") + box("moov", header.left(20)) + box("free", media) << summerText;
        // The movie header holds a good date, so "none" shows that the brand decided before the
        // movie box was used.
        QTest::addRow("still image brand goes to the photo reader")
            << fileType("heic") + box("moov", header) << "none";
    }

    void videos()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QCOMPARE(shown(readBytes(data, QStringLiteral("MVI_0001.MP4"))), expected);
    }

    // The arguments are the texts for date and time, fraction and offset. An unusable date or time
    // gives no result; an unusable fraction or offset costs only that part.
    void exifText_data()
    {
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("subSeconds");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("expected");

        QTest::addRow("plain") << "2024:05:17 21:14:03"
                               << ""
                               << ""
                               << "2024-05-17 21:14:03.000";
        QTest::addRow("other separators") << "2024-05-17T21.14.03"
                                          << ""
                                          << ""
                                          << "2024-05-17 21:14:03.000";
        // The digits are a decimal fraction, not a number of milliseconds: "5" is 500 ms, and
        // "123456" in the next row is 123 ms.
        QTest::addRow("tenths") << "2024:05:17 21:14:03"
                                << "5"
                                << ""
                                << "2024-05-17 21:14:03.500";
        QTest::addRow("microseconds") << "2024:05:17 21:14:03"
                                      << "123456"
                                      << ""
                                      << "2024-05-17 21:14:03.123";
        QTest::addRow("fraction not digits") << "2024:05:17 21:14:03"
                                             << "ab"
                                             << ""
                                             << "2024-05-17 21:14:03.000";
        QTest::addRow("zeros") << "0000:00:00 00:00:00"
                               << ""
                               << ""
                               << "none";
        QTest::addRow("day 32") << "2024:05:32 21:14:03"
                                << ""
                                << ""
                                << "none";
        // Must not roll over to 00:00 of the next day.
        QTest::addRow("hour 24") << "2024:05:17 24:00:00"
                                 << ""
                                 << ""
                                 << "none";
        QTest::addRow("date only") << "2024:05:17"
                                   << ""
                                   << ""
                                   << "none";
        QTest::addRow("empty") << ""
                               << ""
                               << ""
                               << "none";
        QTest::addRow("east of UTC") << "2024:05:17 06:30:00"
                                     << ""
                                     << "+09:00"
                                     << "2024-05-17 06:30:00.000 UTC+09:00";
        // The sign applies to the minutes too: -03:30 is 210 minutes behind UTC, not 150.
        QTest::addRow("west of UTC, half hours") << "2024:12:31 23:59:59"
                                                 << ""
                                                 << "-03:30"
                                                 << "2024-12-31 23:59:59.000 UTC-03:30";
        QTest::addRow("offset not understood: the time as it says") << "2024:05:17 06:30:00"
                                                                    << ""
                                                                    << "+9:00"
                                                                    << "2024-05-17 06:30:00.000";
        // Well formed, unlike "+9:00" above, so a check of the form alone does not catch it; the
        // range needs a check as well.
        QTest::addRow("offset beyond any zone") << "2024:05:17 06:30:00"
                                                << ""
                                                << "+23:00"
                                                << "2024-05-17 06:30:00.000";
    }

    void exifText()
    {
        QFETCH(QString, dateTime);
        QFETCH(QString, subSeconds);
        QFETCH(QString, offset);
        QFETCH(QString, expected);
        QCOMPARE(shown(ExifDate::parse(dateTime, subSeconds, offset)), expected);
    }

    // Two paths that cannot be opened as a photo: one where nothing exists, and a folder whose
    // name ends like one.
    void unreadable()
    {
        const MediaCaptureDate reader;
        QCOMPARE(shown(reader.captureDate(m_dir.file(QStringLiteral("missing.jpg")))),
                 QStringLiteral("none"));
        QVERIFY(m_dir.createDir(QStringLiteral("folder.jpg")));
        QCOMPARE(shown(reader.captureDate(m_dir.file(QStringLiteral("folder.jpg")))), QStringLiteral("none"));
    }

    // Every header cut short at every length: nothing, or the date the whole
    // file holds. Every byte changed: no crash, whatever the result.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");

        // The fixture's name also becomes the row's name and the file's name, so the damaged
        // copies keep the right extension.
        for (const char* name : {"original.jpg", "digitized.jpg", "modified.jpg", "offset.jpg", "raw.nef"})
            QTest::addRow("%s", name) << photo(QString::fromLatin1(name)) << QString::fromLatin1(name);
        const QDateTime taken = local(2024, 7, 14, 18, 30, 5);
        const QByteArray header = movieHeader(0, movieSeconds(taken));
        // Kept tiny because damaged() writes one file per length and three per byte. This one has
        // 162 bytes (24 + 13 + 125), which makes 162 cuts and 486 changes.
        QTest::addRow("mp4") << fileType("mp42") + box("mdat", "media") +
                                    box("moov", box("udta", "u") + header)
                             << "MVI_0001.MP4";
        QTest::addRow("mov, 64-bit") << fileType("qt  ") + largeBox("mdat", "media") +
                                            largeBox("moov", movieHeader(1, movieSeconds(taken)))
                                     << "MVI_0002.MOV";
    }

    void damaged()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        const QString whole = shown(readBytes(data, name));
        // A file without a date would pass all the cuts with "none" and prove nothing.
        QVERIFY(whole != QStringLiteral("none"));

        // One file, overwritten for each variant. It lies beside the numbered folders of
        // readBytes(), so it does not collide with them.
        const QString path = m_dir.file(QStringLiteral("damaged-") + name);
        const MediaCaptureDate reader;
        // Starts with the empty file and stops one byte short of the whole one, which was read
        // above.
        for (qsizetype length = 0; length < data.size(); ++length) {
            QVERIFY(m_dir.createFile(QStringLiteral("damaged-") + name, data.left(length)));
            const QString cut = shown(reader.captureDate(path));
            // A cut may lose the date but must not produce another one, such as a time put
            // together from half of its bytes. Falling back to a different date in the same photo
            // fails as well.
            if (cut != QStringLiteral("none") && cut != whole)
                QFAIL(qPrintable(QStringLiteral("cut at %1: %2").arg(length).arg(cut)));
        }
        for (qsizetype at = 0; at < data.size(); ++at) {
            // Inverts all bits, the highest or the lowest. A box size byte of 0x18 becomes 0xe7,
            // 0x98 or 0x19, so sizes turn out far too large as well as off by one. No mask is
            // zero, so the byte does change.
            for (const char flip : {char(0xff), char(0x80), char(0x01)}) {
                QByteArray changed = data;
                changed[at] = char(changed[at] ^ flip);
                QVERIFY(m_dir.createFile(QStringLiteral("damaged-") + name, changed));
                // The result is dropped on purpose: a changed digit can give another valid date. A
                // crash would end the whole test program, which is the failure looked for here.
                reader.captureDate(path);
            }
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it belongs here
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCaptureDate)
#include "test_capture_date.moc"
