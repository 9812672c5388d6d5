#include "SitePages.h"

QString SitePages::base()
{
    QString b = QStringLiteral(PARLANE_SITE_URL);
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}
