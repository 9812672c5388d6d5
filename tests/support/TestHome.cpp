#include "TestHome.h"

#include <AppFolder.h>
#include <MessagesDB.h>

TestHome::TestHome()
{
    AppFolder::setApplicationSupportFolder(supportFolder());
    MessagesDB::setLocation(historyFile());
}
