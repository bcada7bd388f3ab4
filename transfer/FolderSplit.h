#pragma once

#include "transfer/TransferEngine.h"

// A transfer whose files each go to the folders the chooser names for them.
// Each file's folders are asked for once, before anything is copied; then the
// files of each folder are transferred together by an engine of their own,
// folder after folder in the order they first appear in the list. Progress,
// cancel and the result are those of one transfer over the whole list.
namespace FolderSplit {

// An engine set up like the whole transfer, for these files into these
// folders (one for each target).
using EngineFor = std::function<TransferEngine(const QStringList& sources, const QStringList& folders)>;

TransferResult run(const QStringList& sources, const TransferEngine::FolderChooser& chooseFolder,
                   const TransferEngine::ProgressCallback& progress, const std::atomic<bool>* cancel,
                   bool verify, const EngineFor& engineFor);

} // namespace FolderSplit
