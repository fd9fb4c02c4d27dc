/*
 * Tests how UsageStyle and UsageAccountText turn usage windows and accounts into the text the
 * Usage tab shows: relative update and reset times, which windows appear and in what order, a
 * bar's percentage text, tier and fill fraction, and account location, title and sign-in warning.
 * Each `_data` slot supplies rows that its paired slot fetches and checks. A fixed clock, a fixed
 * locale and named time zones keep every expected string independent of the machine running the
 * test.
 */
#include "support/TestMain.h"
#include "usage/UsageAccountText.h"
#include "usage/UsageStyle.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Every relative time is measured from this one instant in UTC, never from the real clock.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
// English (US) pins the weekday abbreviations, such as "Tue", that resetText prints.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Renders each window as id=percent, with a trailing "r" when it has a reset time, so a week
// window at 20 with a reset becomes "week=20r" and whole lists compare as strings.
QStringList describe(const QList<UsageWindow> &windows)
{
    QStringList out;
    for (const UsageWindow &window : windows)
        out.append(QStringLiteral("%1=%2%3").arg(window.id()).arg(window.percent).arg(window.resetsAt ? "r" : ""));
    return out;
}

} // namespace

// The wording and choices the Usage tab's views show: which windows, the reset and
// update times, the bar's tier and percentage, and the account texts.
class TestUsageStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void updatedText_data()
    {
        // Seconds before kNow; a negative value puts the timestamp after now.
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<QString>("text");
        // Rows sit on the boundaries: 59 s is still "just now", and minutes and hours are floored,
        // so 750 s (12.5 min) shows 12m, 3599 s shows 59m and 8000 s (about 2.2 h) shows 2h.
        QTest::newRow("59 s") << qint64(59) << "Updated just now";
        QTest::newRow("60 s") << qint64(60) << "Updated 1m ago";
        QTest::newRow("750 s") << qint64(750) << "Updated 12m ago";
        QTest::newRow("3599 s") << qint64(3599) << "Updated 59m ago";
        QTest::newRow("3600 s") << qint64(3600) << "Updated 1h ago";
        QTest::newRow("8000 s") << qint64(8000) << "Updated 2h ago";
        // A timestamp in the future is treated as fresh rather than given a negative age.
        QTest::newRow("in the future") << qint64(-500) << "Updated just now";
    }
    void updatedText()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, text);
        QCOMPARE(UsageStyle::updatedText(kNow.addSecs(-ago), kNow), text);
        // With no timestamp at all, updatedText returns an empty optional instead of text; this is
        // checked on every row.
        QVERIFY(!UsageStyle::updatedText(std::nullopt, kNow));
    }

    void resetText_data()
    {
        QTest::addColumn<QDateTime>("resetsAt");
        QTest::addColumn<QString>("text");
        // An invalid QDateTime marks "no reset"; resetText() turns it into nullopt, and the result
        // is empty.
        QTest::newRow("none") << QDateTime() << "";
        QTest::newRow("now") << kNow << "Resetting now";
        QTest::newRow("past") << kNow.addSecs(-10) << "Resetting now";
        // Minutes round up here, unlike updatedText: 30 s gives 1m and 400 s (6.67 min) gives 7m.
        QTest::newRow("30 s rounds up") << kNow.addSecs(30) << "Resets in 1m";
        QTest::newRow("400 s") << kNow.addSecs(400) << "Resets in 7m";
        QTest::newRow("3540 s") << kNow.addSecs(3540) << "Resets in 59m";
        // 3541 s rounds up to 60 min, which switches to hours as "1h 0m"; 86399 s likewise becomes
        // 1440 min, "24h 0m", and 11100 s is 185 min, "3h 5m".
        QTest::newRow("3541 s") << kNow.addSecs(3541) << "Resets in 1h 0m";
        QTest::newRow("11100 s") << kNow.addSecs(11100) << "Resets in 3h 5m";
        QTest::newRow("86399 s") << kNow.addSecs(86399) << "Resets in 24h 0m";
        // 2026-03-02 is a Monday; the weekday and time are read in the zone given (UTC+1 here).
        QTest::newRow("a day ahead") << kNow.addSecs(86400) << "Resets Tue 10:00";
        // The weekday comes from the zone's local date, not UTC's, so 23:30 UTC reads as Monday
        // 00:30 in a zone one hour ahead.
        QTest::newRow("across midnight in the zone")
            << QDateTime(QDate(2026, 3, 8), QTime(23, 30), QTimeZone::utc()) << "Resets Mon 00:30";
        QTest::newRow("a Sunday") << QDateTime(QDate(2026, 3, 7), QTime(23, 5), QTimeZone::utc()) << "Resets Sun 00:05";
    }
    void resetText()
    {
        QFETCH(QDateTime, resetsAt);
        QFETCH(QString, text);
        // The zone is named explicitly so the expected clock times don't follow the machine's own
        // zone.
        const QTimeZone zone("Europe/Berlin");
        const std::optional<QDateTime> reset = resetsAt.isValid() ? std::optional(resetsAt) : std::nullopt;
        QCOMPARE(UsageStyle::resetText(reset, kNow, kEnglish, zone), text);
    }

    void visibleWindows_data()
    {
        QTest::addColumn<QList<UsageWindow>>("windows");
        QTest::addColumn<QStringList>("shown");
        // Model windows at 0% or past their reset are dropped, while a session past its reset
        // stays shown at 0.
        QTest::newRow("model at 0 % hidden")
            << QList{UsageWindow::session(10), UsageWindow::model("Opus", 0)} << QStringList{"session=10"};
        QTest::newRow("model whose reset passed hidden")
            << QList{UsageWindow::model("Opus", 40, kNow.addSecs(-1))} << QStringList{};
        // A reset equal to kNow already counts as passed.
        QTest::newRow("session whose reset passed stays at 0")
            << QList{UsageWindow::session(70, kNow)} << QStringList{"session=0"};
        // Output order is session, then week, then models, whatever the input order; models keep
        // their relative order.
        QTest::newRow("week before session comes after it")
            << QList{UsageWindow::model("Opus", 5), UsageWindow::week(20, kNow.addSecs(60)), UsageWindow::session(30)}
            << QStringList{"session=30", "week=20r", "model.Opus=5"};
        QTest::newRow("models keep their order")
            << QList{UsageWindow::model("B", 1), UsageWindow::model("A", 2)} << QStringList{"model.B=1", "model.A=2"};
    }
    void visibleWindows()
    {
        QFETCH(QList<UsageWindow>, windows);
        QFETCH(QStringList, shown);
        QCOMPARE(describe(UsageStyle::visibleWindows(windows, kNow)), shown);
    }

    // The tier reads the unrounded value; the text rounds half away from zero.
    void bar_data()
    {
        // Tier uses the unrounded percent: below 60 is normal, 60 up to 85 is amber, and 85 and
        // above is red, so 59.99 shows "60%" yet stays normal. The fraction is percent/100, capped
        // at 1 but not floored at 0 (-2.5 gives -0.025).
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<double>("fraction");
        QTest::newRow("0") << 0.0 << "0%"
                           << "normal" << 0.0;
        QTest::newRow("0.4") << 0.4 << "0%"
                             << "normal" << 0.004;
        QTest::newRow("59.5") << 59.5 << "60%"
                              << "normal" << 0.595;
        QTest::newRow("59.99") << 59.99 << "60%"
                               << "normal" << 0.5999;
        QTest::newRow("60") << 60.0 << "60%"
                            << "amber" << 0.6;
        QTest::newRow("84.5") << 84.5 << "85%"
                              << "amber" << 0.845;
        QTest::newRow("84.99") << 84.99 << "85%"
                               << "amber" << 0.8499;
        QTest::newRow("85") << 85.0 << "85%"
                            << "red" << 0.85;
        QTest::newRow("100") << 100.0 << "100%"
                             << "red" << 1.0;
        QTest::newRow("130 fills the bar") << 130.0 << "130%"
                                           << "red" << 1.0;
        QTest::newRow("negative") << -2.5 << "-3%"
                                  << "normal" << -0.025;
        // Non-finite or absurd values print a dash; NaN stays normal with an empty bar, while
        // 1e300 is red with a full bar.
        QTest::newRow("not a number") << std::nan("") << "–"
                                      << "normal" << 0.0;
        QTest::newRow("too large") << 1e300 << "–"
                                   << "red" << 1.0;
    }
    void bar()
    {
        QFETCH(double, percent);
        QFETCH(QString, text);
        QFETCH(QString, tier);
        QFETCH(double, fraction);
        const UsageBar bar = UsageStyle::bar(UsageWindow::week(percent), kNow, kEnglish, QTimeZone::utc());
        QCOMPARE(bar.name, "Week");
        QCOMPARE(bar.percentText, text);
        QCOMPARE(bar.tier, tier);
        // qFuzzyCompare fails for values at zero, so both sides are shifted by 1; on failure the
        // actual fraction is printed.
        QVERIFY2(qFuzzyCompare(bar.fraction + 1, fraction + 1), qPrintable(QString::number(bar.fraction)));
        // The week windows here carry no reset, so no reset line is produced.
        QCOMPARE(bar.resetText, "");
    }

    void barNamesAndResetLine()
    {
        const UsageBar model =
            UsageStyle::bar(UsageWindow::model("Opus 4", 12, kNow.addSecs(400)), kNow, kEnglish, QTimeZone::utc());
        QCOMPARE(model.name, "Opus 4");
        QCOMPARE(model.resetText, "Resets in 7m");
        QCOMPARE(UsageStyle::bar(UsageWindow::session(1), kNow).name, "Session");
    }

    void location_data()
    {
        // The provider is given as its underlying int and cast back in location().
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("homePath");
        QTest::addColumn<QString>("text");
        QTest::newRow("claude default") << 0 << ""
                                        << "Claude Code · default profile";
        QTest::newRow("codex default") << 1 << ""
                                       << "Codex · default profile";
        QTest::newRow("under home") << 1 << "/home/ann/.codex-work"
                                    << "~/.codex-work";
        QTest::newRow("home itself") << 0 << "/home/ann"
                                     << "~";
        // Being under home needs a path boundary: /home/ann2 only shares a prefix with /home/ann,
        // so it is shown in full.
        QTest::newRow("sibling with the home as prefix") << 0 << "/home/ann2/.claude"
                                                         << "/home/ann2/.claude";
        QTest::newRow("outside home") << 1 << "/srv/codex"
                                      << "/srv/codex";
    }
    void location()
    {
        QFETCH(int, provider);
        QFETCH(QString, homePath);
        QFETCH(QString, text);
        // An empty homePath stands for the default profile and becomes nullopt.
        const UsageAccount account{UsageProvider(provider), homePath.isEmpty() ? std::nullopt : std::optional(homePath),
                                   "Work", std::nullopt};
        QCOMPARE(UsageAccountText::location(account, "/home/ann"), text);
    }

    void signInAgainWarningAndTitle()
    {
        const UsageAccount claude{UsageProvider::claude, std::nullopt, "Claude", std::nullopt};
        QCOMPARE(UsageAccountText::signInAgainWarning(claude),
                 "This signs in again on your main profile (~/.claude). Whichever account you choose becomes the one "
                 "`claude` uses in your terminal.");
        const UsageAccount codex{UsageProvider::codex, std::nullopt, "Work", std::nullopt};
        QVERIFY(UsageAccountText::signInAgainWarning(codex)->contains("(~/.codex)"));
        QVERIFY(UsageAccountText::signInAgainWarning(codex)->contains("`codex`"));
        const UsageAccount own{UsageProvider::claude, QString("/home/ann/.claude-w"), "claude", std::nullopt};
        // An account with its own home path gets no warning, only an empty optional.
        QVERIFY(!UsageAccountText::signInAgainWarning(own));

        QCOMPARE(UsageAccountText::title(claude), "Claude");
        // A name identical to the provider's label is not repeated, but the match is
        // case-sensitive, so "claude" is still appended.
        QCOMPARE(UsageAccountText::title(own), "Claude · claude");
        QCOMPARE(UsageAccountText::title(codex), "Codex · Work");
    }
};

VARNELO_TEST_MAIN(TestUsageStyle)
#include "tst_usagestyle.moc"
