#pragma once

#include "transfer/FileSystemCalls.h"

// What the system's own implementations of FileSystemCalls share: the test
// seam's counting and its faults.
namespace FileSystemCalls::Seam {

// Counts the call; true (with errno set) when a test wants it to fail.
bool injected(Call call);
// A read-back through read, damaged where a test asked for it.
ssize_t readBack(int fd, void* buffer, size_t size, Offset offset,
                 ssize_t (*read)(int fd, void* buffer, size_t size, Offset offset));
// A descriptor is closed: a damage that ended its file early ends with it.
void closed(int fd);

} // namespace FileSystemCalls::Seam
