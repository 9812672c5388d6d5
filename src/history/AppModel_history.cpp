#include <AppModel.h>

void AppModel::refreshDB() {}
