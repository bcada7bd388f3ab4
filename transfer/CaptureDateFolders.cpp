#include "transfer/CaptureDateFolders.h"

#include "platform/Clock.h"
#include "platform/DateTimeToString.h"
#include "platform/SysUtils.h"

#include <QFileInfo>

CaptureDateFolders::CaptureDateFolders(QStringList bases, QString pattern, TFormatSettings settings,
                                       std::shared_ptr<const CaptureDateReader> reader)
    : m_bases(std::move(bases)), m_pattern(std::move(pattern)), m_settings(std::move(settings)),
      m_reader(std::move(reader))
{}

QStringList CaptureDateFolders::folderFor(const QString& source) const
{
    QDateTime moment = m_reader->captureDate(source).value_or(QDateTime());
    if (!moment.isValid())
        moment = QFileInfo(source).lastModified();
    // A file that is not there fails in the transfer; it is given the folder
    // that a transfer without capture dates would use.
    if (!moment.isValid())
        moment = Clock::now();
    QString folderName = DateTimeToString(m_pattern, moment, m_settings);
    folderName.replace(u'\\', SysUtils::PathDelimiter);
    QStringList folders;
    for (const QString& base : m_bases)
        folders.append(SysUtils::includeTrailingPathDelimiter(base + folderName));
    return folders;
}
