#include "AppModel.h"

void AppModel::bootstrap()
{
    bootstrapTask();
}

QCoro::Task<> AppModel::bootstrapTask()
{
    setBootstrapped(true);
    co_return;
}

void AppModel::loadGroups() {}
