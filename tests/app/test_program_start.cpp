// The program as it starts: its command line answers in German, and every
// window it may show draws in the window's family.
#include "app/AppSetup.h"
#include "app/Fonts.h"
#include "app/TransferProgressDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

// The program next to the build's tests, or the one ORDAVO_PROGRAM names
// (the installer's test points it at the installed program).
QString programFile()
{
    // The variable wins over the built-in path and is taken as it is, even when it is empty.
    if (qEnvironmentVariableIsSet("ORDAVO_PROGRAM"))
        return qEnvironmentVariable("ORDAVO_PROGRAM");
    // The path is counted from the folder of the test program, not from the current directory, so
    // the test can be started from anywhere.
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORDAVO_PROGRAM_FROM_TEST))
        .absoluteFilePath();
}

struct Answer
{
    // Stays -1 when the program did not start or finish, which matches neither of the exit codes
    // the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

Answer run(const QStringList& arguments)
{
    QProcess program;
    // As a user starts it: no test settings, whatever locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE can outrank LANG when translations are chosen. With it gone and a LANG that names
    // no language, the German has to come from the program itself.
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    program.setProcessEnvironment(environment);
    // start() does not wait. The wait after it fails both for a program that cannot be started and
    // for one still running after a minute, and run() then returns the empty Answer.
    program.start(programFile(), arguments);
    if (!program.waitForFinished(60000))
        return {};
    // Qt writes the command line's answers in the locale's encoding (on
    // Windows the ANSI code page), as this test reads them.
    return {program.exitCode(),
            QString::fromLocal8Bit(program.readAllStandardOutput()).replace(u'\r', QString()),
            QString::fromLocal8Bit(program.readAllStandardError()).replace(u'\r', QString())};
}

// How many dark pixels a picture of dark text on a light ground has: the
// heavier the face, the more.
int ink(const QImage& image)
{
    // Counts pixels darker than the middle of the grey range, so the pale edges of smoothed
    // letters do not count. Only pictures with the same text, size and colours can be compared
    // this way.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
        }
    }
    return count;
}

QFont captionFont()
{
    QFont font(Fonts::windowFamily());
    // A size in pixels keeps the letters equally large on every screen resolution.
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helpIsGerman_data();
    void helpIsGerman();
    void versionNamesLicence();
    void unknownOptionIsRefusedInGerman();
    void windowsShareTheWindowFamily();
    void groupCaptionsAreBold_data();
    void groupCaptionsAreBold();
};

void TestProgramStart::initTestCase()
{
    // A failure here skips all the tests, and the message names the path that was tried.
    QVERIFY2(QFileInfo::exists(programFile()), qPrintable(programFile()));
}

void TestProgramStart::helpIsGerman_data()
{
    QTest::addColumn<QString>("option");
    QTest::addRow("--help") << "--help";
    QTest::addRow("-h") << "-h";
    QTest::addRow("-?") << "-?";
}

void TestProgramStart::helpIsGerman()
{
    QFETCH(QString, option);
    // The program runs as a process of its own, so this covers the whole way from the command line
    // to the exit code.
    const Answer answer = run({option});
    QCOMPARE(answer.exitCode, 0);
    QVERIFY2(answer.out.startsWith(QStringLiteral("Aufruf: ")), qPrintable(answer.out));
    for (const QString& line :
         {QStringLiteral("Fotos und Videos von Kamera, Karte oder USB-Stick übernehmen"),
          QStringLiteral("Optionen:"), QStringLiteral("Zeigt diese Hilfe an."),
          QStringLiteral("Zeigt die Version und die Lizenz an.")})
        QVERIFY2(answer.out.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + answer.out));
    // These words come from Qt's own help text; one of them in the answer means that a part was
    // left untranslated.
    for (const QString& english : {QStringLiteral("Usage"), QStringLiteral("Displays"),
                                   QStringLiteral("Options:"), QStringLiteral("help-all")})
        QVERIFY2(!answer.out.contains(english), qPrintable(answer.out));
}

void TestProgramStart::versionNamesLicence()
{
    const Answer answer = run({QStringLiteral("--version")});
    QCOMPARE(answer.exitCode, 0);
    const QStringList lines = answer.out.trimmed().split(u'\n');
    // value() gives an empty string for a line that is not there, so a short answer fails the
    // comparison instead of reading past the list.
    QCOMPARE(lines.value(0), QStringLiteral("Ordavo " ORDAVO_VERSION));
    QCOMPARE(lines.value(1),
             QStringLiteral("Lizenz: GPL-3.0-or-later (GNU General Public License, Version 3 oder später)"));
    // The short option must give the very same text, down to the line ends.
    QCOMPARE(run({QStringLiteral("-v")}).out, answer.out);
}

