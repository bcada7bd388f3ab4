/*
 * Tests how a main window button turns a folder choice into field text, and how the folder chooser
 * itself behaves. The button tests install a hook that answers in place of the dialog and records
 * the root and title it was asked for; then they click and inspect the text, colour and change
 * signals of the fields. The dialog tests leave the hook unset, so a real modal QFileDialog opens.
 * That call blocks, so each of them queues a zero timer beforehand, which inspects and closes the
 * dialog from inside its event loop. Hook, dialog owner, HOME and application name are
 * process-wide, so tests that change them put them back.
 */
#include "app/AppSetup.h"
#include "app/TransferProgressDialog.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"
#include "platform/SysUtils.h"
#include "shell/UGetFolderDialog.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// The two "..." buttons and the folder chooser behind them.
class TestFolderChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void buttonWritesOnlyItsField_data();
    void buttonWritesOnlyItsField();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void sameFolderRaisesNoChange();
    void resultIsWrittenUntrimmed();
    void rootIsTheDesktopOrHome();
    void unknownRootOpensNothing();
    void dialogSettings();
    void dialogCancel();
    void chosenFolderWithUndecodableName();
    void ownedByMainWindowWhenNoneIsActive();
    void titlesStandAsGiven();
};

namespace {

// One chooser call as the hook received it: the requested root and the dialog title.
struct Call
{
    int root;
    QString title;
};

// Answers every chooser call with `answer` and records the calls.
QList<Call>* answerWith(const QString& answer)
{
    // Static, so the returned pointer stays valid after the function ends. All callers share this
    // one list, and each new answerWith() empties it, so counts start again at zero.
    static QList<Call> calls;
    calls.clear();
    // The answer is captured by value because the hook outlives this call. It stays installed
    // until another answerWith() replaces it or cleanup() removes it.
    setFolderDialogHook([answer](int root, const QString& title) {
        calls.append({root, title});
        return answer;
    });
    return &calls;
}

// Counts the dialogs shown while it lives and rejects each one.
struct DialogWatcher : QObject
{
    // A filter on the application object sees the events of all widgets, so a dialog is noticed
    // without the test holding a pointer to it.
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                ++opened;
                // Queued, so that the rejection runs from the event loop after the show has
                // finished. Rejecting inside the show event would come before a modal exec() has
                // entered its loop, and that loop would then have nothing left to end it.
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        // The event is only observed; returning true would swallow it and keep it from its
        // receiver.
        return false;
    }
    int opened = 0;
};

const QString SourceTitle = QStringLiteral("Quell-Verzeichnis auswählen");
const QString TargetTitle = QStringLiteral("Ziel-Verzeichnis auswählen");

} // namespace

// QtTest runs this after each test function and each data row, also after a failure. Without it a
// leftover hook would answer for the dialog tests, and no real dialog would open.
void TestFolderChooser::cleanup()
{
    setFolderDialogHook({});
}

void TestFolderChooser::buttonWritesOnlyItsField_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("untouched");
    QTest::addRow("source") << "btnQuelleVerzeichnisWaehlen" << SourceTitle << "edtQuelle"
                            << "edtZiel";
    QTest::addRow("target") << "btnZielVerzeichnisWaehlen" << TargetTitle << "edtZiel"
                            << "edtQuelle";
}

void TestFolderChooser::buttonWritesOnlyItsField()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, written);
    QFETCH(QString, untouched);
    TestDir dir;
    QVERIFY(dir.createDir(QStringLiteral("Bilder")));
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    auto* field = window.findChild<QLineEdit*>(written);
    auto* other = window.findChild<QLineEdit*>(untouched);
    // Set before the spy is created, so that the spy counts only changes caused by the click.
    other->setText(QStringLiteral("/gibt/es/nicht"));
    QSignalSpy otherChanges(other, &QLineEdit::textChanged);

    // The click is handled before mouseClick() returns, so the hook must be in place first, and
    // the recorded calls can be read right afterwards.
    const QList<Call>* calls = answerWith(dir.file(QStringLiteral("Bilder")));
    QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);

    QCOMPARE(calls->size(), 1);
    QCOMPARE(calls->first().root, CSIDL_DESKTOP);
    QCOMPARE(calls->first().title, title);
    QCOMPARE(field->text(), dir.file(QStringLiteral("Bilder")));
    QCOMPARE(WindowHarness::textColour(field), Navy);
    QCOMPARE(other->text(), QStringLiteral("/gibt/es/nicht"));
    QCOMPARE(otherChanges.count(), 0);
    QVERIFY(h.errors.isEmpty());
}

// An answer made up only of white space, including tabs and line breaks, counts as a cancel just
// like the null string.
void TestFolderChooser::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addRow("cancelled") << QString();
    QTest::addRow("blanks") << QStringLiteral("   ");
    QTest::addRow("control characters") << QStringLiteral("\t\n \r");
}

