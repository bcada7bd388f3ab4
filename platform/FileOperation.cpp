/*
 * Holds one pointer to the installed operation for the whole program, null until set.
 */
#include "platform/FileOperation.h"

namespace {

FileOperation*& installed()
{
    static FileOperation* op = nullptr;
    return op;
}

} // namespace

FileOperation* FileOperation::current()
{
    return installed();
}

void FileOperation::setCurrent(FileOperation* operation)
{
    installed() = operation;
}
