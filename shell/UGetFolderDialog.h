#pragma once

#include <QString>
#include <functional>

class QWidget;

// The special folder at the top of the chooser: the user's desktop.
inline constexpr int CSIDL_DESKTOP = 0;

// Lets the user pick a folder in a modal folder chooser that starts at
// rootFolder (the desktop, or the home folder where there is no desktop
// folder), shows title and preselects nothing. Returns the folder's path in
// the platform's form ('\\' between folders on Windows), or empty text when the
// user cancels or rootFolder is not known.
QString GetFolderDialog(int rootFolder, const QString& title);

// Where the chooser for rootFolder starts; empty for an unknown root.
QString folderDialogRoot(int rootFolder);

// Qt hands back chosen paths decoded as UTF-8, with U+FFFD for bytes that are
// not; this finds the folder on disk that such a path stands for, so that
// FileNames::encode gives its real bytes. Other paths come back unchanged.
QString resolveChosenFolder(const QString& chosen);

// The window the chooser belongs to when no window is active at the call
// (the main window); the chooser is modal to it.
void setFolderDialogOwner(QWidget* owner);

// Tests answer in place of the dialog; an empty function restores it.
void setFolderDialogHook(std::function<QString(int rootFolder, const QString& title)> hook);
