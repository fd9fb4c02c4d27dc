// Waits in its event loop with the termination signals handled, and writes its first
// argument's file from aboutToQuit, so the tests can see a signal end it cleanly.
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString marker = QString::fromLocal8Bit(argv[1]);
    TerminationSignals termination;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&marker] {
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly))
            file.write("quit steps ran\n");
    });
    std::printf("%s\n", termination.isActive() ? "ready" : "inactive");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
