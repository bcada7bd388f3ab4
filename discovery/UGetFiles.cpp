#include "discovery/UGetFiles.h"

#include "platform/TStrings.h"

TGetFiles::TGetFiles() = default;
TGetFiles::~TGetFiles() = default;

void TGetFiles::SetExtensions(const QString& text)
{
    FExtensions.clear();
    FExtensionText = text;
}

void TGetFiles::SearchFolder(const QString&, const QString&) {}

void TGetFiles::Execute()
{
    if (FExtensions.isEmpty() || !FileList || SourceDir.isEmpty())
        return;
    FileList->Clear();
}
