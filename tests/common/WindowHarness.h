#pragma once

#include "app/ErrorReport.h"
#include "app/UfrmOrdavo_Main.h"
#include "platform/FormatSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#ifdef Q_OS_WIN
#include <QScopeGuard>
#include <windows.h>
#endif

// The real main window with its settings in a private place, the error
// report captured instead of a message box, and drive detection pointed at a
// machine without any removable drive unless a test says otherwise.
//
// Linux: the settings file in a folder of its own under XDG_CONFIG_HOME.
// Windows: the registry key HKEY_CURRENT_USER\SOFTWARE\Tamsel\<Title>, with a
// title of the tests' own so that a user's real settings are never touched;
// the key is removed before and after. Settings written by the tests in the
// INI form are stored there as REG_SZ values (@ByteArray(...) as REG_BINARY).
class WindowHarness
{
public:
    WindowHarness()
    {
        ErrorReport::setHook([this](const QString& text) { errors.append(text); });
        drivePaths.mountInfoPath = m_config.path() + QStringLiteral("/no-mountinfo");
        drivePaths.sysfsRoot = m_config.path() + QStringLiteral("/no-sys");
#ifdef Q_OS_WIN
        QCoreApplication::setApplicationName(Title);
        removeKey();
#else
        QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
        // The settings file lives under XDG_CONFIG_HOME; each harness has its own.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
#endif
    }
    ~WindowHarness()
    {
        ErrorReport::setHook({});
#ifdef Q_OS_WIN
        window.reset();
        removeKey();
        QCoreApplication::setApplicationName(Title);
#else
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
#endif
    }

#ifdef Q_OS_WIN
    QString configFile() const
    {
        return QStringLiteral("HKEY_CURRENT_USER\\") + KeyPath;
    }

    // Whether anything of the settings was written.
    bool configExists() const
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(KeyPath), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    // Stores the values of an INI text as the program finds them before a start.
    void writeConfig(const QByteArray& content) const
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/settings.ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qWarning("settings not written");
        file.close();
        QSettings ini(path, QSettings::IniFormat);
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, wide(KeyPath), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            qWarning("settings key not created");
            return;
        }
        const auto closeKey = qScopeGuard([&] { ::RegCloseKey(key); });
        for (const QString& name : ini.childKeys()) {
            const QVariant value = ini.value(name);
            LSTATUS status = ERROR_SUCCESS;
            if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                status =
                    ::RegSetValueExW(key, wide(name), 0, REG_BINARY,
                                     reinterpret_cast<const BYTE*>(bytes.constData()), DWORD(bytes.size()));
            } else {
                // An unquoted comma makes QSettings read a list; stored as written.
                const QString text = value.typeId() == QMetaType::QStringList
                                         ? value.toStringList().join(QStringLiteral(", "))
                                         : value.toString();
                status =
                    ::RegSetValueExW(key, wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.utf16()),
                                     DWORD((text.size() + 1) * sizeof(wchar_t)));
            }
            if (status != ERROR_SUCCESS)
                qWarning("settings value not written");
        }
    }

    // The stored settings in the INI form writeConfig takes.
    QByteArray savedConfig() const
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/settings.ini");
        {
            QSettings ini(path, QSettings::IniFormat);
            QSettings stored(configFile(), QSettings::NativeFormat);
            for (const QString& name : stored.childKeys())
                ini.setValue(name, savedValue(name));
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A stored value read afresh from the registry.
    QString savedValue(const QString& name) const
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(KeyPath), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return QStringLiteral("<no file>");
        const auto closeKey = qScopeGuard([&] { ::RegCloseKey(key); });
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (::RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return QStringLiteral("<missing>");
        if (type != REG_SZ)
            return QStringLiteral("<not a text>");
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                               &size) != ERROR_SUCCESS)
            return QStringLiteral("<missing>");
        return QString::fromWCharArray(data.data());
    }

    // Makes every later write of the settings fail: a title longer than a
    // registry key name may be (255 characters).
    bool blockSettings() const
    {
        QCoreApplication::setApplicationName(QString(300, u'O'));
        return true;
    }
#else
    QString configFile() const
    {
        return m_config.path() + QStringLiteral("/Tamsel/Ordavo.conf");
    }
    QString configRoot() const
    {
        return m_config.path();
    }

    // Whether anything of the settings was written.
    bool configExists() const
    {
        return QFile::exists(configFile());
    }

    // Writes the settings file as it would stand on disk before a start.
    void writeConfig(const QByteArray& content) const
    {
        QDir().mkpath(m_config.path() + QStringLiteral("/Tamsel"));
        QFile file(configFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    // The settings file as it stands on disk.
    QByteArray savedConfig() const
    {
        QFile file(configFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Reads the settings file afresh, bypassing QSettings' in-process cache.
    QString savedValue(const QString& name) const
    {
        QFile file(configFile());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        QTemporaryDir copy;
        const QString path = copy.path() + QStringLiteral("/copy.conf");
        QFile::copy(configFile(), path);
        QSettings settings(path, QSettings::IniFormat);
        return settings.contains(name) ? settings.value(name).toString() : QStringLiteral("<missing>");
    }

    // Makes every later write of the settings fail: a file where the settings
    // folder belongs, which not even root can write through.
    bool blockSettings() const
    {
        QFile blocker(m_config.path() + QStringLiteral("/Tamsel"));
        return blocker.open(QIODevice::WriteOnly);
    }
#endif

    TfrmOrdalvoMain& open()
    {
        window = std::make_unique<TfrmOrdalvoMain>(
            nullptr, drivePaths, TFormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany)));
        return *window;
    }

    template <typename T> T* child(const char* name) const
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }
    QLineEdit* edit(const char* name) const
    {
        return child<QLineEdit>(name);
    }
    QWidget* widget(const char* name) const
    {
        return child<QWidget>(name);
    }
    QCheckBox* check(const char* name) const
    {
        return child<QCheckBox>(name);
    }
    QLabel* label(const char* name) const
    {
        return child<QLabel>(name);
    }

    QString visibleLight() const
    {
        QStringList shown;
        for (const char* name : {"imgAmpelROT", "imgAmpelGELB", "imgAmpelGRUEN"}) {
            if (!widget(name)->isHidden())
                shown.append(QString::fromLatin1(name));
        }
        return shown.join(u',');
    }
    static QColor textColour(const QWidget* w)
    {
        return w->palette().color(QPalette::Text);
    }
    static QColor labelColour(const QWidget* w)
    {
        return w->palette().color(QPalette::WindowText);
    }

    DriveDetectionPaths drivePaths;
    QStringList errors;
    std::unique_ptr<TfrmOrdalvoMain> window;

private:
    QTemporaryDir m_config;
#ifdef Q_OS_WIN
    static inline const QString Title = QStringLiteral("Ordavo Tests");
    static inline const QString KeyPath = QStringLiteral("SOFTWARE\\Tamsel\\Ordavo Tests");
    static const wchar_t* wide(const QString& text)
    {
        return reinterpret_cast<const wchar_t*>(text.utf16());
    }
    static void removeKey()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, wide(KeyPath));
    }
#else
    QByteArray m_savedConfigHome;
#endif
};

inline const QColor Navy(0, 0, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Black(0, 0, 0);
