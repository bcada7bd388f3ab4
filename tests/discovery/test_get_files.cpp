/*
 * Searches real folder trees, made on disk anew for each case, and compares what TGetFiles puts
 * into its list with what the tree should give. Most cases go through run(), turn the paths into
 * short ones with relative(), and hand them to verifyGroups(), which checks one run of entries per
 * extension and leaves the order inside a folder to the disk. Other cases set up TGetFiles
 * themselves to reach its counter, cancel flag, listener or file identities. A failed check in a
 * helper returns from that helper alone, so callers ask QTest::currentTestFailed() before they go
 * on.
 */
#include "common/TestDir.h"
#include "discovery/SearchListener.h"
#include "discovery/UGetFiles.h"
#include "platform/DirectoryListing.h"
#include "platform/FileNames.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Groups = QList<QStringList>;

// The card tree most cases search: matches in the root, in a folder whose own
// name matches, in nested camera folders, and in folders that are never entered.
const QStringList CardFiles = {
    "a.JPG",
    "b.jpg",
    "c.txt",
    ".d.jpg",
    "z..jpg",
    "noext",
    "sub.jpg/e.JPG",
    "DCIM/100CANON/IMG_0001.JPG",
    "DCIM/100CANON/IMG_0002.CR2",
    "DCIM/100CANON/MVI_0003.MOV",
    "DCIM/101CANON/IMG_0004.jpg",
    ".hidden/x.jpg",
    ".trash.jpg/y.jpg",
};

// The matches of "*.jpg" in CardFiles, in either case. Folders count by their own names, so
// sub.jpg and .trash.jpg are here, but .trash.jpg/y.jpg and .hidden/x.jpg are not, as folders with
// a leading dot are listed without being entered. The order here has no meaning, since
// verifyGroups() sorts before comparing.
const QStringList JpgMatches = {
    "a.JPG",
    "b.jpg",
    ".d.jpg",
    "z..jpg",
    "sub.jpg",
    "sub.jpg/e.JPG",
    "DCIM/100CANON/IMG_0001.JPG",
    "DCIM/101CANON/IMG_0004.jpg",
    ".trash.jpg",
};

// One complete search with a list of its own. What is passed as initial is in the list before
// Execute() starts, which lets a case see whether old entries are dropped or kept.
QStringList run(const QString& source, const QString& extensions, const QStringList& initial = {})
{
    TStringList list(initial);
    TGetFiles search;
    search.FileList = &list;
    search.SourceDir = source;
    search.SetExtensions(extensions);
    search.Execute();
    return list.items();
}

// The search joins the root as given and the names below it with the
// platform's separator ('\\' on Windows). The cases name paths below the root
// with '/'; these two turn one form into the other.
QString built(const QString& root, const QString& relativePath)
{
    QString rest = relativePath;
    rest.replace(u'/', SysUtils::PathDelimiter);
    return root + SysUtils::PathDelimiter + rest;
}

// The inverse of built(), for comparing against the short names in the expected lists. With root
// "/t/card", "/t/card/DCIM/a.JPG" becomes "DCIM/a.JPG".
QStringList relative(const QString& root, const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths) {
        // A path outside the root goes through unchanged, so it fails the later comparison visibly
        // instead of being cut into something plausible.
        if (!p.startsWith(root + SysUtils::PathDelimiter)) {
            out.append(p);
            continue;
        }
        // The one extra character is a single delimiter. If the search had written two, the second
        // would stay at the front and the comparison would fail.
        QString rest = p.mid(root.size() + 1);
        // A '/' the search put below the root would hide here; it is left to show.
        if (SysUtils::PathDelimiter != u'/' && !rest.contains(u'/'))
            rest.replace(SysUtils::PathDelimiter, u'/');
        out.append(rest);
    }
    return out;
}

