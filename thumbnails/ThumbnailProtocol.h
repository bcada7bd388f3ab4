#pragma once

#include "thumbnails/ThumbnailMaker.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the window and its helper process say to each other. A request is one
// line: the request's number, the size, "t" for a thumbnail or "p" for a
// preview, the path percent-encoded (a file name may hold a line break). An
// answer is binary: the number, the source, width and height, the pixels, 32
// bits each, row after row, then the length and text of the details. The window
// checks every answer: a helper that read a hostile file is not trusted.
namespace ThumbnailProtocol {

constexpr int MaxPixels = 2048;

struct Request
{
    quint64 id = 0;
    int pixels = 0;
    QString path;
    // A large picture with the file's details instead of a thumbnail.
    bool preview = false;
};

QByteArray request(const Request& request);
std::optional<Request> parseRequest(const QByteArray& line);

QByteArray answer(quint64 id, const Thumbnail& thumbnail);

struct Answer
{
    quint64 id = 0;
    Thumbnail thumbnail;
};
enum class Taken
{
    Incomplete,
    Answer,
    Invalid
};
// Takes the first answer off the front of what was received.
Taken takeAnswer(QByteArray& received, Answer& answer);

} // namespace ThumbnailProtocol
