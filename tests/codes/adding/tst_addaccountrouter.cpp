/*
 * Tests AddAccountRouter's two entry points: route, which turns a list of scanned payload strings
 * into a ScannedPayload holding either one account or a batch, and manualAccount, which builds an
 * OTPAccount from a typed key plus optional service, account name and nickname. The two helpers
 * turn a thrown OTPImportError into its kind, or nullopt when nothing throws, so data-driven rows
 * can compare error kinds directly. The rows show that route takes the first payload that parses,
 * in list order. When none parses, route reports the first OTP-specific error, and falls back to
 * notAnOTPCode only when no entry is an OTP code at all.
 */
#include "QRImages.h"
#include "codes/adding/AddAccountRouter.h"
#include "codes/model/Base32.h"
#include "codes/model/OTPImportError.h"

#include "support/TestMain.h"

namespace {

const QString validURI = QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme");
// A counter-based key URI, which both route and manualAccount reject as unsupportedType.
const QString counterURI = QStringLiteral("otpauth://hotp/Acme:bob?secret=JBFHX9CSUMMI2IFV&counter=1");
// Its secret holds characters outside the key alphabet, so it fails as invalidKey.
const QString badSecretURI = QStringLiteral("otpauth://totp/Acme:carol?secret=1!1");

// Returns the kind of the OTPImportError that route throws; any other exception type passes
// through to the test framework.
std::optional<OTPImportError::Kind> routingError(const QStringList &payloads)
{
    try {
        (void)AddAccountRouter::route(payloads);
    } catch (const OTPImportError &error) {
        return error.kind();
    }
    // Reached only when route returned a payload, which the failure rows treat as a mismatch.
    return std::nullopt;
}

// Same pattern as routingError, for manualAccount with empty service, account name and nickname.
std::optional<OTPImportError::Kind> manualError(const QString &key)
{
    try {
        (void)AddAccountRouter::manualAccount(key, {}, {}, {});
    } catch (const OTPImportError &error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

class TestAddAccountRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routesTheFirstPayloadThatParses_data()
    {
        QTest::addColumn<QStringList>("payloads");
        QTest::addColumn<bool>("single");
        // Entries that are not OTP codes are skipped rather than ending the search.
        QTest::newRow("web address, then a key URI") << QStringList{"https://example.com/", validURI} << true;
        QTest::newRow("plain text, then a key URI") << QStringList{"hello there", validURI} << true;
        // A URI that looks like an OTP code but fails to parse is also skipped when a later entry
        // parses.
        QTest::newRow("broken key URI, then a valid one") << QStringList{badSecretURI, validURI} << true;
        // List order alone decides between a single key URI and an export: whichever comes first
        // wins, as the next row shows in reverse.
        QTest::newRow("key URI above an export")
            << QStringList{validURI, QRImages::exportCode(0, 1, 9, {"A:a"})} << true;
        QTest::newRow("export above a key URI")
            << QStringList{QRImages::exportCode(0, 1, 9, {"A:a"}), validURI} << false;
        // Expects a batch, so the export scheme must be recognised regardless of case and leading
        // whitespace.
        QTest::newRow("export with upper-case scheme and a leading space")
            << QStringList{QStringLiteral(" ") +
                           QRImages::exportCode(0, 1, 9, {"A:a"}).replace("otpauth-migration", "OTPAUTH-MIGRATION")}
            << false;
    }

    void routesTheFirstPayloadThatParses()
    {
        QFETCH(QStringList, payloads);
        QFETCH(bool, single);
        // isSingle decides whether account() or batch() holds the result.
        const ScannedPayload routed = AddAccountRouter::route(payloads);
        QCOMPARE(routed.isSingle(), single);
        if (single) {
            QCOMPARE(routed.account().issuer, QStringLiteral("Acme"));
            QCOMPARE(routed.account().accountName, QStringLiteral("alice@example.com"));
        } else {
            QCOMPARE(routed.batch().accounts.size(), 1);
            // The batch id is the third argument passed to exportCode, 9 here.
            QCOMPARE(routed.batch().batchId, 9);
        }
    }

    void failsWithTheFirstOTPError_data()
    {
        QTest::addColumn<QStringList>("payloads");
        QTest::addColumn<OTPImportError::Kind>("kind");
        // With nothing to try, the fallback error is notAnOTPCode rather than emptyPayload.
        QTest::newRow("empty list") << QStringList() << OTPImportError::Kind::notAnOTPCode;
        QTest::newRow("no OTP scheme") << QStringList{"https://example.com/", "just text"}
                                       << OTPImportError::Kind::notAnOTPCode;
        // route does not accept a bare key; only manualAccount does.
        QTest::newRow("bare key") << QStringList{"JBFHX9CSUMMI2IFV"} << OTPImportError::Kind::notAnOTPCode;
        // Both entries fail, and the kind comes from the first one: unsupportedType here,
        // invalidKey when the order is swapped.
        QTest::newRow("counter-based, then a bad secret")
            << QStringList{counterURI, badSecretURI} << OTPImportError::Kind::unsupportedType;
        QTest::newRow("bad secret, then counter-based")
            << QStringList{badSecretURI, counterURI} << OTPImportError::Kind::invalidKey;
        // An OTP-specific failure (emptyPayload) outranks the earlier non-OTP entry's
        // notAnOTPCode.
        QTest::newRow("export without accounts") << QStringList{"https://x.example", QRImages::exportCode(0, 1, 3, {})}
                                                 << OTPImportError::Kind::emptyPayload;
    }

    void failsWithTheFirstOTPError()
    {
        QFETCH(QStringList, payloads);
        QFETCH(OTPImportError::Kind, kind);
        // Wrapping kind in an optional makes a successful route (nullopt) fail the comparison.
        QCOMPARE(routingError(payloads), std::optional(kind));
    }

    // manualAccount drops spaces, tabs and newlines anywhere in the key and ignores letter case,
    // so both inputs decode to the same secret bytes; empty label arguments leave issuer and
    // account name empty.
    void aBareKeyTypedLooselyGivesTheSameSecret()
    {
        const OTPAccount tidy = AddAccountRouter::manualAccount(QStringLiteral("JBFHX9CSUMMI2IFV"), {}, {}, {});
        const OTPAccount loose =
            AddAccountRouter::manualAccount(QStringLiteral(" jbsw y3dp\nehpk 3pxp\t\n"), {}, {}, {});
        QCOMPARE(loose.secret, tidy.secret);
        QCOMPARE(loose.secret, Base32::decode(QStringLiteral("JBFHX9CSUMMI2IFV")));
        QCOMPARE(loose.issuer, QString());
        QCOMPARE(loose.accountName, QString());
    }

    void typedLabelsLieOverTheURIs_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("expectedAccountName");
        QTest::newRow("service with spaces") << "  Initech \n"
                                             << ""
                                             << ""
                                             << "Initech"
                                             << "alice@example.com";
        QTest::newRow("empty service keeps the URI's") << ""
                                                       << " bob "
                                                       << ""
                                                       << "Acme"
                                                       << "bob";
        QTest::newRow("blank service keeps the URI's") << " \t"
                                                       << ""
                                                       << " Work "
                                                       << "Acme"
                                                       << "alice@example.com";
    }

    void typedLabelsLieOverTheURIs()
    {
        QFETCH(QString, service);
        QFETCH(QString, accountName);
        QFETCH(QString, nickname);
        QFETCH(QString, issuer);
        QFETCH(QString, expectedAccountName);
        const OTPAccount account = AddAccountRouter::manualAccount(validURI, service, accountName, nickname);
        QCOMPARE(account.issuer, issuer);
        QCOMPARE(account.accountName, expectedAccountName);
        // The nickname is stored trimmed, so " Work " becomes "Work".
        QCOMPARE(account.nickname, nickname.trimmed());
    }

    // Manual entry reports only unsupportedType for counter-based URIs and invalidKey for
    // everything else, including web addresses, export URIs and empty input; never notAnOTPCode or
    // emptyPayload.
    void manualEntryFailsOnlyAsUnsupportedOrInvalid_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<OTPImportError::Kind>("kind");
        QTest::newRow("counter-based URI") << counterURI << OTPImportError::Kind::unsupportedType;
        QTest::newRow("words outside the key alphabet") << "hello world 1" << OTPImportError::Kind::invalidKey;
        QTest::newRow("web address") << "https://example.com/" << OTPImportError::Kind::invalidKey;
        QTest::newRow("export URI") << QRImages::exportCode(0, 1, 1, {"A:a"}) << OTPImportError::Kind::invalidKey;
        QTest::newRow("empty") << "" << OTPImportError::Kind::invalidKey;
    }

    void manualEntryFailsOnlyAsUnsupportedOrInvalid()
    {
        QFETCH(QString, key);
        QFETCH(OTPImportError::Kind, kind);
        QCOMPARE(manualError(key), std::optional(kind));
    }
};

VARNELO_TEST_MAIN(TestAddAccountRouter)
#include "tst_addaccountrouter.moc"