void TestFolderChooser::cancelChangesNothing()
{
    QFETCH(QString, answer);
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    for (const char* name : {"edtQuelle", "edtZiel"}) {
        // A missing folder is shown red; the cancelled chooser must leave it so.
        QLineEdit* field = h.edit(name);
        field->setText(QStringLiteral("/gibt/es/nicht"));
        QCOMPARE(WindowHarness::textColour(field), Red);
        // Read after the missing path is entered, so it holds the hint for that state. The
        // comparison after the click shows that a cancel leaves the hint alone too.
        const QString hint = h.widget("imgAmpelGELB")->toolTip();
        QSignalSpy changes(field, &QLineEdit::textChanged);

        answerWith(answer);
        const char* button = field->objectName() == QLatin1String("edtQuelle") ? "btnQuelleVerzeichnisWaehlen"
                                                                               : "btnZielVerzeichnisWaehlen";
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);

        QCOMPARE(field->text(), QStringLiteral("/gibt/es/nicht"));
        QCOMPARE(WindowHarness::textColour(field), Red);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), hint);
    }
}

void TestFolderChooser::sameFolderRaisesNoChange()
{
    TestDir dir;
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    QLineEdit* field = h.edit("edtZiel");
    field->setText(dir.path());
    // The field already holds the path here. QLineEdit emits textChanged only when the text
    // differs, so writing the same folder again must leave the count at 0.
    QSignalSpy changes(field, &QLineEdit::textChanged);

    answerWith(dir.path());
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnZielVerzeichnisWaehlen")),
                      Qt::LeftButton);

    QCOMPARE(field->text(), dir.path());
    QCOMPARE(changes.count(), 0);
}

void TestFolderChooser::resultIsWrittenUntrimmed()
{
    // Only the test for blankness trims; the field gets the path as chosen.
    TestDir dir;
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    const QString answer = dir.path() + QStringLiteral(" ");
    answerWith(answer);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnQuelleVerzeichnisWaehlen")),
                      Qt::LeftButton);
    QCOMPARE(h.edit("edtQuelle")->text(), answer);
    // Red shows that the existence check sees the trailing blank as well: trimmed, the path would
    // name the existing test folder and the field would be navy.
    QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), Red);
}

void TestFolderChooser::rootIsTheDesktopOrHome()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (the desktop found under HOME; Windows asks the shell for it)");
#endif
    TestDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Asked twice under the same HOME, before and after Desktop is created. The second answer can
    // differ only if the folder is looked up anew on each call.
    const QString withoutDesktop = folderDialogRoot(CSIDL_DESKTOP);
    QVERIFY(home.createDir(QStringLiteral("Desktop")));
    const QString withDesktop = folderDialogRoot(CSIDL_DESKTOP);
    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave HOME pointing at a deleted folder.
    qputenv("HOME", oldHome);

    QCOMPARE(withoutDesktop, home.path());
    QCOMPARE(withDesktop, home.file(QStringLiteral("Desktop")));
}

void TestFolderChooser::unknownRootOpensNothing()
{
    // A dialog that opened anyway is noted and closed again at once.
    DialogWatcher watcher;
    // 17 serves as a root the chooser does not know. It must give the same empty result as a
    // cancel, without a dialog appearing.
    QCOMPARE(GetFolderDialog(17, SourceTitle), QString());
    QCOMPARE(watcher.opened, 0);
}

void TestFolderChooser::dialogSettings()
{
    TestDir home;
    QVERIFY(home.createDir(QStringLiteral("Desktop/Urlaub")));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
#ifdef Q_OS_WIN
    // Windows asks the shell for the desktop, whatever HOME says.
    const QString desktop = folderDialogRoot(CSIDL_DESKTOP);
    QVERIFY(QDir(desktop).exists());
#else
    const QString desktop = home.file(QStringLiteral("Desktop"));
#endif

    QString title, directory;
    bool foldersOnly = false;
    // The marker tells a timer that found no dialog from a dialog with an empty selection; in the
    // first case it survives and the comparison below fails.
    QStringList preselected{QStringLiteral("<not seen>")};
    // Queued before the blocking call and run by the dialog's own event loop. Capturing by
    // reference is fine because GetFolderDialog() returns before these locals go out of scope.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        foldersOnly =
            dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
        preselected = dialog->selectedFiles();
        dialog->selectFile(home.file(QStringLiteral("Desktop/Urlaub")));
        // QFileDialog::accept() is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = GetFolderDialog(CSIDL_DESKTOP, TargetTitle);
    qputenv("HOME", oldHome);

    QCOMPARE(title, TargetTitle);
    QCOMPARE(directory, desktop);
    QVERIFY(foldersOnly);
    // With nothing preselected the dialog would hand back the folder it shows.
    QCOMPARE(preselected, QStringList{desktop});
    // In the platform's form, as the field shows it: "C:\\...\\Urlaub" on Windows.
    QCOMPARE(chosen, QDir::toNativeSeparators(home.file(QStringLiteral("Desktop/Urlaub"))));
}

