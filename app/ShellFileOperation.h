#pragma once

#include "platform/FileOperation.h"
#include "transfer/TransferEngine.h"

#include <QString>
#include <chrono>
#include <functional>

// The file operation of the window: the transfer runs on a worker thread
// while a progress window shows how far it is and offers to cancel; the other
// windows keep painting but take no input. When the device stops answering
// the progress window says so. run() returns when the transfer has ended.
// Afterwards one message lists every file that was not transferred and why;
// there is none when everything went through, and none when the program is
// quitting (the list then goes to the log).
class ShellFileOperation final : public FileOperation
{
public:
    // Receives the message instead of a message box (tests); an empty
    // function restores the box.
    using ReportHook = std::function<void(const QString& text, const QString& details)>;
    static void setReportHook(ReportHook hook);

    bool run(const FileOperationRequest& request) override;

    // Called on the worker thread with every progress step (tests hold the
    // transfer at a known point with it).
    void setProgressObserver(std::function<void(const TransferProgress&)> observer)
    {
        m_observer = std::move(observer);
    }

    // How long without progress before the progress window reports that the
    // device does not answer.
    void setStallTime(std::chrono::milliseconds time) { m_stallTime = time; }

    // How long a transfer runs before its progress window appears.
    static constexpr int ShowDelayMs = 300;

private:
    std::function<void(const TransferProgress&)> m_observer;
    std::chrono::milliseconds m_stallTime{5000};
};
