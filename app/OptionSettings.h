#pragma once

#include <QString>
#include <vector>

class QCheckBox;
class QLineEdit;
class TMyRegistry;

// The options of the page "Erweitert" in the settings store, each under its
// own value name beside the window's six: "1" when checked, "0" when not; a
// missing or empty value is off. An option that is off and was never stored
// stays out of the store, so with every option off the store holds what it
// held before there were options.
class OptionSettings
{
public:
    void add(const QString& valueName, QCheckBox* box);
    // A text an option needs (a folder), kept as it is typed; written once
    // it was stored or is not empty.
    void addText(const QString& valueName, QLineEdit* field);

    // Reads the options in the order they were added. A value of another
    // type throws as the store does and ends the reading there.
    void read(TMyRegistry& store);

    // Writes each option that was stored, failed to read, or is checked now.
    void write(TMyRegistry& store) const;

private:
    enum class Found
    {
        NotRead,
        Missing,
        Stored,
        Failed
    };
    struct Option
    {
        QString valueName;
        QCheckBox* box = nullptr;
        QLineEdit* field = nullptr;
        Found found = Found::NotRead;
    };
    std::vector<Option> m_options;
};