// "DCIM/100CANON/a.JPG" gives "DCIM/100CANON", and a name without a slash gives the empty string,
// which stands for the root in verifyPreOrder().
QString folderOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf('/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

// A depth-first walk in pre-order: every folder's subtree is one run of the
// list, and the folder's own entries open that run.
void verifyPreOrder(const QStringList& paths)
{
    // The root has no name of its own in relative paths, so it is put in by hand as the empty
    // string.
    QSet<QString> folders{QString()};
    for (const QString& p : paths) {
        // Climbs from each path to the root, so "DCIM/100CANON/a.JPG" adds both "DCIM/100CANON"
        // and "DCIM". A parent is checked even when it is not itself an entry of the list.
        for (QString f = folderOf(p); !f.isEmpty(); f = folderOf(f))
            folders.insert(f);
    }
    for (const QString& folder : std::as_const(folders)) {
        QList<qsizetype> inside;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // The added slash keeps a folder "a" from claiming "ab/x". It also leaves out the
            // folder's own entry, which belongs to its parent.
            if (folder.isEmpty() || paths[i].startsWith(folder + '/'))
                inside.append(i);
        }
        // Happens for the root of an empty list; the other folders were taken from a path that
        // lies inside them.
        if (inside.isEmpty())
            continue;
        // The indexes rise, so they form one unbroken run exactly when the span equals their
        // number. Indexes 2, 3, 5 span 4 places but are 3 entries, and fail.
        QVERIFY2(inside.last() - inside.first() + 1 == inside.size(),
                 qPrintable("subtree of '" + folder + "' is split: " + paths.join(", ")));
        // Turns true at the first entry from a subfolder and stays so; an entry of the folder
        // itself after that breaks the order, as b.jpg would in "a.JPG, sub.jpg/e.JPG, b.jpg".
        bool deeper = false;
        for (const qsizetype i : inside) {
            const bool own = folderOf(paths[i]) == folder;
            QVERIFY2(!(own && deeper), qPrintable("'" + paths[i] + "' comes after a subfolder's entries"));
            deeper = deeper || !own;
        }
    }
}

// The list falls into one run per extension, each a pre-order walk that holds
// exactly the expected paths.
void verifyGroups(const QStringList& actual, const Groups& expected)
{
    qsizetype total = 0;
    for (const QStringList& g : expected)
        total += g.size();
    // Checked before slicing, so that each mid() below gets its full length and surplus entries at
    // the end cannot go unseen.
    QCOMPARE(actual.size(), total);
    qsizetype offset = 0;
    for (const QStringList& group : expected) {
        // Hides the function run() inside this loop.
        const QStringList run = actual.mid(offset, group.size());
        // Copies are sorted because the order within a folder is the disk's; run itself stays as
        // found for the pre-order check. Sorting keeps duplicates, so a path listed twice in a
        // group still fails.
        QStringList sortedRun = run;
        QStringList sortedGroup = group;
        sortedRun.sort();
        sortedGroup.sort();
        QCOMPARE(sortedRun, sortedGroup);
        verifyPreOrder(run);
        // A failure inside verifyPreOrder() ends only that call, so it has to be asked for here to
        // stop the loop.
        if (QTest::currentTestFailed())
            return;
        offset += group.size();
    }
}

// A walk independent of the search: Qt's own listing (same order as the
// disk gives), with Qt's wildcard matching.
void referenceWalk(const QString& dir, const QRegularExpression& re, QStringList& out)
{
    // One snapshot serves both loops: first the matches of this folder, then its subfolders in the
    // same order, which gives the pre-order the search is held to. No visited folders are
    // remembered, so this suits trees without links back up.
    QDir d(dir);
    const QFileInfoList entries = d.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        if (re.match(e.fileName()).hasMatch())
            out.append(dir + SysUtils::PathDelimiter + e.fileName());
    }
    for (const QFileInfo& e : entries) {
        // A name with a leading dot may have been listed above, but its folder is not entered.
        if (e.isDir() && !e.fileName().startsWith('.'))
            referenceWalk(dir + SysUtils::PathDelimiter + e.fileName(), re, out);
    }
}

#ifndef Q_OS_WIN
// Takes the path as raw bytes, because QFile would pass a name through its own encoding. A short
// write counts as a failure.
bool writeRaw(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    // close() stands first so that the descriptor is released even when the write failed.
    return ::close(fd) == 0 && ok;
}

// The temporary folder removes by decoded names and gives up on names that are
// not UTF-8 and on links back up the tree; this removes by the bytes on disk,
// without following links.
void removeTree(const QString& root)
{
    ::nftw(
        QFile::encodeName(root).constData(),
        [](const char* path, const struct stat*, int, FTW*) {
            ::remove(path);
            // Zero tells nftw() to go on, so one entry that cannot be removed does not stop the
            // rest. FTW_DEPTH brings a folder's contents before the folder, which must be empty to
            // be removed.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Reads at most 256 bytes, enough for the one-word contents used here. A failure comes back as
// marker text, so it shows up in the compared contents.
QByteArray readRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<cannot open>";
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // The length is given because read() does not end the buffer with a zero.
    return n < 0 ? QByteArray("<cannot read>") : QByteArray(buffer, n);
}
#endif

} // namespace

// Qt Test runs the private slots as test cases and calls the slot with the same name plus _data
// first to fill its rows. makeCard() stands outside the slots section so that it is not run as a
// case.
class TestGetFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsExtensions_data();
    void splitsExtensions();
    void matchesNames_data();
    void matchesNames();
    void searchesTree_data();
    void searchesTree();
    void listIsLeftOrEmptied_data();
    void listIsLeftOrEmptied();
    void trailingDelimiterGivesSamePaths();
    void searchFolderAddsOneWalk();
    void oneWalkEqualsWalkPerExtension();
    void linksToFoldersAreEnteredOnce();
    void remembersWhichFileEachPathNamed();
    void listenerHearsEachMatch();
    void cancelEndsTheSearch();
    void unreadableFolderIsSkipped();
    void tooLongPathIsSkipped();
    void namesThatAreNotUtf8OpenTheSameFile();
    void countsFoundEntries();
    void listRefusingAnEntryIsNotHidden();

private:
    void makeCard(const TestDir& dir);
};

