#include "shell/UGetFolderDialog.h"

#include <QFileDialog>

namespace {
std::function<QString(int, const QString&)>& hook()
{
    static std::function<QString(int, const QString&)> h;
    return h;
}
} // namespace

QString GetFolderDialog(int rootFolder, const QString& title)
{
    if (const auto& h = hook())
        return h(rootFolder, title);
    return QFileDialog::getExistingDirectory(nullptr, title);
}

void setFolderDialogHook(std::function<QString(int, const QString&)> newHook)
{
    hook() = std::move(newHook);
}
