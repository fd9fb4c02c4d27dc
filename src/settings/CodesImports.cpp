#include "settings/CodesImports.h"

#include "codes/backup/BackupCrypto.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesStore.h"
#include "settings/CodesSettings.h"
#include "settings/Logging.h"

#include <QTimer>

CodesImports::~CodesImports() = default;

quint64 CodesImports::start(CodesStore &codes, QByteArray bytes, QString password)
{
    const quint64 id = m_nextId++;
    m_running.insert(id, new CodesAddProgress(this));
    QTimer::singleShot(0, this,
                       [this, id, codes = QPointer<CodesStore>(&codes), bytes = std::move(bytes),
                        password = std::move(password)] { run(id, codes, bytes, password); });
    return id;
}

QCoro::Task<> CodesImports::run(quint64 id, QPointer<CodesStore> codes, QByteArray bytes, QString password)
{
    QPointer<CodesImports> self(this);
    Outcome outcome{id, false, {}, false};
    std::optional<QList<OTPAccount>> accounts;
    try {
        auto opening = BackupCrypto::openInBackground(std::move(bytes), std::move(password));
        accounts = co_await opening;
    } catch (const std::exception &error) {
        outcome.message = CodesSettings::message(error);
    }
    if (!self)
        co_return;
    if (accounts && !codes)
        outcome.message = QStringLiteral("Unlock your codes first");
    if (accounts && codes) {
        outcome.opened = true;
        try {
            auto adding = codes->addInBackground(std::move(*accounts), m_running.value(id));
            const CodesAddResult added = co_await adding;
            outcome.succeeded = true;
            outcome.message = ImportReviewModel::summary(added);
        } catch (const std::exception &error) {
            outcome.message = CodesSettings::message(error);
        }
        if (!self)
            co_return;
    }
    if (outcome.opened && !outcome.succeeded)
        qCWarning(lcSettings, "A backup import ended early: %s", qUtf8Printable(outcome.message));
    if (CodesAddProgress *progress = m_running.take(id))
        progress->deleteLater();
    m_unclaimed.append(outcome);
    Q_EMIT ended(outcome);
}

void CodesImports::claim(quint64 id)
{
    m_unclaimed.removeIf([id](const Outcome &outcome) { return outcome.id == id; });
}

QList<CodesImports::Outcome> CodesImports::takeUnclaimed()
{
    return std::exchange(m_unclaimed, {});
}
