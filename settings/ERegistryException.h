#pragma once

#include <QString>
#include <stdexcept>

// Raised by the settings store; its text is what the error report shows.
class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