// Writes CardFiles below dir, each file holding its own relative path as content, plus one folder
// with nothing in it. The checks here return only to the caller, which must ask whether the test
// has failed before using the card.
void TestGetFiles::makeCard(const TestDir& dir)
{
    QVERIFY(dir.isValid());
    for (const QString& f : CardFiles)
        QVERIFY(dir.createFile(f, f.toUtf8()));
    QVERIFY(dir.createDir("empty"));
}

// The text is cut at commas, each piece is trimmed, and empty pieces are kept, so "JPG,MOV," gives
// three.
void TestGetFiles::splitsExtensions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("four") << "JPG, BMP, MOV, AVI" << QStringList{"JPG", "BMP", "MOV", "AVI"};
    QTest::addRow("comma at end") << "JPG,MOV," << QStringList{"JPG", "MOV", ""};
    QTest::addRow("blanks only") << "   " << QStringList{""};
    // Empty text gives no pieces at all, while blanks give one empty piece. listIsLeftOrEmptied()
    // shows the difference this makes to a search.
    QTest::addRow("empty") << "" << QStringList{};
    QTest::addRow("commas only") << ",," << QStringList{"", "", ""};
    QTest::addRow("control characters trimmed") << "\tjpg ,\nMOV\r" << QStringList{"jpg", "MOV"};
    QTest::addRow("inner blank and case kept") << "a b , Jpg" << QStringList{"a b", "Jpg"};
    QTest::addRow("duplicates kept") << "JPG,jpg,JPG" << QStringList{"JPG", "jpg", "JPG"};
    QTest::addRow("other separators are text") << "JPG;MOV" << QStringList{"JPG;MOV"};
}

void TestGetFiles::splitsExtensions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TGetFiles search;
    // A first list is set so that the second call must replace it; the "empty" row would otherwise
    // pass even if SetExtensions("") did nothing.
    search.SetExtensions("old, list");
    search.SetExtensions(text);
    QCOMPARE(search.Extensions(), expected);
}

// Patterns are text, but names are bytes as they stand on disk, which is why the rows spell out
// UTF-8 sequences and odd bytes.
void TestGetFiles::matchesNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    QTest::addRow("suffix") << "*.JPG" << QByteArray("IMG_0001.JPG") << true;
    QTest::addRow("suffix, other case") << "*.JPG" << QByteArray("img_0001.jpg") << true;
    QTest::addRow("suffix, mixed case") << "*.jpg" << QByteArray("a.JpG") << true;
    QTest::addRow("longer extension") << "*.JPG" << QByteArray("a.jpeg") << false;
    QTest::addRow("extension in the middle") << "*.JPG" << QByteArray("a.JPG.bak") << false;
    QTest::addRow("name is the extension") << "*.jpg" << QByteArray("jpg") << false;
    // The star may stand for nothing, so the dot and extension alone are enough. Without the dot,
    // as in the row above, they are not.
    QTest::addRow("dot name") << "*.jpg" << QByteArray(".jpg") << true;
    QTest::addRow("two dots") << "*..jpg" << QByteArray("a..jpg") << true;
    QTest::addRow("two dots, one given") << "*..jpg" << QByteArray("a.jpg") << false;
    QTest::addRow("star") << "*" << QByteArray("anything.at.all") << true;
    // "*.*" takes in names without a dot too, so it means the same as "*".
    QTest::addRow("star dot star, no dot") << "*.*" << QByteArray("README") << true;
    QTest::addRow("question marks") << "IMG_????.*" << QByteArray("img_0001.cr2") << true;
    // The four question marks take "001.", and the dot in the pattern then meets "C". In the next
    // row they take "0000" and the dot meets "1".
    QTest::addRow("question marks, too short") << "IMG_????.*" << QByteArray("IMG_001.CR2") << false;
    QTest::addRow("question marks, too long") << "IMG_????.JPG" << QByteArray("IMG_00001.JPG") << false;
    QTest::addRow("backtracking") << "a*b*c" << QByteArray("axxbyybzc") << true;
    QTest::addRow("backtracking, no end") << "a*b*c" << QByteArray("axxbyyb") << false;
    QTest::addRow("literal") << "DSC01.JPG" << QByteArray("dsc01.jpg") << true;
    QTest::addRow("umlaut, other case") << "*.jpg" << QByteArray("\xc3\x84rger.JPG") << true;
    // The pattern has the small letter and the name the capital one, so case folding must work
    // beyond ASCII.
    QTest::addRow("umlaut in pattern") << "*ä*" << QByteArray("x\xc3\x84y") << true;
    // The letter is two bytes in UTF-8, yet one question mark has to cover it: matching counts
    // characters, not bytes.
    QTest::addRow("question mark, one umlaut") << "?.jpg" << QByteArray("\xc3\xa4.jpg") << true;
    // A lone \xe9 is not valid UTF-8 and still counts as one character, so such a name can be
    // matched.
    QTest::addRow("question mark, one odd byte") << "?.jpg" << QByteArray("\xe9.jpg") << true;
    QTest::addRow("odd bytes, suffix") << "*.JPG" << QByteArray("\xe9\xff.jpg") << true;
    QTest::addRow("Kelvin sign folds to k") << "*.k" << QByteArray("a.\xe2\x84\xaa") << true;
}

