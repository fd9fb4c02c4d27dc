#pragma once

#include "deploys/DeployAPIError.h"
#include "deploys/Deployment.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"

#include <QTest>

#include <memory>
#include <optional>

// Runs a client operation to its end; a run that hangs ends unfinished, which the
// checks then fail on.
template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return outcome->finished; }, 15000);
    return outcome;
}

// How an operation's failure reads: the error's kind, status and sentence.
struct ExpectedError {
    DeployAPIError::Kind kind;
    int status = 0;
    QString text;
};
Q_DECLARE_METATYPE(ExpectedError)
Q_DECLARE_METATYPE(LocalHttpServer::Response)

// One row per way a platform answer fails: 401, 403, 404 with the platform's message,
// 429 with and without a delay, 500, 503, a body that is no JSON, and JSON of the wrong
// shape (`wrongShape`, a body the client cannot read as its record).
inline void addErrorRows(const QString &name, const QByteArray &wrongShape)
{
    QTest::addColumn<LocalHttpServer::Response>("answer");
    QTest::addColumn<ExpectedError>("expected");
    using Kind = DeployAPIError::Kind;
    const auto response = [](int status, QByteArray body, QList<LocalHttpServer::Header> headers = {}) {
        LocalHttpServer::Response answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.headers = std::move(headers);
        answer.headers.append(LocalHttpServer::Header{"Content-Type", "application/json"});
        return answer;
    };
    QTest::newRow("401") << response(401, R"({"message":"bad token"})")
                         << ExpectedError{Kind::unauthorized, 0, name + " rejected the API token."};
    QTest::newRow("403") << response(403, "{}")
                         << ExpectedError{Kind::unauthorized, 0, name + " rejected the API token."};
    QTest::newRow("404") << response(404, R"({"message":"Not Found"})")
                         << ExpectedError{Kind::http, 404, name + " returned HTTP 404: Not Found"};
    QTest::newRow("429 with delay") << response(429, "{}", {{"Retry-After", "30"}})
                                    << ExpectedError{Kind::rateLimited, 0,
                                                     name + QString::fromUtf8(" is rate limiting Varnelo \u2014 "
                                                                              "retrying in 30s.")};
    QTest::newRow("429 without delay") << response(429, "{}")
                                       << ExpectedError{Kind::rateLimited, 0, name + " is rate limiting Varnelo."};
    QTest::newRow("500") << response(500, "oops") << ExpectedError{Kind::http, 500, name + " returned HTTP 500."};
    QTest::newRow("503 with error") << response(503, R"({"error":"maintenance"})")
                                    << ExpectedError{Kind::http, 503, name + " returned HTTP 503: maintenance"};
    QTest::newRow("not JSON") << response(200, "<html>")
                              << ExpectedError{Kind::invalidResponse, 0,
                                               name + " sent a response Varnelo couldn't read."};
    QTest::newRow("wrong shape") << response(200, wrongShape)
                                 << ExpectedError{Kind::invalidResponse, 0,
                                                  name + " sent a response Varnelo couldn't read."};
}

// Checks that `outcome` failed as `expected` says, for `platform`.
template <typename T>
void verifyError(const std::shared_ptr<TaskOutcome<T>> &outcome, DeployPlatform platform, const ExpectedError &expected)
{
    QVERIFY(outcome->finished);
    const auto error = outcome->template errorAs<DeployAPIError>();
    QVERIFY2(error, outcome->errorText().constData());
    QCOMPARE(error->platform(), platform);
    QCOMPARE(error->kind(), expected.kind);
    QCOMPARE(error->status(), expected.status);
    QCOMPARE(QString::fromUtf8(error->what()), expected.text);
}

// Checks that `outcome` (evaluated once) ended with a value.
#define VERIFY_DONE(outcome)                                                                                           \
    do {                                                                                                               \
        const auto done_ = (outcome);                                                                                  \
        QVERIFY(done_->finished);                                                                                      \
        QVERIFY2(done_->value.has_value(), done_->errorText().constData());                                            \
    } while (false)

// A deployment as a client produced it earlier, for its outcome lookup.
inline Deployment produced(DeployPlatform platform, const QString &id, std::optional<QString> context = std::nullopt)
{
    Deployment deployment;
    deployment.platform = platform;
    deployment.platformID = id;
    deployment.appName = QStringLiteral("app");
    deployment.phase = DeployPhase::building();
    deployment.context = std::move(context);
    return deployment;
}

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}
