/*
 * Qt Test cases for the usage layer's value types and helpers: account identity and its JSON form,
 * error texts, window ids, shortening a path under the home folder, the reduced environment given
 * to the tool, the account list kept in Preferences, finding existing profile folders and creating
 * new ones. Each data-driven slot declares columns and rows in its `_data` function, and the
 * matching slot reads them with QFETCH and compares one call's result. The store cases keep one
 * Preferences shared between the store and direct reads of the stored bytes, so they can check
 * exactly what the store wrote and when. Folder cases run inside a QTemporaryDir, which is removed
 * with the test.
 */
#include "platform/Preferences.h"
#include "support/TestMain.h"
#include "usage/CLIEnvironment.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageModel.h"
#include "usage/UsageProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The usage model's values and texts, the reduced child environment, the stored account
// list and the profile folders.
class TestUsageModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Provider 0 is Claude and 1 is Codex, matching the variable chosen at the end of
    // accountIdentity. A null QString stands for the default profile. The id keeps the path
    // exactly as given, while the profile key is normalised: "/Users/me/.claude-work/" loses its
    // final "/", and "/Users/me/x/../.codex-a" resolves "x/.." to "/Users/me/.codex-a".
    void accountIdentity_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("homePath");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("profileKey");
        QTest::newRow("default claude") << 0 << QString() << "claude:default"
                                        << "claude:default";
        QTest::newRow("default codex") << 1 << QString() << "codex:default"
                                       << "codex:default";
        QTest::newRow("trailing slash") << 0 << "/Users/me/.claude-work/"
                                        << "claude:/Users/me/.claude-work/"
                                        << "claude:/Users/me/.claude-work";
        QTest::newRow("dot dot") << 1 << "/Users/me/x/../.codex-a"
                                 << "codex:/Users/me/x/../.codex-a"
                                 << "codex:/Users/me/.codex-a";
    }
    void accountIdentity()
    {
        QFETCH(int, provider);
        QFETCH(QString, homePath);
        QFETCH(QString, id);
        QFETCH(QString, profileKey);
        // Only a null string becomes std::nullopt; an empty but non-null string would still be
        // passed as a path.
        UsageAccount account{UsageProvider(provider),
                             homePath.isNull() ? std::nullopt : std::optional<QString>(homePath), QStringLiteral("L"),
                             std::nullopt};
        QCOMPARE(account.id(), id);
        QCOMPARE(account.profileKey(), profileKey);
        // The environment carries the path as given, not the normalised key, and holds exactly one
        // variable chosen by provider.
        if (homePath.isNull())
            QVERIFY(account.profileEnvironment().isEmpty());
        else
            QCOMPARE(account.profileEnvironment(),
                     (QMap<QString, QString>{{provider == 0 ? "CLAUDE_CONFIG_DIR" : "CODEX_HOME", homePath}}));
    }

    // Absent optionals are left out of the JSON. QJsonObject::keys() returns keys in sorted order,
    // so the first comparison checks both which keys are present and that homePath and email are
    // missing.
    void accountJson()
    {
        const UsageAccount bare{UsageProvider::claude, std::nullopt, QStringLiteral("Work"), std::nullopt};
        const QJsonObject json = bare.toJson();
        QCOMPARE(json.keys(), (QStringList{"label", "provider"}));
        QCOMPARE(UsageAccount::fromJson(json), bare);

        const UsageAccount full{UsageProvider::codex, QStringLiteral("/h/.codex-a"), QStringLiteral("a"),
                                QStringLiteral("a@example.com")};
        QCOMPARE(UsageAccount::fromJson(full.toJson()), full);

        // fromJson gives nothing for an unknown provider, a missing label, or a homePath that is
        // not a string.
        QVERIFY(!UsageAccount::fromJson(QJsonObject{{"provider", "gemini"}, {"label", "x"}}));
        QVERIFY(!UsageAccount::fromJson(QJsonObject{{"provider", "claude"}}));
        QVERIFY(!UsageAccount::fromJson(QJsonObject{{"provider", "claude"}, {"label", "x"}, {"homePath", 3}}));
    }

    // protocolError with no detail still yields the prefix and colon with nothing after them, and
    // a negative exit code is printed with its sign.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("claude missing") << QString(UsageError::cliMissing(UsageProvider::claude).what())
                                        << "Claude CLI isn't installed.";
        QTest::newRow("codex missing") << QString(UsageError::cliMissing(UsageProvider::codex).what())
                                       << "Codex CLI isn't installed.";
        QTest::newRow("protocol empty") << QString(UsageError::protocolError({}).what()) << "Unexpected CLI reply: ";
        QTest::newRow("negative code") << QString(UsageError::processFailed(-1).what())
                                       << "The CLI exited with code -1.";
        QTest::newRow("signed out") << QString(UsageError::signedOut().what()) << "Signed out.";
        QTest::newRow("unavailable") << QString(UsageError::unavailable().what()) << "No plan limits for this login.";
        QTest::newRow("timed out") << QString(UsageError::timedOut().what()) << "The CLI didn't answer in time.";
    }
    void errorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // A model window's id is "model." followed by the name with its case kept, so "opus" and
    // "Opus" are different windows. The week window's id does not include its percentage.
    void windowIds()
    {
        QCOMPARE(UsageWindow::model("opus", 1).id(), "model.opus");
        QCOMPARE(UsageWindow::model("Opus", 1).id(), "model.Opus");
        QVERIFY(UsageWindow::model("opus", 1) != UsageWindow::model("Opus", 1));
        QCOMPARE(UsageWindow::week(3).id(), "week");
    }

    // Only a "/" boundary makes a path lie under the home folder.
    void abbreviateHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home itself") << "/home/me"
                                     << "~";
        QTest::newRow("under home") << "/home/me/.claude-work"
                                    << "~/.claude-work";
        QTest::newRow("sibling sharing the prefix") << "/home/meg/.claude"
                                                    << "/home/meg/.claude";
        QTest::newRow("elsewhere") << "/opt/profiles/.codex-a"
                                   << "/opt/profiles/.codex-a";
    }
    // Each row is run against the home folder both with and without a trailing "/", so the result
    // must not depend on that slash.
    void abbreviateHome()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(::abbreviateHome(path, QStringLiteral("/home/me")), expected);
        QCOMPARE(::abbreviateHome(path, QStringLiteral("/home/me/")), expected);
    }

    // Without a home path the text names the product ("Claude Code", "Codex") and ignores the
    // label. A path under home gets the "~" form. "/home/meg" only shares a prefix with
    // "/home/me", so it is shown in full.
    void location()
    {
        QCOMPARE(UsageAccountText::location({UsageProvider::claude, {}, "Claude", {}}, "/home/me"),
                 "Claude Code · default profile");
        QCOMPARE(UsageAccountText::location({UsageProvider::codex, {}, "Codex", {}}, "/home/me"),
                 "Codex · default profile");
        QCOMPARE(UsageAccountText::location({UsageProvider::codex, "/home/me/.codex-a", "a", {}}, "/home/me"),
                 "~/.codex-a");
        QCOMPARE(UsageAccountText::location({UsageProvider::codex, "/home/meg/.codex-a", "a", {}}, "/home/me"),
                 "/home/meg/.codex-a");
    }

    // Rows are "NAME=value" lists that environment() turns into maps. tail is the fixed folder
    // list added to PATH after the base entries, skipping any folder already present. In
    // "allow-list", SHELL and NODE_OPTIONS are dropped, and "/usr/bin" plus tail without
    // "/usr/bin" gives the expected PATH.
    void environment_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("additions");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        const QString tail = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
        QTest::newRow("allow-list") << QStringList{"PATH=/usr/bin", "HOME=/h", "SHELL=/bin/zsh", "NODE_OPTIONS=x"}
                                    << QStringList{} << QString()
                                    << QStringList{"HOME=/h", "PATH=/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:"
                                                              "/usr/sbin:/sbin"};
        // With no PATH in the base, PATH becomes the tail alone.
        QTest::newRow("no PATH") << QStringList{} << QStringList{} << QString() << QStringList{"PATH=" + tail};
        // The empty segment and the repeated "/usr/local/bin" collapse to a single entry, followed
        // by the tail without that folder.
        QTest::newRow("duplicates and empties")
            << QStringList{"PATH=/usr/local/bin::/usr/local/bin"} << QStringList{} << QString()
            << QStringList{"PATH=/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"};
        // The tool folder comes before every base entry, and only the two tail folders missing
        // from the base are appended.
        QTest::newRow("tool folder first")
            << QStringList{"PATH=/usr/bin:/bin:/usr/sbin:/sbin"} << QStringList{} << "/Users/example/.local/bin"
            << QStringList{"PATH=/Users/example/.local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:"
                           "/usr/local/bin"};
        // Additions pass even when they are not on the allow-list, and they replace base values.
        // "PATH=/only" therefore stays as it is, with no tail added. USER is kept from the base.
        QTest::newRow("additions pass and win")
            << QStringList{"PATH=/usr/bin", "USER=me"} << QStringList{"CLAUDE_CONFIG_DIR=/p", "PATH=/only"} << QString()
            << QStringList{"CLAUDE_CONFIG_DIR=/p", "PATH=/only", "USER=me"};
    }
    void environment()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, additions);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        // section('=', 0, 0) is the text before the first "=", and section('=', 1) is everything
        // after it, including any later "=".
        const auto toMap = [](const QStringList &entries) {
            QMap<QString, QString> map;
            for (const QString &entry : entries)
                map.insert(entry.section('=', 0, 0), entry.section('=', 1));
            return map;
        };
        // An empty folder string means there is no tool folder.
        QCOMPARE(CLIEnvironment::make(toMap(base), toMap(additions),
                                      folder.isEmpty() ? std::nullopt : std::optional<QString>(folder)),
                 toMap(expected));
    }

    // Of the four entries, "gemini" is skipped. The last entry has a null homePath, which gives it
    // the id "claude:default", the same as the first, so the earlier entry is kept. That leaves
    // two accounts.
    void storeLoadsAndSkipsOneDamagedEntry()
    {
        Preferences preferences;
        // One entry with an unknown provider between two good ones, a null home path
        // (the default profile) and a later duplicate of the first.
        const QByteArray stored = R"([{"provider":"claude","label":"Claude"},
            {"provider":"gemini","label":"bad"},
            {"provider":"codex","homePath":"/h/.codex-a","label":"a"},
            {"provider":"claude","homePath":null,"label":"Again"}])";
        preferences.setData(UsageAccountStore::accountsKey, stored);
        UsageAccountStore store(preferences);
        QCOMPARE(store.accounts().size(), 2);
        QCOMPARE(store.accounts().at(0).label, "Claude");
        QCOMPARE(store.accounts().at(1).id(), "codex:/h/.codex-a");
        // Nothing is written back until a change.
        QCOMPARE(preferences.dataValue(UsageAccountStore::accountsKey), stored);
    }

    // An entry of a tool this version does not know, and a field it does not know on an
    // entry it reads, survive every rewrite: the entry where it stood, the field on its entry.
    void storeKeepsWhatItCannotRead()
    {
        // "note" and "pinned" are fields the store does not read, and "gemini" is a provider it
        // does not read.
        Preferences preferences;
        preferences.setData(UsageAccountStore::accountsKey, R"([
            {"provider":"claude","label":"Claude","note":"work laptop"},
            {"label":"Gem","provider":"gemini"},
            {"provider":"codex","homePath":"/h/.codex-a","label":"a","email":"old@x","pinned":[1,2]}])");
        UsageAccountStore store(preferences);
        QCOMPARE(store.accounts().size(), 2);
        // Parsed again on each call, so every comparison sees the bytes from the latest write.
        const auto stored = [&preferences] {
            return QJsonDocument::fromJson(*preferences.dataValue(UsageAccountStore::accountsKey)).array();
        };

        // What the app writes on its own a few seconds after start: an address the tool reported.
        QVERIFY(store.updateEmail(QStringLiteral("claude:default"), QStringLiteral("me@x")));
        // Compared as parsed JSON, so key order in the literal does not matter. The unknown gemini
        // entry is still in second place.
        QCOMPARE(stored(), QJsonDocument::fromJson(R"([
            {"provider":"claude","label":"Claude","note":"work laptop","email":"me@x"},
            {"label":"Gem","provider":"gemini"},
            {"provider":"codex","homePath":"/h/.codex-a","label":"a","email":"old@x","pinned":[1,2]}])")
                               .array());

        // A cleared address goes, the unknown field stays; a disconnected entry takes its own
        // unknown fields with it; a new account comes after everything stored.
        QVERIFY(store.replaceEmail(QStringLiteral("codex:/h/.codex-a"), std::nullopt));
        // Clearing the email removes its key, while the unread "pinned" array stays.
        QCOMPARE(stored().at(2).toObject(), QJsonDocument::fromJson(R"({"provider":"codex","homePath":"/h/.codex-a",
            "label":"a","pinned":[1,2]})")
                                                .object());
        // Disconnecting removes the whole first entry, note included. The new claude account is
        // appended after the stored gemini entry.
        store.disconnect(QStringLiteral("claude:default"));
        store.connect({UsageProvider::claude, QStringLiteral("/h/.claude-w"), QStringLiteral("w"), std::nullopt});
        QCOMPARE(stored(), QJsonDocument::fromJson(R"([
            {"label":"Gem","provider":"gemini"},
            {"provider":"codex","homePath":"/h/.codex-a","label":"a","pinned":[1,2]},
            {"provider":"claude","homePath":"/h/.claude-w","label":"w"}])")
                               .array());
        // load still returns two accounts, because the gemini entry is kept but not read.
        QCOMPARE(UsageAccountStore::load(preferences).size(), 2);
    }

    // An address longer than any address can be was kept by an earlier version from a
    // broken reply of the tool. It is only the tool's last answer, so it is dropped as the
    // list is read, and the list is written back without it at once: the preference file
    // shrinks back, the account and everything else of its entry stay. Nothing of the kind
    // is taken afterwards either.
    void storeDropsAnAddressNoAddressCanBe_data()
    {
        // The bound is 320 bytes. 308 plus the 12 characters of "@example.com" is 320 and is kept,
        // while 321 is dropped. 161 copies of U+00E9 are only 161 characters but 322 bytes in
        // UTF-8, and they are dropped, so the bound is not a character count.
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("at its bound") << QString(308, 'a') + "@example.com" << false;
        QTest::newRow("a byte past its bound") << QString(309, 'a') + "@example.com" << true;
        QTest::newRow("161 two-byte characters") << QString(161, QChar(0xE9)) << true;
        // 1 << 20 is 1,048,576 characters, large enough that dropping it shows clearly in the file
        // size below.
        QTest::newRow("1 MiB") << QString(1 << 20, 'a') << true;
    }
    void storeDropsAnAddressNoAddressCanBe()
    {
        QFETCH(QString, email);
        QFETCH(bool, dropped);
        // A real file, so its size can be measured and a second Preferences can reopen it.
        QTemporaryDir folder;
        const QString path = folder.filePath("preferences.json");
        const QJsonArray list{
            QJsonObject{{"provider", "claude"}, {"label", "Claude"}, {"email", email}, {"note", "work laptop"}},
            QJsonObject{{"provider", "codex"}, {"homePath", "/h/.codex-a"}, {"label", "a"}, {"email", "me@x"}}};
        {
            // Scoped so this instance is gone before the file is measured and opened again.
            Preferences earlier(path);
            earlier.setData(UsageAccountStore::accountsKey, QJsonDocument(list).toJson(QJsonDocument::Compact));
        }
        // In rows where nothing is dropped, the file must keep exactly this size.
        const qint64 sizeBefore = QFileInfo(path).size();

        Preferences preferences(path);
        // Building the store is the step that drops the address and writes the list back.
        UsageAccountStore store(preferences);
        QCOMPARE(store.accounts().size(), 2);
        QCOMPARE(store.accounts().at(0).email, dropped ? std::nullopt : std::optional<QString>(email));
        QCOMPARE(store.accounts().at(1).email, QStringLiteral("me@x"));
        // Only the first entry loses its email; its note stays.
        QJsonArray expected = list;
        if (dropped) {
            QJsonObject first = expected.at(0).toObject();
            first.remove("email");
            expected.replace(0, first);
        }
        // Written at once: what another run reads from the file is the list without it.
        Preferences reread(path);
        // A fresh Preferences on the same path reads what another run would read.
        QCOMPARE(QJsonDocument::fromJson(*reread.dataValue(UsageAccountStore::accountsKey)).array(), expected);
        QCOMPARE(UsageAccountStore::load(reread).at(0).email, store.accounts().at(0).email);
        // Once the long address is gone, the remaining entries fit well under 1024 bytes, which is
        // also true after the 1 MiB row.
        if (dropped)
            QVERIFY(QFileInfo(path).size() < 1024);
        else
            QCOMPARE(QFileInfo(path).size(), sizeBefore);

        // The tool's answer past the bound is not taken, for a known address or in its place.
        const QString tooLong = QString(309, 'b') + "@example.com";
        // Too-long addresses are refused by both calls, for an account that already has an address
        // and for the default claude account. The stored bytes must contain no run of the 'b's.
        QVERIFY(!store.updateEmail("codex:/h/.codex-a", tooLong));
        QVERIFY(!store.replaceEmail("codex:/h/.codex-a", tooLong));
        QVERIFY(!store.updateEmail("claude:default", tooLong));
        QCOMPARE(store.accounts().at(1).email, QStringLiteral("me@x"));
        QVERIFY(!preferences.dataValue(UsageAccountStore::accountsKey)->contains("bbbbbbbbbb"));
    }

    // Connecting a second account with the same provider and homePath, and therefore the same id,
    // changes nothing, not even the label. The saved entry has sorted keys and no email key.
    void storeChanges()
    {
        Preferences preferences;
        UsageAccountStore store(preferences);
        const UsageAccount work{UsageProvider::codex, QStringLiteral("/h/.codex-w"), QStringLiteral("w"), std::nullopt};
        store.connect(work);
        store.connect({work.provider, work.homePath, QStringLiteral("other"), std::nullopt});
        QCOMPARE(store.accounts(), QList<UsageAccount>{work});
        const QJsonArray saved =
            QJsonDocument::fromJson(*preferences.dataValue(UsageAccountStore::accountsKey)).array();
        QCOMPARE(saved.at(0).toObject().keys(), (QStringList{"homePath", "label", "provider"}));

        // A label that is blank after trimming is ignored; any other label is stored trimmed.
        store.rename(work.id(), QStringLiteral("   "));
        QCOMPARE(store.accounts().at(0).label, "w");
        store.rename(work.id(), QStringLiteral(" Work "));
        QCOMPARE(store.accounts().at(0).label, "Work");

        // updateEmail returns true only when the value changes, and nullopt does not clear an
        // existing address. replaceEmail with nullopt does clear it.
        QVERIFY(store.updateEmail(work.id(), QStringLiteral("a@x")));
        QVERIFY(!store.updateEmail(work.id(), QStringLiteral("a@x")));
        QVERIFY(!store.updateEmail(work.id(), std::nullopt));
        QCOMPARE(store.accounts().at(0).email, QStringLiteral("a@x"));
        QVERIFY(store.replaceEmail(work.id(), std::nullopt));
        QCOMPARE(store.accounts().at(0).email, std::nullopt);

        // Disconnecting an unknown id leaves the stored list as it was.
        store.disconnect(QStringLiteral("claude:nothing"));
        QCOMPARE(UsageAccountStore::load(preferences).size(), 1);
        store.disconnect(work.id());
        QVERIFY(UsageAccountStore::load(preferences).isEmpty());
    }

    // Besides real profile folders, the home holds an empty ".claude-tmp", a ".claude-" with
    // nothing after the dash, a file ".claude-notes" and a file ".codex". None of these is found.
    // The Codex folders are made b first, yet they come back as a then b.
    void discovery()
    {
        QTemporaryDir home;
        QDir dir(home.path());
        QVERIFY(dir.mkpath(".claude"));
        QVERIFY(dir.mkpath(".claude-work/projects"));
        QVERIFY(dir.mkpath(".claude-tmp"));
        QVERIFY(dir.mkpath(".claude-"));
        touch(home.filePath(".claude-notes"));
        touch(home.filePath(".codex"));
        QVERIFY(dir.mkpath(".codex-b"));
        QVERIFY(dir.mkpath(".codex-a"));
        touch(home.filePath(".codex-b/auth.json"));
        touch(home.filePath(".codex-a/auth.json"));

        const QList<UsageAccount> found = UsageDiscovery::discover(home.path());
        QStringList labels;
        for (const UsageAccount &account : found)
            labels.append(account.id().section(':', 0, 0) + '/' + account.label);
        QCOMPARE(labels, (QStringList{"claude/Claude", "claude/work", "codex/a", "codex/b"}));
        // homePath is the cleaned home path plus the folder name.
        QCOMPARE(found.at(1).homePath, QDir::cleanPath(home.path()) + "/.claude-work");
    }

    void profileCreation()
    {
        QTemporaryDir home;
        // " Café #1 " becomes the label "Café #1" and the folder ".claude-cafe-1". The é becomes
        // e, and the space and "#" together become one "-".
        const UsageAccount made = UsageProfileFactory::makeProfile(UsageProvider::claude, " Café #1 ", home.path());
        QCOMPARE(made.homePath, QDir::cleanPath(home.path()) + "/.claude-cafe-1");
        QCOMPARE(made.label, "Café #1");
        // Zero-initialised, so the fields hold known values before stat fills them.
        struct stat info {
        };
        QCOMPARE(::stat(QFile::encodeName(*made.homePath).constData(), &info), 0);
        // Only the permission bits are compared: the owner may read, write and enter, and no one
        // else has any access.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        try {
            (void)UsageProfileFactory::makeProfile(UsageProvider::claude, "cafe 1", home.path());
            QFAIL("a taken name was accepted");
        } catch (const UsageProfileFactory::Failure &failure) {
            QCOMPARE(failure.kind(), UsageProfileFactory::Failure::Kind::alreadyExists);
        }
        // Both labels give the same failure message, so the non-Latin letters in "日本" count as
        // none here.
        for (const QString &label : {QStringLiteral("#!?"), QStringLiteral("日本")}) {
            try {
                (void)UsageProfileFactory::makeProfile(UsageProvider::codex, label, home.path());
                QFAIL("a label without letters or digits was accepted");
            } catch (const UsageProfileFactory::Failure &failure) {
                QCOMPARE(failure.message(), "Use letters or numbers in the name.");
            }
        }
        // The slug lowercases and joins the words with "-".
        QCOMPARE(UsageProfileFactory::slug("Work Account"), "work-account");
    }

    // The "~" form names the home folder only on a "/" boundary.
    void alreadyExistsText()
    {
        // The message uses the same "~" shortening as abbreviateHome.
        QCOMPARE(UsageProfileFactory::Failure::alreadyExists("/home/me/.claude-x", "/home/me").message(),
                 "~/.claude-x already exists.");
        QCOMPARE(UsageProfileFactory::Failure::alreadyExists("/home/meg/.claude-x", "/home/me").message(),
                 "/home/meg/.claude-x already exists.");
    }

private:
    // Creates an empty file, or truncates an existing one. A failing QVERIFY here only returns
    // from this helper, but the failure is still recorded for the running case.
    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

VARNELO_TEST_MAIN(TestUsageModel)
#include "tst_usagemodel.moc"
