#pragma once

#include <QString>

// What a file is, by its extension: it decides which sources of a thumbnail
// are tried and which picture stands in when none gives one.
enum class FileKind
{
    Photo,
    Raw,
    Video,
    Other
};

FileKind fileKindOf(const QString& path);
