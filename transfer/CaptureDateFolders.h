#pragma once

#include "metadata/CaptureDateReader.h"
#include "platform/FormatSettings.h"

#include <QString>
#include <QStringList>
#include <memory>

// Names each file's folder from the moment it was taken: the folder-name
// pattern applied to its capture date, or where it has none, to its
// modification time; so one transfer may fill one folder per day of shooting.
class CaptureDateFolders
{
public:
    // bases: the target folders, each with its trailing separator.
    CaptureDateFolders(QStringList bases, QString pattern, TFormatSettings settings,
                       std::shared_ptr<const CaptureDateReader> reader);

    // The file's folder under each target, with its trailing separator. A
    // backslash in the folder name makes nested folders, as it does for the
    // folder named from now.
    QStringList folderFor(const QString& source) const;

private:
    QStringList m_bases;
    QString m_pattern;
    TFormatSettings m_settings;
    std::shared_ptr<const CaptureDateReader> m_reader;
};
