/*
 * A backup is written to a temporary file in the target's folder, set to owner-only before any
 * byte goes in, flushed, and then renamed over the target, so the target holds either the old file
 * or the complete new one. Each failing write step is logged with its errno text before
 * BackupSaveError is thrown. Reading refuses anything but a regular file of at most maximumSize
 * bytes. readInBackground runs read on the thread pool and carries its exception back to the
 * awaiting coroutine.
 */
#include "settings/BackupFile.h"

#include "codes/backup/BackupError.h"
#include "settings/Logging.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackupFile {

namespace {

// Closes and, unless kept, removes the temporary file on every way out.
struct TemporaryFile {
    int fd = -1;
    QByteArray path;
    bool keep = false;

    ~TemporaryFile()
    {
        // The file is closed before it is unlinked. After a successful rename keep is true, so the
        // renamed file is left in place.
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.isEmpty())
            ::unlink(path.constData());
    }
};

[[noreturn]] void fail(const char *step)
{
    // errno is copied first, before the logging call can overwrite it.
    const int error = errno;
    qCWarning(lcSettings, "Couldn't save the backup: %s failed: %s", step, std::strerror(error));
    throw BackupSaveError();
}

} // namespace

WriteSteps systemWriteSteps()
{
    return {[](int fd, mode_t mode) { return ::fchmod(fd, mode); },
            [](int fd, const void *bytes, size_t count) { return ::write(fd, bytes, count); }};
}

void write(const QString &path, const QByteArray &bytes, const WriteSteps &steps)
{
    const QFileInfo target(path);
    TemporaryFile temporary;
    // The temporary file is a hidden name beside the target, e.g. /tmp/b.bak gives
    // /tmp/.b.bak.XXXXXX. Being in the same folder keeps the later rename within one file system.
    temporary.path =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates the file for its owner only; the mode is still set explicitly, so
    // the file's safety never rests on the library's default.
    temporary.fd = ::mkostemp(temporary.path.data(), O_CLOEXEC);
    if (temporary.fd < 0) {
        // Cleared so the destructor does not unlink a name that was never created.
        temporary.path.clear();
        fail("creating the file");
    }
    if (steps.setMode(temporary.fd, S_IRUSR | S_IWUSR) != 0)
        fail("setting its permissions");

    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Short writes are expected. For example, 100 bytes with 60 written leaves left at 40 and
        // moves next 60 bytes on.
        const ssize_t written = steps.write(temporary.fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("writing");
        next += written;
        left -= written;
    }
    // Flushed before the rename so the data is on disk before the target's name points at it.
    if (::fsync(temporary.fd) != 0)
        fail("flushing");
    // The descriptor is taken out of temporary first, so the destructor never closes it a second
    // time, whether close succeeds or not.
    const int fd = std::exchange(temporary.fd, -1);
    if (::close(fd) != 0)
        fail("closing");
    if (::rename(temporary.path.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        fail("renaming");
    // Only reached when every step succeeded; any throw above leaves keep false, so the temporary
    // file is removed.
    temporary.keep = true;
}

QByteArray read(const QString &path)
{
    // Non-blocking, so opening a FIFO nobody writes to returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A missing or unopenable file reads as corrupt, like any other unusable input.
    if (fd < 0)
        throw BackupError::corrupt();
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {
    };
    // The check is made on the open descriptor, so the file tested is the same file that is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw BackupError::corrupt();

    // Reads one byte past the limit, whatever the size said: a file may grow meanwhile.
    QByteArray contents;
    // One spare byte tells the two cases apart: a file of exactly maximumSize ends with total
    // equal to it, while a larger file fills the buffer to maximumSize + 1.
    contents.resize(maximumSize + 1);
    qsizetype total = 0;
    while (total < contents.size()) {
        const ssize_t got = ::read(fd, contents.data() + total, size_t(contents.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw BackupError::corrupt();
        // End of file before the buffer filled.
        if (got == 0)
            break;
        total += got;
    }
    if (total > maximumSize)
        throw BackupError::corrupt();
    contents.truncate(total);
    // Gives back the unused part of the buffer; a 2 KiB backup would otherwise keep about 10 MiB
    // allocated.
    contents.squeeze();
    return contents;
}

QCoro::Task<QByteArray> readInBackground(QString path)
{
    using Outcome = std::variant<QByteArray, std::exception_ptr>;
    // The exception is returned as a value so it crosses from the pool thread to this coroutine,
    // which rethrows it to the awaiting caller.
    QFuture<Outcome> future = QtConcurrent::run([path = std::move(path)]() -> Outcome {
        try {
            return read(path);
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome outcome = co_await future;
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<QByteArray>(std::move(outcome));
}

} // namespace BackupFile
