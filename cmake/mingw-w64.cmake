# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads)
# against a Qt built the same way (ORDAVO_QT_MINGW: its unpacked folder).
# Qt's own toolchain file sets the compilers and search paths; moc, rcc and
# uic come from the Linux Qt in /usr.
set(ORDAVO_QT_MINGW "" CACHE PATH "Folder of the Qt built for mingw-w64")
if(NOT ORDAVO_QT_MINGW OR NOT EXISTS "${ORDAVO_QT_MINGW}/lib/cmake/Qt6/qt.toolchain.cmake")
    message(FATAL_ERROR "ORDAVO_QT_MINGW must name the unpacked Qt for mingw-w64")
endif()
set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine (moc, rcc, uic)")
# CMake's trial compilations read this file again and need the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORDAVO_QT_MINGW QT_HOST_PATH)
include("${ORDAVO_QT_MINGW}/lib/cmake/Qt6/qt.toolchain.cmake")
