// Runs one call of the libsecret store on the session bus named by its first
// argument, so the tests can watch it against a bus or a Secret Service the test
// process itself must not connect to (GLib keeps one session bus per process).
//
//   varnelo_secretstoreprobe BUS-ADDRESS read|save|delete|list [TIMEOUT-MS] [again]
//
// Prints "ok" and exits 0, or prints the error's sentence and status on two lines
// and exits 2. With "again", the same store makes the call once more for every line
// read from the standard input, printing each outcome the same way, and the exit
// status is that of the last call.
#include "platform/KeychainError.h"
#include "platform/linux/SecretServiceStore.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BUS-ADDRESS read|save|delete|list [TIMEOUT-MS]\n", argv[0]);
        return 64;
    }
    // Always an explicit bus: the probe never reaches the user's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(argv[1]));
    const QString operation = QString::fromLocal8Bit(argv[2]);
    const auto timeout = argc > 3 ? std::chrono::milliseconds(std::atoi(argv[3])) : SecretServiceStore::defaultTimeout;

    const bool again = argc > 4 && QByteArray(argv[4]) == "again";

    SecretServiceStore store(timeout);
    const QString service = QStringLiteral("com.quorvanel.varnelo.probe");
    const QString account = QStringLiteral("probe");
    const auto call = [&]() -> int {
        try {
            if (operation == QLatin1String("read"))
                (void)store.read(service, account);
            else if (operation == QLatin1String("save"))
                store.save(service, account, QStringLiteral("value"));
            else if (operation == QLatin1String("delete"))
                store.remove(service, account);
            else if (operation == QLatin1String("list"))
                (void)store.accounts(service);
            else
                return 64;
        } catch (const KeychainError &error) {
            std::printf("%s\n%d\n", error.what(), error.status());
            std::fflush(stdout);
            return 2;
        }
        std::printf("ok\n");
        std::fflush(stdout);
        return 0;
    };

    int status = call();
    char line[64];
    while (again && status != 64 && std::fgets(line, sizeof line, stdin))
        status = call();
    return status;
}
