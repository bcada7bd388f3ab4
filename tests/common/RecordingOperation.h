#pragma once

#include "platform/FileOperation.h"

#include <QList>

// Installs itself as the file operation and records what it is handed
// instead of copying anything.
class RecordingOperation final : public FileOperation
{
public:
    RecordingOperation() { FileOperation::setCurrent(this); }
    ~RecordingOperation() override { FileOperation::setCurrent(nullptr); }
    bool run(const FileOperationRequest& request) override
    {
        requests.append(request);
        return true;
    }
    QList<FileOperationRequest> requests;
};
