#include "shell/UGetFolderDialog.h"

#include "platform/FileNames.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <dirent.h>
#include <memory>

namespace {

std::function<QString(int, const QString&)>& hook()
{
    static std::function<QString(int, const QString&)> h;
    return h;
}

QPointer<QWidget>& owner()
{
    static QPointer<QWidget> w;
    return w;
}

constexpr char16_t ReplacementCharacter = u'\uFFFD';

// The entry of folder whose name reads as segment once decoded the way Qt
// decodes names, in its lossless form; empty when there is none.
QString findEntry(const QString& folder, const QString& segment)
{
    const QByteArray native = FileNames::encode(folder.isEmpty() ? QStringLiteral("/") : folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.constData()), &::closedir);
    if (!dir)
        return {};
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (QString::fromUtf8(name) != segment)
            continue;
        const QString candidate = folder + QLatin1Char('/') + FileNames::decode(name);
        if (SysUtils::directoryExists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

QString folderDialogRoot(int rootFolder)
{
    if (rootFolder != CSIDL_DESKTOP)
        return {};
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return desktop;
    return QDir::homePath();
}

QString resolveChosenFolder(const QString& chosen)
{
    if (!chosen.contains(ReplacementCharacter) || SysUtils::directoryExists(chosen) ||
        !chosen.startsWith(u'/'))
        return chosen;
    QString resolved;
    for (const QString& segment : chosen.split(u'/', Qt::SkipEmptyParts)) {
        resolved = findEntry(resolved, segment);
        if (resolved.isEmpty())
            return chosen;
    }
    return resolved;
}

QString GetFolderDialog(int rootFolder, const QString& title)
{
    if (const auto& h = hook())
        return h(rootFolder, title);

    const QString root = folderDialogRoot(rootFolder);
    if (root.isEmpty())
        return {};

    // Owned by the active window, or by the main window when none is active
    // (the pointer rests elsewhere), so the main window takes no input until
    // it closes and the chooser stays in front of it.
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        parent = owner();
    QFileDialog dialog(parent, title, root);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    // Qt writes "C:/Fotos" on Windows too; the field shows the platform's
    // form, and the paths built on it use the same separator.
    return QDir::toNativeSeparators(resolveChosenFolder(chosen.first()));
}

void setFolderDialogOwner(QWidget* window)
{
    owner() = window;
}

void setFolderDialogHook(std::function<QString(int, const QString&)> newHook)
{
    hook() = std::move(newHook);
}
