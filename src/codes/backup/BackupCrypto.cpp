#include "codes/backup/BackupCrypto.h"

#include "codes/backup/BackupError.h"
#include "codes/model/OTPImportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <exception>
#include <variant>

namespace {

constexpr auto dateEncoding = OTPAccount::DateEncoding::iso8601;

QList<OTPAccount> decodeAccounts(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw BackupError::corrupt();
    const QJsonArray array = document.array();
    QList<OTPAccount> accounts;
    accounts.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw BackupError::corrupt();
        auto account = OTPAccount::fromJson(value.toObject(), dateEncoding);
        if (!account)
            throw BackupError::corrupt();
        // One invalid account spoils the whole file: a partial import would look
        // like a complete one.
        try {
            account->validate();
        } catch (const OTPImportError &) {
            throw BackupError::corrupt();
        }
        accounts.append(std::move(*account));
    }
    return accounts;
}

// Runs `work` on the global thread pool and hands its value or its exception back to
// the awaiting coroutine. The exception travels as a value: QFuture would otherwise
// wrap anything that is not a QException.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runInBackground(Work work)
{
    using Value = std::invoke_result_t<Work>;
    using Outcome = std::variant<Value, std::exception_ptr>;
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome outcome = co_await future;
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<Value>(std::move(outcome));
}

} // namespace

namespace BackupCrypto {

QByteArray encodeAccounts(const QList<OTPAccount> &accounts)
{
    QList<QByteArray> objects;
    objects.reserve(accounts.size());
    qsizetype size = 2 + std::max<qsizetype>(accounts.size() - 1, 0); // brackets and commas
    for (const OTPAccount &account : accounts) {
        objects.append(account.encodeJson(dateEncoding));
        size += objects.constLast().size();
    }
    // Sized once: a buffer that grew while being filled would leave the part copied so
    // far behind in freed memory, where nothing wipes it.
    QByteArray json;
    json.reserve(size);
    json.append('[');
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0)
            json.append(',');
        json.append(objects[i]);
        BackupEnvelope::wipe(objects[i]);
    }
    json.append(']');
    return json;
}

QByteArray seal(const QList<OTPAccount> &accounts, const QString &password, int iterations)
{
    QByteArray plaintext = encodeAccounts(accounts);
    try {
        QByteArray file = BackupEnvelope::seal(plaintext, password, iterations);
        BackupEnvelope::wipe(plaintext);
        return file;
    } catch (...) {
        BackupEnvelope::wipe(plaintext);
        throw;
    }
}

QList<OTPAccount> open(const QByteArray &file, const QString &password)
{
    QByteArray plaintext = BackupEnvelope::open(file, password);
    try {
        QList<OTPAccount> accounts = decodeAccounts(plaintext);
        BackupEnvelope::wipe(plaintext);
        return accounts;
    } catch (...) {
        BackupEnvelope::wipe(plaintext);
        throw;
    }
}

// Plain functions, not coroutines: the work is handed to runInBackground's frame as
// its parameter, never as a temporary inside a co_await expression, which GCC 12
// can destroy twice (seen as a freed account list).
QCoro::Task<QByteArray> sealInBackground(QList<OTPAccount> accounts, QString password, int iterations)
{
    // The keys are copied here, on the caller's thread: the caller's buffers may be
    // wiped while the work runs (the codes store wipes its secrets when it locks), and
    // these copies are this work's own, wiped once sealed.
    for (OTPAccount &account : accounts)
        account.secret.detach();
    return runInBackground([accounts = std::move(accounts), password = std::move(password), iterations] {
        // Shares the captured keys, so wiping these wipes them.
        struct WipeSecrets {
            QList<OTPAccount> accounts;
            ~WipeSecrets()
            {
                for (OTPAccount &account : accounts)
                    account.wipeSecret();
            }
        } wipeSecrets{accounts};
        return seal(accounts, password, iterations);
    });
}

QCoro::Task<QList<OTPAccount>> openInBackground(QByteArray file, QString password)
{
    return runInBackground([file = std::move(file), password = std::move(password)] { return open(file, password); });
}

} // namespace BackupCrypto