void TestGetFiles::matchesNames()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    // The length is passed along with the bytes, so the view does not depend on a closing zero.
    const DirectoryListing::Pattern p(pattern);
    QCOMPARE(p.matches(std::string_view(name.constData(), size_t(name.size()))), matches);
}

void TestGetFiles::searchesTree_data()
{
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<Groups>("expected");

    // The star patterns list folders as entries as well, including the empty one and the dot
    // folders, but nothing from inside a dot folder.
    const QStringList everything = {
        "a.JPG",
        "b.jpg",
        "c.txt",
        ".d.jpg",
        "z..jpg",
        "noext",
        "sub.jpg",
        "sub.jpg/e.JPG",
        "DCIM",
        "DCIM/100CANON",
        "DCIM/100CANON/IMG_0001.JPG",
        "DCIM/100CANON/IMG_0002.CR2",
        "DCIM/100CANON/MVI_0003.MOV",
        "DCIM/101CANON",
        "DCIM/101CANON/IMG_0004.jpg",
        ".hidden",
        ".trash.jpg",
        "empty",
    };
    QTest::addRow("one extension") << "JPG" << Groups{JpgMatches};
    // The extensions are not merged: both match the same entries, and each brings its own full
    // run.
    QTest::addRow("same extension in two cases") << "jpg, JPG" << Groups{JpgMatches, JpgMatches};
    QTest::addRow("two extensions") << "JPG, CR2" << Groups{JpgMatches, {"DCIM/100CANON/IMG_0002.CR2"}};
    QTest::addRow("blanks around") << "  MOV\t" << Groups{{"DCIM/100CANON/MVI_0003.MOV"}};
    // The empty piece after the comma adds no run; it is not taken as a pattern for names ending
    // in a dot or for everything.
    QTest::addRow("comma at end") << "CR2," << Groups{{"DCIM/100CANON/IMG_0002.CR2"}};
    QTest::addRow("empty piece between")
        << "CR2,,MOV" << Groups{{"DCIM/100CANON/IMG_0002.CR2"}, {"DCIM/100CANON/MVI_0003.MOV"}};
    // A piece without a star gets "*." in front, so ".jpg" becomes "*..jpg" and fits only z..jpg.
    // By the same rule "IMG_0001.JPG" below becomes "*.IMG_0001.JPG" and finds nothing.
    QTest::addRow("leading dot") << ".jpg" << Groups{{"z..jpg"}};
    QTest::addRow("own pattern") << "*0001.JPG" << Groups{{"DCIM/100CANON/IMG_0001.JPG"}};
    QTest::addRow("name without star gets star dot") << "IMG_0001.JPG" << Groups{{}};
    QTest::addRow("question marks") << "*IMG_????.*"
                                    << Groups{{"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.CR2",
                                               "DCIM/101CANON/IMG_0004.jpg"}};
    QTest::addRow("star") << "*" << Groups{everything};
    QTest::addRow("star dot star") << "*.*" << Groups{everything};
    QTest::addRow("nothing matches") << "BMP" << Groups{{}};
    QTest::addRow("blanks only") << "   " << Groups{};
}

