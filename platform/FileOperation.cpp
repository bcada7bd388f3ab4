#include "platform/FileOperation.h"

#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QtGlobal>

namespace {

// Without a window: the same transfer, with no progress display; failures go
// to the log instead of a message.
class PlainFileOperation final : public FileOperation
{
public:
    void run(const FileOperationRequest& request) override
    {
        const bool move = request.operation == FileOperationRequest::Operation::Move;
        TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, request.sources,
                              request.destinationDir);
        const TransferResult result = engine.run();
        const TransferReport::Message message = TransferReport::failureMessage(result.failures, move);
        if (!message.details.isEmpty())
            qWarning("%s", qUtf8Printable(message.details));
    }
};

FileOperation*& installed()
{
    static FileOperation* op = nullptr;
    return op;
}

} // namespace

FileOperation& FileOperation::current()
{
    static PlainFileOperation fallback;
    FileOperation* op = installed();
    return op ? *op : fallback;
}

void FileOperation::setCurrent(FileOperation* operation)
{
    installed() = operation;
}
