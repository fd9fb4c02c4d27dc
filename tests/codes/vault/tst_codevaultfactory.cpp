/*
 * Tests how CodeVaultFactory reads the keychain service and access group from an info object, and
 * which vault it builds from them. service() falls back to a fixed name, and accessGroup() yields
 * no value, unless the value is a string with non-blank text, which is then kept exactly as
 * written. makeFromInfo wraps the vault for syncing when there is a group and returns a plain
 * keychain vault when there is not. Under the test harness, makeDefault gives an in-memory vault,
 * and the build's own info resource must carry both keys.
 */
#include "codes/vault/CodeVaultFactory.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/vault/KeychainCodeVault.h"
#include "codes/vault/SyncAwareCodeVault.h"
#include "core/AppVersion.h"
#include "support/TestMain.h"

#include <QJsonArray>

class TestCodeVaultFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serviceAndAccessGroupFromTheInfoResource_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("accessGroup"); // null: none
        // The service expected whenever the value is not usable text; the access group is then
        // expected to be null.
        const QString fallback = QStringLiteral("com.quorvanel.varnelo.codes.dev");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << fallback << QString();
        QTest::newRow("a name") << QJsonValue(QStringLiteral("com.example.codes")) << "com.example.codes"
                                << "com.example.codes";
        QTest::newRow("spaces kept around a name") << QJsonValue(QStringLiteral(" TEAM.codes ")) << " TEAM.codes "
                                                   << " TEAM.codes ";
        QTest::newRow("empty text") << QJsonValue(QString()) << fallback << QString();
        // The blank check also treats the Unicode line separator as space, so this row falls back
        // like plain spaces.
        QTest::newRow("spaces and line breaks")
            << QJsonValue(QStringLiteral(" \n\t\r\u2028 ")) << fallback << QString();
        QTest::newRow("a number") << QJsonValue(42) << fallback << QString();
        QTest::newRow("true") << QJsonValue(true) << fallback << QString();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << fallback << QString();
        QTest::newRow("a list") << QJsonValue(QJsonArray{QStringLiteral("com.example.codes")}) << fallback << QString();
    }
    void serviceAndAccessGroupFromTheInfoResource()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, service);
        QFETCH(QString, accessGroup);
        QJsonObject info{{QStringLiteral("CFBundleVersion"), QStringLiteral("7")}};
        // The "absent" row leaves both keys out, so only CFBundleVersion is present in the object.
        if (!value.isUndefined()) {
            // The same value goes under both keys, so each row checks service() and accessGroup()
            // against one input.
            info.insert(CodeVaultFactory::serviceKey, value);
            info.insert(CodeVaultFactory::accessGroupKey, value);
        }

        QCOMPARE(CodeVaultFactory::service(info), service);
        const auto group = CodeVaultFactory::accessGroup(info);
        // A null expected string means accessGroup() must return no value at all; an empty but
        // present string would fail here.
        QCOMPARE(group.has_value(), !accessGroup.isNull());
        if (group)
            QCOMPARE(*group, accessGroup);
    }

    void withAnAccessGroupTheVaultCanSync()
    {
        const QJsonObject info{{CodeVaultFactory::serviceKey, QStringLiteral("com.example.codes")},
                               {CodeVaultFactory::accessGroupKey, QStringLiteral("TEAM.com.example.codes")}};

        // With a usable group, the vault is wrapped and already syncing once it is built, without
        // any further call.
        const auto vault = CodeVaultFactory::makeFromInfo(info, Facilities::inMemory);

        QVERIFY(dynamic_cast<SyncAwareCodeVault *>(vault.get()));
        QVERIFY(vault->canSync());
        QVERIFY(vault->isSyncing());
    }

    void withoutAnAccessGroupTheLoginKeyringAlone_data()
    {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QString>("service");
        QTest::newRow("no keys") << QJsonObject() << "com.quorvanel.varnelo.codes.dev";
        // A non-string group is ignored while the string service is still taken, so the vault is a
        // plain keychain one.
        QTest::newRow("a number as the access group")
            << QJsonObject{{CodeVaultFactory::serviceKey, QStringLiteral("com.example.codes")},
                           {CodeVaultFactory::accessGroupKey, 7}}
            << "com.example.codes";
        // A blank group and no service key: both fall back, the service to the fixed name.
        QTest::newRow("a blank access group") << QJsonObject{{CodeVaultFactory::accessGroupKey, QStringLiteral("  ")}}
                                              << "com.quorvanel.varnelo.codes.dev";
    }
    void withoutAnAccessGroupTheLoginKeyringAlone()
    {
        QFETCH(QJsonObject, info);
        QFETCH(QString, service);

        const auto vault = CodeVaultFactory::makeFromInfo(info, Facilities::inMemory);

        const auto *keychain = dynamic_cast<KeychainCodeVault *>(vault.get());
        QVERIFY(keychain);
        QCOMPARE(keychain->service(), service);
        QVERIFY(!vault->canSync());
        QVERIFY(!vault->isSyncing());
    }

    void underTheTestHarnessTheVaultIsInMemory()
    {
        // The in-memory result holds only under the harness, so that precondition is checked
        // first.
        QVERIFY(TestEnvironment::isRunningTests());
        const auto vault = CodeVaultFactory::makeDefault(facilitiesForThisProcess());
        QVERIFY(dynamic_cast<InMemoryCodeVault *>(vault.get()));
        QVERIFY(!vault->canSync());
    }

    void theBuildWritesBothKeysIntoTheInfoResource()
    {
        const QJsonObject info = AppVersion::info();
        QVERIFY(info.value(CodeVaultFactory::serviceKey).isString());
        QVERIFY(info.value(CodeVaultFactory::accessGroupKey).isString());
        QCOMPARE(CodeVaultFactory::service(info), QStringLiteral(BUILD_CODES_KEYCHAIN_SERVICE));
        // value_or turns "no group" into an empty string; a blank build value must yield none, and
        // any other value must come back untrimmed.
        QCOMPARE(CodeVaultFactory::accessGroup(info).value_or(QString()),
                 QStringLiteral(BUILD_CODES_KEYCHAIN_ACCESS_GROUP).trimmed().isEmpty()
                     ? QString()
                     : QStringLiteral(BUILD_CODES_KEYCHAIN_ACCESS_GROUP));
    }
};

VARNELO_TEST_MAIN(TestCodeVaultFactory)
#include "tst_codevaultfactory.moc"
