#include "app/BusyRunner.h"

void runBusy(QWidget*, const std::function<void()>& work, const std::function<QString()>&)
{
    work();
}
