#include "platform/linux/PulseMicrophone.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// pactl answers at once from a running server; the limit covers a server being started.
constexpr auto pactlLimit = 5s;
// The server's volume for 100 %.
constexpr double normalVolume = 65536.0;
const QString defaultSource = QStringLiteral("@DEFAULT_SOURCE@");

// pactl translates its output; the parsers read the untranslated form.
QMap<QString, QString> untranslatedEnvironment()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString &name : inherited.keys())
        environment.insert(name, inherited.value(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return environment;
}

QCoro::Task<ProcessResult> pactl(const QStringList &arguments, const CancellationToken &cancellation)
{
    // The runner copies its arguments before its first suspension.
    return ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Pactl), arguments, untranslatedEnvironment(), pactlLimit,
                              cancellation);
}

MicrophoneError exitError(const ProcessResult &result)
{
    return MicrophoneError(QStringLiteral("pactl exit status %1").arg(result.exitCode));
}

QCoro::Task<bool> readDefaultSourceExists(CancellationToken cancellation)
{
    try {
        const QStringList arguments{QStringLiteral("get-default-source")};
        const ProcessResult result = co_await pactl(arguments, cancellation);
        const QString name = result.stdout.trimmed();
        // With no input device the server makes an output's monitor the default source;
        // that records what is played, it is not a microphone.
        co_return result.exitCode == 0 && !name.isEmpty() && !name.endsWith(QLatin1String(".monitor"));
    } catch (...) {
        co_return false;
    }
}

} // namespace

bool PulseMicrophone::isPresent() const
{
    // Without a sound server to talk to there is no default source; asking pactl would
    // only cost a child process at start-up to learn the same.
    if (!soundServerReachable())
        return false;
    return QCoro::waitFor(readDefaultSourceExists(m_lifetime.token()));
}

bool PulseMicrophone::soundServerReachable()
{
    // An explicitly named server may be remote; only pactl can tell.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    // Without a runtime folder the server may sit anywhere pactl knows to look.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return true;
    // PulseAudio and PipeWire's PulseAudio service listen on one of these sockets.
    return QFile::exists(runtime + QStringLiteral("/pulse/native")) ||
           QFile::exists(QStringLiteral("/var/run/pulse/native"));
}

QCoro::Task<bool> PulseMicrophone::checkPresent()
{
    if (!soundServerReachable())
        co_return false;
    QCoro::Task<bool> read = readDefaultSourceExists(m_lifetime.token());
    const bool present = co_await read;
    co_return present;
}

PulseMicrophone::~PulseMicrophone()
{
    // A pactl run still under way ends now rather than at its time limit, so no task
    // waits on it after the switch it answers has gone.
    m_lifetime.cancel();
}

QCoro::Task<bool> PulseMicrophone::exists()
{
    return readDefaultSourceExists(m_lifetime.token());
}

QCoro::Task<bool> PulseMicrophone::isMuted()
{
    const QStringList arguments{QStringLiteral("get-source-mute"), defaultSource};
    const ProcessResult result = co_await pactl(arguments, m_lifetime.token());
    if (result.exitCode != 0)
        throw exitError(result);
    const QString answer = result.stdout.trimmed();
    if (answer == QLatin1String("Mute: yes"))
        co_return true;
    if (answer == QLatin1String("Mute: no"))
        co_return false;
    throw MicrophoneError(QStringLiteral("unexpected pactl output"));
}

QCoro::Task<void> PulseMicrophone::setMuted(bool muted)
{
    const QStringList arguments{QStringLiteral("set-source-mute"), defaultSource,
                                muted ? QStringLiteral("1") : QStringLiteral("0")};
    const ProcessResult result = co_await pactl(arguments, m_lifetime.token());
    if (result.exitCode != 0)
        throw exitError(result);
}

QCoro::Task<float> PulseMicrophone::volume()
{
    const QStringList arguments{QStringLiteral("get-source-volume"), defaultSource};
    const ProcessResult result = co_await pactl(arguments, m_lifetime.token());
    if (result.exitCode != 0)
        throw exitError(result);
    const std::optional<float> volume = parseVolume(result.stdout);
    if (!volume)
        throw MicrophoneError(QStringLiteral("unexpected pactl output"));
    co_return *volume;
}

QCoro::Task<void> PulseMicrophone::setVolume(float volume)
{
    // The raw volume in the server's own units, which every pactl version reads the same way.
    const qint64 raw = std::llround(std::max(0.0, double(volume)) * normalVolume);
    const QStringList arguments{QStringLiteral("set-source-volume"), defaultSource, QString::number(raw)};
    const ProcessResult result = co_await pactl(arguments, m_lifetime.token());
    if (result.exitCode != 0)
        throw exitError(result);
}

std::optional<float> PulseMicrophone::parseVolume(const QString &output)
{
    // "Volume: front-left: 29491 /  45% / -20.81 dB,   front-right: 29491 /  45% / -20.81 dB"
    static const QRegularExpression channel(QStringLiteral("(\\d+)\\s*/\\s*\\d+%"));
    const QString volumeLine = output.section(QLatin1Char('\n'), 0, 0);
    std::optional<qint64> highest;
    for (auto it = channel.globalMatch(volumeLine); it.hasNext();) {
        const qint64 raw = it.next().captured(1).toLongLong();
        highest = highest ? std::max(*highest, raw) : raw;
    }
    if (!highest)
        return std::nullopt;
    return float(double(*highest) / normalVolume);
}
