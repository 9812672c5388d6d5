#include "AppModel.h"

void AppModel::testSend()
{
    testSendTask();
}

QCoro::Task<> AppModel::testSendTask()
{
    co_return;
}
