#pragma once

#include <QString>

#include <functional>

class QWidget;

inline constexpr int CSIDL_DESKTOP = 0;

// Lets the user pick a folder in a modal folder chooser; the folder's path,
// or empty text when the user cancels.
QString GetFolderDialog(int rootFolder, const QString& title);

// Tests answer in place of the dialog; an empty function restores it.
void setFolderDialogHook(std::function<QString(int rootFolder, const QString& title)> hook);