void TestFolderChooser::dialogCancel()
{
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QCOMPARE(GetFolderDialog(CSIDL_DESKTOP, SourceTitle), QString());
}

void TestFolderChooser::chosenFolderWithUndecodableName()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (a name of raw bytes that are not UTF-8; Windows names are UTF-16)");
#else
    // Old cameras write names in Latin-1; Qt shows such bytes as U+FFFD.
    TestDir dir;
    // Built as bytes, since a QString could not carry the lone 0xE4. The hex escape ends at the
    // "r", which is no hex digit. The odd byte sits in the parent's name, so the repair has to
    // work on a folder in the middle of the path, not just on the last one.
    const QByteArray parent = QFile::encodeName(dir.path()) + "/Urlaub_M\xE4rz";
    const QByteArray raw = parent + "/Tag 1";
    QCOMPARE(::mkdir(parent.constData(), 0700), 0);
    QCOMPARE(::mkdir(raw.constData(), 0700), 0);
    // QTemporaryDir cannot remove names it cannot decode.
    const auto removeRaw = qScopeGuard([&] {
        ::rmdir(raw.constData());
        ::rmdir(parent.constData());
    });
    const QString lossless = FileNames::decode(raw);
    QVERIFY(SysUtils::directoryExists(lossless));

    const QString asQtShowsIt = QString::fromUtf8(raw);
    QVERIFY(asQtShowsIt.contains(QChar(0xFFFD)));
    QVERIFY(!SysUtils::directoryExists(asQtShowsIt));
    QCOMPARE(resolveChosenFolder(asQtShowsIt), lossless);
    QCOMPARE(FileNames::encode(resolveChosenFolder(asQtShowsIt)), raw);

    // Names that need no repair, or that match nothing, come back as they are.
    QCOMPARE(resolveChosenFolder(dir.path()), dir.path());
    const QString missing = dir.path() + QStringLiteral("/fehlt\uFFFD");
    QCOMPARE(resolveChosenFolder(missing), missing);
#endif
}

void TestFolderChooser::ownedByMainWindowWhenNoneIsActive()
{
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    AppSetup::attach(window);
    // Declared after the harness, so it runs before the harness is destroyed, and neither global
    // is left pointing at the window or what belongs to it.
    const auto detach = qScopeGuard([] {
        FileOperation::setCurrent(nullptr);
        setFolderDialogOwner(nullptr);
    });
    // Precondition of the test: with an active window the chooser could take its parent from
    // there, and the owner set by attach() would go untested.
    QCOMPARE(QApplication::activeWindow(), nullptr);

    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QString title;
    // Parent and modality are copied while the dialog is open; afterwards there is no dialog left
    // to ask.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        parent = dialog->parentWidget();
        modality = dialog->windowModality();
        title = dialog->windowTitle();
        dialog->reject();
    });
    window.btnZielVerzeichnisWaehlenClick();

    QCOMPARE(parent, &window);
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(title, TargetTitle);
}

void TestFolderChooser::titlesStandAsGiven()
{
    // Qt's platform windows append a set display name to every title
    // ("Quell-Verzeichnis auswählen — Ordavo"); the program sets none. An
    // unset display name follows the application name.
    AppSetup::initialise();
    AppSetup::initialiseWindowing();
    // A display name that had been set would not follow this change, so reading back "Anders"
    // proves that none is set. The name is read first and compared only after initialise() has run
    // again, so a failed check cannot skip that call.
    QCoreApplication::setApplicationName(QStringLiteral("Anders"));
    const QString displayName = QGuiApplication::applicationDisplayName();
    AppSetup::initialise();
    QCOMPARE(displayName, QStringLiteral("Anders"));

    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    window.show();
    // The native window, and with it windowHandle(), exists only once the widget has been shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString chooserTitle;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The handle's title is the text given to the platform window. A dialog without a
            // native window of its own has no handle, so the widget's title is used instead.
            chooserTitle = dialog->windowHandle() ? dialog->windowHandle()->title() : dialog->windowTitle();
            dialog->reject();
        }
    });
    window.btnQuelleVerzeichnisWaehlenClick();
    QCOMPARE(chooserTitle, SourceTitle);
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("Ordavo"));

    TransferProgressDialog progress(QStringLiteral("Ordavo - Fortschritt"));
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    QCOMPARE(progress.windowHandle()->title(), QStringLiteral("Ordavo - Fortschritt"));
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestFolderChooser)
#include "test_folder_chooser.moc"