void TestGetFiles::searchesTree()
{
    QFETCH(QString, extensions);
    QFETCH(Groups, expected);
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    // The old entry must be gone afterwards; if it stayed, the total in verifyGroups() would be
    // one too high.
    const QStringList found = run(card.path(), extensions, {"left from before"});
    verifyGroups(relative(card.path(), found), expected);
}

// An empty source or empty extension text leaves the list as it was. With both given, the list is
// emptied even if the folder is missing or no piece is usable. sourceGiven says whether source is
// a name on the card or is passed to the search as it stands.
void TestGetFiles::listIsLeftOrEmptied_data()
{
    QTest::addColumn<bool>("sourceGiven");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<bool>("emptied");
    QTest::addRow("no extension text") << true << QString() << "" << false;
    QTest::addRow("no source") << false << QString() << "JPG" << false;
    QTest::addRow("blank extension text") << true << QString() << " " << true;
    QTest::addRow("only commas") << true << QString() << "," << true;
    QTest::addRow("missing source folder") << false << "/no/such/folder/anywhere"
                                           << "JPG" << true;
    QTest::addRow("source is a file") << true << "a.JPG"
                                      << "JPG" << true;
}

void TestGetFiles::listIsLeftOrEmptied()
{
    QFETCH(bool, sourceGiven);
    QFETCH(QString, source);
    QFETCH(QString, extensions);
    QFETCH(bool, emptied);
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    const QString dir = sourceGiven ? card.file(source) : source;
    // Unsorted and with a duplicate, so a list that should be left alone would also fail if it
    // were sorted or thinned out.
    const QStringList before = {"/old/b.jpg", "/old/a.jpg", "/old/b.jpg"};
    QCOMPARE(run(dir, extensions, before), emptied ? QStringList() : before);
}

void TestGetFiles::trailingDelimiterGivesSamePaths()
{
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    // The folder as the platform writes it: "C:\\...\\card" and "C:\\...\\card\\" on Windows.
    const QString root = QDir::toNativeSeparators(card.path());
    const QStringList without = run(root, "JPG, MOV");
    const QStringList with = run(root + QDir::separator(), "JPG, MOV");
    QCOMPARE(with, without);
    QVERIFY(with.contains(built(root, "DCIM/100CANON/MVI_0003.MOV")));
    for (const QString& p : with) {
        // Equal lists alone would not show a doubled delimiter present in both, so each path is
        // looked at as well. The two checks differ where the platform's delimiter is not '/'.
        QVERIFY2(!p.contains("//"), qPrintable(p));
        QVERIFY2(!p.contains(QString(2, SysUtils::PathDelimiter)), qPrintable(p));
    }
}

// Unlike Execute(), SearchFolder() adds to the list and does not empty it. The calls with an empty
// extension or an empty folder must add nothing.
void TestGetFiles::searchFolderAddsOneWalk()
{
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    TStringList list(QStringList{"kept"});
    TGetFiles search;
    search.FileList = &list;
    search.SearchFolder(card.path(), "CR2");
    search.SearchFolder(card.path(), "");
    search.SearchFolder("", "JPG");
    QCOMPARE(list.items(), (QStringList{"kept", built(card.path(), "DCIM/100CANON/IMG_0002.CR2")}));
}

// Compares three ways to the same list, order included: one SearchFolder() call per extension, a
// walk by Qt, and a single Execute() with all extensions.
void TestGetFiles::oneWalkEqualsWalkPerExtension()
{
    // Enough folders and names that the disk's listing order is no accident.
    TestDir card;
    QVERIFY(card.isValid());
    // "JPG" and "Jpg" match the same names, so those entries must appear in two separate runs.
    const QStringList extensions = {"JPG", "cr2", "MOV", "mp4", "Jpg"};
    const QStringList written = {"JPG", "jpg", "CR2", "cr2", "MOV", "mov", "MP4", "txt", "Jpg"};
    int n = 0;
    for (int d = 0; d < 12; ++d) {
        const QString folder = QStringLiteral("DCIM/%1ABCDE/").arg(100 + d);
        // n runs on across the folders, and 25 files are no multiple of the 9 spellings, so each
        // folder starts at another one: folder 0 with "JPG", folder 1 with "txt".
        for (int f = 0; f < 25; ++f, ++n)
            QVERIFY(card.createFile(folder + QStringLiteral("F%1.").arg(n, 4, 10, QChar('0')) +
                                    written[n % written.size()]));
        QVERIFY(card.createFile(folder + QStringLiteral("SUB%1/G%2.jpg").arg(d).arg(n)));
    }
    QVERIFY(card.createFile(".thumbs/T.JPG"));
    QVERIFY(card.createFile("MISC/x.MOV"));

    TStringList perExtension;
    TGetFiles single;
    single.FileList = &perExtension;
    for (const QString& e : extensions)
        single.SearchFolder(card.path(), e);

    QStringList reference;
    for (const QString& e : extensions) {
        // The converted expression is anchored at both ends, so a match means the whole name, as
        // in the search.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression("*." + e),
                                    QRegularExpression::CaseInsensitiveOption);
        referenceWalk(card.path(), re, reference);
    }

    const QStringList oneWalk = run(card.path(), extensions.join(','));
    // Guards against three lists that agree because they are nearly empty. This tree gives 393:
    // 113 for each JPG spelling, 67 each for CR2 and MOV, and 33 for MP4.
    QVERIFY(reference.size() > 200);
    QCOMPARE(oneWalk, perExtension.items());
    QCOMPARE(oneWalk, reference);
}

