#include <AppModel.h>

void AppModel::loadRecipients() {}
