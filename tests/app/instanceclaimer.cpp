// A launch's claim in a process of its own: claims the name given as its first argument
// and prints how the claim ended ("running", "handed over", "not handed over"). With a
// second argument, a FIFO, it first waits there until the test opens it, so launches
// started apart claim at one moment. The running instance stays in its event loop,
// printing "reopen" for each launch that handed over to it, until it is ended.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&instance, &SingleInstance::reopenRequested, [] { say("reopen"); });
    if (argc > 2) {
        say("ready");
        const int barrier = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        if (barrier < 0)
            return 2;
        ::close(barrier);
    }
    switch (instance.claim()) {
    case SingleInstance::Claim::Running:
        say("running");
        return QCoreApplication::exec();
    case SingleInstance::Claim::HandedOver:
        say("handed over");
        return 0;
    case SingleInstance::Claim::NotHandedOver:
        say("not handed over");
        return 1;
    }
    return 2;
}
