/*
 * On Windows keeps a named mutex open without owning it, so its name lasts at least until the
 * destructor closes the handle.
 */
#include "app/RunningMark.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_WIN

// The name the installer asks for (packaging/windows/ordavo.nsi).
RunningMark::RunningMark() : m_handle(::CreateMutexW(nullptr, FALSE, L"Local\\Tamsel.Ordavo")) {}

RunningMark::~RunningMark()
{
    if (m_handle)
        ::CloseHandle(m_handle);
}

#else

RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;

#endif
