#pragma once

// While Ordavo runs it holds a named mark, on Windows a mutex of the user's
// session ("Local\Tamsel.Ordavo"), by which its installer and uninstaller
// see that it runs and ask the user to close it first. Elsewhere it does
// nothing.
class RunningMark
{
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    void* m_handle = nullptr;
};
