#pragma once

#include "platform/UserError.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>

#include <sys/types.h>

// A backup file could not be written where the user chose.
class BackupSaveError : public UserError
{
public:
    BackupSaveError()
        : UserError(QStringLiteral("Couldn't save the backup"))
    {}
};

// Writing and reading backup files on disk. A backup holds every secret, sealed with
// the user's password; still it is never readable by anyone but its owner, not even
// for a moment while it is being written.
namespace BackupFile {

// The largest file read as a backup (10 MiB); one byte more is refused unread.
inline constexpr qint64 maximumSize = 10 * 1024 * 1024;

// The system calls a write goes through, replaceable so a test can see the file's mode
// when the first byte goes out, or make setting the mode fail.
struct WriteSteps {
    std::function<int(int fd, mode_t mode)> setMode;
    std::function<ssize_t(int fd, const void *bytes, size_t count)> write;
};
[[nodiscard]] WriteSteps systemWriteSteps();

// Writes the bytes into a new file in the target's folder, set to owner read and write
// (0600) before a byte goes in, and renames it over `path` once it is complete. Any
// failure, setting the mode included, throws BackupSaveError and leaves `path` as it was.
void write(const QString &path, const QByteArray &bytes, const WriteSteps &steps = systemWriteSteps());

// The contents of a regular file of at most maximumSize bytes. Anything else (a FIFO,
// a device, a folder, a larger file, an unreadable one) throws BackupError::corrupt,
// without blocking on a FIFO or reading more than maximumSize + 1 bytes.
[[nodiscard]] QByteArray read(const QString &path);
// read() on the global thread pool; its error is rethrown in the caller.
[[nodiscard]] QCoro::Task<QByteArray> readInBackground(QString path);

} // namespace BackupFile
