/*
 * Tests ShortTime::text, which formats a time as hours and minutes only, either in a given locale
 * or in the default locale.
 */
#include "core/ShortTime.h"
#include "support/TestMain.h"

// Times shown as hours and minutes ("until 17:08") never carry seconds, whatever the
// locale's own short time form holds.
class TestShortTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hoursAndMinutesOnly_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // Seconds and milliseconds are set so that any leftover seconds field would show:
        // 17:08:23.450 must print as 17:08.
        const QTime afternoon(17, 8, 23, 450);
        QTest::newRow("C, whose short form has seconds") << "C" << afternoon << "17:08";
        QTest::newRow("en_US, twelve hours") << "en_US" << afternoon << "5:08 PM";
        QTest::newRow("en_US, morning") << "en_US" << QTime(9, 5, 59) << "9:05 AM";
        QTest::newRow("de_DE") << "de_DE" << afternoon << "17:08";
        // 59 seconds past midnight still shows 00:00, so seconds are dropped rather than rounded
        // up.
        QTest::newRow("de_DE, midnight") << "de_DE" << QTime(0, 0, 59) << "00:00";
        QTest::newRow("en_GB") << "en_GB" << afternoon << "17:08";
        // The separator follows the locale, here a dot.
        QTest::newRow("fi_FI, dots") << "fi_FI" << afternoon << "17.08";
    }
    void hoursAndMinutesOnly()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(ShortTime::text(time, QLocale(locale)), expected);
    }

    // The default locale, as the switch tiles use it.
    void defaultLocaleIsUsed()
    {
        const QLocale before;
        // The old default is restored before the comparison, so a failing check does not leave C
        // as the default for later tests.
        QLocale::setDefault(QLocale::c());
        const QString shown = ShortTime::text(QTime(17, 8, 23));
        QLocale::setDefault(before);
        QCOMPARE(shown, QStringLiteral("17:08"));
    }
};

VARNELO_TEST_MAIN(TestShortTime)
#include "tst_shorttime.moc"
