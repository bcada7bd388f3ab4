#include "transfer/TransferEngine.h"

// The transfer rests on POSIX calls and has no Windows counterpart yet. Until
// it has, nothing is transferred and every file says why, so that no copy or
// move is ever reported as done when it was not.

TransferEngine::TransferEngine(Mode mode, QStringList sources, QString destinationDir)
    : m_mode(mode), m_sources(std::move(sources)), m_destinationDir(std::move(destinationDir))
{}

TransferResult TransferEngine::run()
{
    TransferResult result;
    for (int i = 0; i < m_sources.size(); ++i)
        result.failures.append(TransferFailure{i, m_sources.at(i), TransferProblem::NotSupported, 0});
    return result;
}
