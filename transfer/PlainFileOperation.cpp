/*
 * Runs one request through a TransferEngine, hands over the result, then builds one message from
 * the failures and the listeners' problems and logs its details, if any.
 */
#include "transfer/PlainFileOperation.h"

#include "transfer/TransferEngine.h"
#include "transfer/TransferListener.h"
#include "transfer/TransferReport.h"

#include <QtGlobal>

bool PlainFileOperation::run(const FileOperationRequest& request)
{
    const bool move = request.operation == FileOperationRequest::Operation::Move;
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, request.sources,
                          request.destinationDir);
    // An empty second folder leaves the engine with the first destination alone.
    engine.setSecondDestination(request.secondDestinationDir);
    if (request.folderFor)
        engine.setFolderChooser(request.folderFor);
    for (TransferListener* listener : request.listeners)
        engine.addListener(listener);
    engine.setListedIdentities(request.identities);
    const TransferResult result = engine.run();
    if (request.takeResult)
        request.takeResult(result, false);
    TransferReport::Message message = TransferReport::failureMessage(result.failures, move);
    // Asked for after the run, because the engine calls finished() on its listeners as run() ends.
    for (const TransferListener* listener : request.listeners)
        TransferReport::addParagraphs(message, listener->problems());
    if (!message.details.isEmpty())
        qWarning("%s", qUtf8Printable(message.details));
    // Problems told by listeners do not count here; a failure or a cancel does.
    return result.failures.isEmpty() && !result.cancelled;
}
