#pragma once

#include "platform/FileOperation.h"

// The file operation without a window: the same transfer, with no progress
// display; failures go to the log instead of a message.
class PlainFileOperation final : public FileOperation
{
public:
    bool run(const FileOperationRequest& request) override;
};
