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

// The real main window with its settings in a private folder, the error
// report captured instead of a message box, and drive detection pointed at a
// machine without any removable drive unless a test says otherwise.
class WindowHarness
{
public:
    WindowHarness()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
        // The settings file lives under XDG_CONFIG_HOME; each harness has its own.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        ErrorReport::setHook([this](const QString& text) { errors.append(text); });
        drivePaths.mountInfoPath = m_config.path() + QStringLiteral("/no-mountinfo");
        drivePaths.sysfsRoot = m_config.path() + QStringLiteral("/no-sys");
    }
    ~WindowHarness()
    {
        ErrorReport::setHook({});
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }

    QString configFile() const { return m_config.path() + QStringLiteral("/Tamsel/Ordavo.conf"); }
    QString configRoot() const { return m_config.path(); }

    // Writes the settings file as it would stand on disk before a start.
    void writeConfig(const QByteArray& content) const
    {
        QDir().mkpath(m_config.path() + QStringLiteral("/Tamsel"));
        QFile file(configFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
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
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QWidget* widget(const char* name) const { return child<QWidget>(name); }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }

    QString visibleLight() const
    {
        QStringList shown;
        for (const char* name : {"imgAmpelROT", "imgAmpelGELB", "imgAmpelGRUEN"}) {
            if (!widget(name)->isHidden())
                shown.append(QString::fromLatin1(name));
        }
        return shown.join(u',');
    }
    static QColor textColour(const QWidget* w) { return w->palette().color(QPalette::Text); }
    static QColor labelColour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

    DriveDetectionPaths drivePaths;
    QStringList errors;
    std::unique_ptr<TfrmOrdalvoMain> window;

private:
    QTemporaryDir m_config;
    QByteArray m_savedConfigHome;
};

inline const QColor Navy(0, 0, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Black(0, 0, 0);
