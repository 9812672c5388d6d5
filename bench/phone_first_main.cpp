// One first use of the phone library's metadata, as the application's start-up makes it: the region from
// the settings, then the first number read and shown. Prints the microseconds it took.
#include <Phone.h>
#include <PhoneRegion.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString region = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("US");
    QElapsedTimer t;
    t.start();
    setPhoneRegion(region);
    const auto n = normalizedPhone(QStringLiteral("07700 900123 ext. 2"));
    const QString shown = displayPhone(n.value_or(QStringLiteral("+447700900123")));
    const qint64 ns = t.nsecsElapsed();
    std::printf("%.1f\n", double(ns) / 1000.0);
    return shown.isEmpty() ? 1 : 0;
}