void TestGetFiles::linksToFoldersAreEnteredOnce()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (symbolic links; junctions are searched in test_windows_core)");
#else
    TestDir card;
    QVERIFY(card.isValid());
    QVERIFY(card.createFile("a/f.jpg"));
    QVERIFY(card.createDir("b"));
    QVERIFY(card.createLink(card.file("a"), "b/link")); // another way into a: entered
    QVERIFY(card.createLink(card.path(), "a/up"));      // back to the root: a cycle
    QVERIFY(card.createLink(".", "a/self.jpg"));        // to itself, and matching
    QVERIFY(card.createLink(card.file("missing"), "dangling.jpg"));
    // Declared after card, so it runs before the folder's own clean-up, and also when a check
    // below returns early.
    const auto cleanUp = qScopeGuard([&] { removeTree(card.path()); });

    const QStringList found = relative(card.path(), run(card.path(), "jpg"));
    // f.jpg is expected under both a and b/link, so entering a folder once per search would be too
    // strict. What must not happen is going back into a folder already on the way down, as a/up
    // and a/self.jpg would. The dangling link is listed by its name alone.
    verifyGroups(found, {{"a/f.jpg", "a/self.jpg", "b/link/f.jpg", "b/link/self.jpg", "dangling.jpg"}});
#endif
}

// Each path found comes with the file it named then: the entry itself, a
// link as the link, so that a transfer can tell what was put there since.
void TestGetFiles::remembersWhichFileEachPathNamed()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (symbolic links; the volume is checked in test_windows_core)");
#else
    TestDir card;
    QVERIFY(card.isValid());
    QVERIFY(card.createFile("DCIM/100/IMG_1.JPG"));
    QVERIFY(card.createFile("DCIM/101/IMG_2.JPG"));
    QVERIFY(card.createLink(card.file("DCIM/100/IMG_1.JPG"), "DCIM/IMG_3.JPG"));
    TStringList list;
    // The made-up entry must be gone after the search; the size check below would otherwise see
    // four.
    QHash<QString, FileIdentity> identities{{"stale", {1, 2}}};
    TGetFiles search;
    search.FileList = &list;
    search.Identities = &identities;
    search.SourceDir = card.path();
    search.SetExtensions("JPG");
    search.Execute();
    QCOMPARE(list.Count(), 3);
    QCOMPARE(identities.size(), 3);
    for (const QString& path : list.items()) {
        struct stat st;
        // lstat() describes the link itself. For IMG_3.JPG, stat() would give the identity of
        // IMG_1.JPG, which is not what the search should have kept.
        QVERIFY(::lstat(FileNames::encode(path).constData(), &st) == 0);
        QCOMPARE(identities.value(path), (FileIdentity{st.st_dev, st.st_ino}));
    }
#endif
}

