#pragma once

#include "thumbnails/ThumbnailProtocol.h"

#include <QString>
#include <functional>

// The helper process that decodes thumbnails: the program itself, started
// with a hidden option. It reads requests on its standard input and answers
// each on its standard output, one after the other, until its input ends.
// Whatever a hostile file does to a decoder ends this process, not the window.
namespace ThumbnailHelper {

const QString Option = QStringLiteral("--thumbnail-helper");

// Whether the program was started as the helper.
bool isCalled(int argc, char* argv[]);

// The helper's whole life: limits its memory, serves with a ThumbnailMaker.
int run(int argc, char* argv[]);

using Make = std::function<Thumbnail(const ThumbnailProtocol::Request& request)>;
// Serves requests from standard input until it ends.
int serve(const Make& make);

// The most memory the helper may take; a file that needs more fails alone.
constexpr qint64 MemoryLimit = qint64(1) << 30;
void limitMemory(qint64 bytes);

} // namespace ThumbnailHelper
