#include "platform/FileOperation.h"

namespace {

class SilentFileOperation final : public FileOperation
{
public:
    void run(const FileOperationRequest&) override {}
};

FileOperation*& installed()
{
    static FileOperation* op = nullptr;
    return op;
}

} // namespace

FileOperation& FileOperation::current()
{
    static SilentFileOperation fallback;
    FileOperation* op = installed();
    return op ? *op : fallback;
}

void FileOperation::setCurrent(FileOperation* operation)
{
    installed() = operation;
}