// A quit while a card hangs: the search ends before its next folder, and
// what it found so far does not pass for the card's list.
void TestGetFiles::listenerHearsEachMatch()
{
    // Folder by folder, pattern by pattern: what the listener hears makes up
    // the very list the search hands on, with sizes and times where the
    // listing tells them.
    struct Heard final : SearchListener
    {
        QList<QPair<QByteArray, std::vector<SearchMatch>>> folders;
        void folderSearched(const QByteArray& folder, std::vector<SearchMatch> matches) override
        {
            folders.append({folder, std::move(matches)});
        }
    };
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    Heard heard;
    TStringList list;
    TGetFiles search;
    search.Listener = &heard;
    search.FileList = &list;
    search.SourceDir = card.path();
    search.SetExtensions(QStringLiteral("JPG, MOV"));
    search.Execute();

    QStringList rebuilt;
    // The listener hears folder by folder, while the list is grouped by extension. One pass per
    // pattern index, 0 for JPG and 1 for MOV, puts the matches into the list's order.
    for (qsizetype pattern = 0; pattern < 2; ++pattern) {
        for (const auto& [folder, matches] : std::as_const(heard.folders)) {
            // A folder without matches is not reported at all.
            QVERIFY(!matches.empty());
            for (const SearchMatch& match : matches) {
                if (match.pattern != pattern)
                    continue;
                // Folder and name are joined with nothing between them, so the reported folder has
                // to end in its delimiter.
                const QString path =
                    FileNames::decode(folder) + FileNames::decode(QByteArray::fromStdString(match.name));
                rebuilt.append(QDir::fromNativeSeparators(path));
                const QFileInfo info(path);
                if (info.isDir()) {
                    // Folders such as sub.jpg match by name but have no size, which is told as -1.
                    QCOMPARE(match.size, -1);
                    continue;
                }
#ifdef Q_OS_WIN
                QVERIFY2(match.size >= 0, qPrintable(path));
#endif
                // Outside Windows a file's size may be missing from the listing. Size and time are
                // compared only when a size is there.
                if (match.size >= 0) {
                    QCOMPARE(match.size, info.size());
                    QCOMPARE(match.modified, info.lastModified().toSecsSinceEpoch());
                }
            }
        }
    }
    QStringList listed;
    for (const QString& path : list.takeItems())
        listed.append(QDir::fromNativeSeparators(path));
    QCOMPARE(rebuilt, listed);
}

void TestGetFiles::cancelEndsTheSearch()
{
    TestDir card;
    QVERIFY(card.isValid());
    // arg() fills both places of %1, so each of the 300 folders holds one file with its own
    // number.
    for (int i = 0; i < 300; ++i)
        QVERIFY(card.createFile(QStringLiteral("DCIM/%1/IMG_%1.JPG").arg(i)));
    // The flag is up before the first folder: a quit that came while the
    // search was starting.
    std::atomic<bool> cancel{true};
    std::atomic<qsizetype> found{0};
    TStringList list(QStringList{"old entry"});
    QHash<QString, FileIdentity> identities;
    TGetFiles search;
    search.FileList = &list;
    search.Identities = &identities;
    search.SourceDir = card.path();
    search.SetExtensions("JPG");
    search.SetProgressCounter(&found);
    search.SetCancelFlag(&cancel);
    search.Execute();
    // The old entry is gone too: a cancelled search leaves an empty list, not the former one.
    QCOMPARE(list.Count(), 0);
    QVERIFY(identities.isEmpty());
    QCOMPARE(found.load(), 0);

    // Without a cancel the same search finds them all.
    cancel = false;
    // The same object is used again with no further setup, so a cancelled search must leave its
    // settings intact, and the flag must be read afresh through its pointer.
    search.Execute();
    QCOMPARE(list.Count(), 300);
}