void TestProgramStart::unknownOptionIsRefusedInGerman()
{
    const Answer answer = run({QStringLiteral("-x")});
    // The refusal shows in the exit code and on the error output, so a script can notice it.
    QCOMPARE(answer.exitCode, 1);
    QVERIFY2(answer.err.contains(QStringLiteral("Unbekannte Option 'x'.")), qPrintable(answer.err));
}

void TestProgramStart::windowsShareTheWindowFamily()
{
    // Called in this order before any window is made, so that everything checked below is built
    // with the fonts already set.
    AppSetup::initialise();
    AppSetup::initialiseWindowing();
    const QString family = Fonts::windowFamily();

    QCOMPARE(QToolTip::font().family(), family);
    TransferProgressDialog progress(QStringLiteral("Ordavo - Fortschritt"));
    QCOMPARE(progress.findChild<QLabel*>(QStringLiteral("lblDatei"))->font().family(), family);

    QString messageFamily;
    // warning() blocks in an event loop of its own. The timer is set before it and fires inside
    // that loop, where the box is the active modal window.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The name Qt gives the label with the message text. If it is not found, messageFamily
            // stays empty and the comparison below fails.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                messageFamily = label->font().family();
            // Closes the box; without it warning() would wait for a user.
            box->accept();
        }
    });
    QMessageBox::warning(nullptr, QStringLiteral("Ordavo"), QStringLiteral("Datei nicht gefunden"));
    QCOMPARE(messageFamily, family);
}

void TestProgramStart::groupCaptionsAreBold_data()
{
    QTest::addColumn<QString>("style");
    // The styles depend on the platform and the installed plugins, so the number of rows differs
    // from machine to machine.
    for (const QString& style : QStyleFactory::keys())
        QTest::addRow("%s", qPrintable(style)) << style;
}

void TestProgramStart::groupCaptionsAreBold()
{
    // The window's group captions are bold in every style, also in those that
    // draw a group box title their own way (Windows, Windows Vista).
    QFETCH(QString, style);
    // The style comes first, so that initialiseWindowing() works with the one this row is about.
    QApplication::setStyle(style);
    AppSetup::initialiseWindowing();
    const QString caption = QStringLiteral("vorhandene Dateien:");

    QGroupBox box(caption);
    box.setFont(captionFont());
    // The two colours are those of buttons and of the window; Qt derives the text colour from them
    // and takes a dark one for the white ground, as ink() needs it.
    box.setPalette(QPalette(Qt::black, Qt::white));
    box.resize(300, 60);
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    // initFrom() copies only the general state of a widget. The style also needs the text and the
    // parts to work out where the title lies.
    option.text = caption;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect titleRect =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // Only the title's rectangle is taken, so the rest of the frame adds no dark pixels.
    const QImage title = box.grab(titleRect).toImage();

    // The same text in the same bold font, drawn plainly, and in the regular face.
    QLabel bold(caption);
    bold.setFont(captionFont());
    bold.setPalette(box.palette());
    // The labels are never shown or laid out, so they get the size of their text by hand.
    bold.resize(bold.sizeHint());
    QFont regularFont = captionFont();
    regularFont.setBold(false);
    QLabel regular(caption);
    regular.setFont(regularFont);
    regular.setPalette(box.palette());
    regular.resize(regular.sizeHint());
    const int titleInk = ink(title), boldInk = ink(bold.grab().toImage()),
              regularInk = ink(regular.grab().toImage());
    qInfo("%s: style %s, title %d, bold %d, regular %d, font bold %d/%d %s", qPrintable(style),
          qPrintable(QApplication::style()->name()), titleInk, boldInk, regularInk, box.font().bold(),
          QFontInfo(box.font()).bold(), qPrintable(QFontInfo(box.font()).family()));
    // Where bold and regular come out equally dark, the comparison below would say nothing about
    // the caption, so that case fails with a message of its own.
    QVERIFY2(boldInk > regularInk, "the bold face is no heavier here");
    // The caption has to lie nearer to the bold text than to the regular one: with 400 dark pixels
    // for bold and 300 for regular it needs more than 350. An exact match is not asked for, as
    // styles place and smooth the text differently.
    QVERIFY2(titleInk > (boldInk + regularInk) / 2,
             qPrintable(QStringLiteral("the caption has %1 dark pixels, bold text %2, regular text %3")
                            .arg(titleInk)
                            .arg(boldInk)
                            .arg(regularInk)));
}

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
