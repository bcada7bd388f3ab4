#include "thumbnails/ThumbnailHelper.h"

#include "thumbnails/ThumbnailProtocol.h"

#include <QCoreApplication>
#include <QImageReader>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#endif

namespace ThumbnailHelper {

bool isCalled(int argc, char* argv[])
{
    return argc > 1 && std::strcmp(argv[1], "--thumbnail-helper") == 0;
}

void limitMemory(qint64 bytes)
{
#if defined(Q_OS_UNIX) && !defined(__SANITIZE_ADDRESS__)
    // Address space, as the kernel counts it; an allocation beyond it fails
    // and the decoder gives up on that file (or the helper ends).
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &limit);
#else
    // Sanitizers reserve far more address space than they use; on Windows
    // the loader watches the helper instead.
    Q_UNUSED(bytes);
#endif
    // Qt's own limit for one picture, in MiB.
    QImageReader::setAllocationLimit(int(bytes / 4 / (1024 * 1024)));
}

int run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    limitMemory(MemoryLimit);
    const ThumbnailMaker maker;
    return serve([&maker](const ThumbnailProtocol::Request& request) {
        return request.preview ? maker.makePreview(request.path, request.pixels)
                               : maker.make(request.path, request.pixels);
    });
}

int serve(const Make& make)
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string line;
    for (;;) {
        line.clear();
        int c = 0;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n')
            line.push_back(char(c));
        if (c == EOF && line.empty())
            return 0;
        const auto request = ThumbnailProtocol::parseRequest(QByteArray::fromStdString(line));
        if (!request)
            return 1;
        const QByteArray answer = ThumbnailProtocol::answer(request->id, make(*request));
        if (std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout) != size_t(answer.size()) ||
            std::fflush(stdout) != 0)
            return 1;
    }
}

} // namespace ThumbnailHelper