void TestGetFiles::unreadableFolderIsSkipped()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (a folder without permissions)");
#else
    if (::geteuid() == 0)
        QSKIP("a folder without permissions is still readable for root; see tooLongPathIsSkipped");
    TestDir card;
    QVERIFY(card.isValid());
    QVERIFY(card.createFile("a/1.jpg"));
    QVERIFY(card.createFile("b/2.jpg"));
    QVERIFY(card.createFile("c/3.jpg"));
    QVERIFY(QFile::setPermissions(card.file("b"), {}));
    const QStringList found = relative(card.path(), run(card.path(), "jpg"));
    // Given back before the comparison, which may return early; without permissions the folder's
    // contents could not be removed.
    QFile::setPermissions(card.file("b"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    verifyGroups(found, {{"a/1.jpg", "c/3.jpg"}});
#endif
}

void TestGetFiles::tooLongPathIsSkipped()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (the kernel's limit on path length; Windows paths are read in their long form)");
#else
    // A folder whose path is longer than the system takes cannot be listed,
    // not even by root; its siblings are searched all the same.
    TestDir card;
    QVERIFY(card.isValid());
    QVERIFY(card.createFile("a/1.jpg"));
    QVERIFY(card.createFile("z/2.jpg"));
    // 25 levels of 200 characters and a slash make 5025 bytes, beyond the 4096 that Linux takes
    // for a path.
    const QByteArray part(200, 'd');
    const QByteArray deep = QFile::encodeName(card.file("deep"));
    QVERIFY(::mkdir(deep.constData(), 0755) == 0);
    // The tree is built through folder descriptors, each step naming one level only, because the
    // full path could not be used further down.
    int fd = ::open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    for (int level = 0; level < 25; ++level) {
        QVERIFY(::mkdirat(fd, part.constData(), 0755) == 0);
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        QVERIFY(next >= 0);
        fd = next;
        // near.jpg lies four levels down, where the path is still short enough to be listed.
        // far.jpg lies at the very bottom and must be missing from the result.
        const char* const name = level == 3 ? "near.jpg" : level == 24 ? "far.jpg" : nullptr;
        if (name) {
            const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(file >= 0);
            ::close(file);
        }
    }
    ::close(fd);

    const QStringList found = relative(card.path(), run(card.path(), "jpg"));
    const QString near = "deep/" + QStringList(4, QString::fromLatin1(part)).join('/') + "/near.jpg";
    verifyGroups(found, {{"a/1.jpg", "z/2.jpg", near}});

    // Shorten every level so that the temporary folder can remove the tree.
    fd = ::open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Renames from the top down, stepping into each renamed level. The innermost folder has no
    // further level, so renameat() fails there and ends the loop.
    while (fd >= 0 && ::renameat(fd, part.constData(), fd, "x") == 0) {
        const int next = ::openat(fd, "x", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    // The loop normally ends with the innermost folder still open.
    if (fd >= 0)
        ::close(fd);
#endif
}

void TestGetFiles::namesThatAreNotUtf8OpenTheSameFile()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (names of raw bytes that are not UTF-8; Windows names are UTF-16)");
#else
    TestDir card;
    QVERIFY(card.isValid());
    const QByteArray root = QFile::encodeName(card.path()) + '/';
    // \xc4 would begin a two-byte character in UTF-8, but an "r" follows, so the folder name is
    // not valid and has to survive both listing and entering.
    const QByteArray folder = root + "DCIM\xc4rger";
    const auto cleanUp = qScopeGuard([&] { removeTree(card.path()); });
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    QVERIFY(writeRaw(root + "IMG_\xe9\xff.JPG", "first"));
    // Differs from the name above in one odd byte. If both were decoded to the same substitute
    // characters, one file would be read twice and the other not at all.
    QVERIFY(writeRaw(root + "IMG_\xe9\xfe.JPG", "second"));
    QVERIFY(writeRaw(folder + "/\x8f\x30.jpg", "third"));
    QVERIFY(writeRaw(root + "\xc3\xa4rger.JPG", "fourth"));

    const QStringList found = run(card.path(), "JPG");
    QCOMPARE(found.size(), 4);
    QStringList contents;
    for (const QString& path : found) {
        QVERIFY2(!path.contains(QChar::ReplacementCharacter), qPrintable(path));
        // Reading through FileNames::encode() proves that the path leads back to the exact bytes
        // on disk.
        contents.append(QString::fromLatin1(readRaw(FileNames::encode(path))));
    }
    contents.sort();
    QCOMPARE(contents, (QStringList{"first", "fourth", "second", "third"}));
    // A name that is valid UTF-8 comes out as ordinary text, not in the form used for odd bytes.
    QVERIFY(found.contains(card.path() + "/\u00e4rger.JPG"));
#endif
}

void TestGetFiles::countsFoundEntries()
{
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    TStringList list;
    std::atomic<qsizetype> found{0};
    TGetFiles search;
    search.FileList = &list;
    search.SourceDir = card.path();
    search.SetExtensions("JPG, jpg, MOV");
    search.SetProgressCounter(&found);
    search.Execute();
    QCOMPARE(found.load(), list.Count());
    // Entries are counted, not distinct files: 9 matches for each of the two JPG spellings and one
    // MOV give 19.
    QCOMPARE(list.Count(), 2 * JpgMatches.size() + 1);
}

void TestGetFiles::listRefusingAnEntryIsNotHidden()
{
    // A list that cannot take more entries must not end up looking complete.
    class FullList final : public TStrings
    {
    public:
        void Add(const QString& text) override
        {
            // The third Add() throws. The card has 9 JPG matches, so the search is sure to get
            // that far.
            if (items.size() == 2)
                throw std::length_error("list full");
            items.append(text);
        }
        void Clear() override { items.clear(); }
        qsizetype Count() const override { return items.size(); }
        QString Get(qsizetype index) const override { return items.at(index); }
        QStringList items;
    };
    TestDir card;
    makeCard(card);
    if (QTest::currentTestFailed())
        return;
    FullList list;
    TGetFiles search;
    search.FileList = &list;
    search.SourceDir = card.path();
    search.SetExtensions("JPG");
    // The exception has to come out of Execute(); swallowed there, the two entries would pass for
    // the whole result.
    QVERIFY_THROWS_EXCEPTION(std::length_error, search.Execute());
    QCOMPARE(list.items.size(), 2);
}

// Runs without a GUI application, so no display is needed. The include below brings in the
// meta-object code that a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestGetFiles)
#include "test_get_files.moc"
