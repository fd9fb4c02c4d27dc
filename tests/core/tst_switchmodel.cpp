/*
 * Checks the pure switch model: each identifier's stored value, title, symbol name, canonical
 * position and starter flag; exact-match parsing of stored values; identity-based equality of
 * switch errors; the reconciler that decodes, merges and encodes saved layouts; and the keep-awake
 * duration table. Layouts are written as lists of "storedValue:on" or "storedValue:off" strings,
 * which describe and configsFrom convert to and from configs, so expected results read like the
 * saved list itself. canonical() and kFirstRunLayout give the reference order and the layout that
 * reconcile produces when nothing usable is saved.
 */
#include "SwitchLayoutText.h"
#include "core/KeepAwakeDuration.h"
#include "core/SwitchConfigReconciler.h"
#include "core/SwitchError.h"
#include "core/SwitchID.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Copies SwitchIDs::allCases into a list in its own order; the reconcile tests pass it as the
// canonical order to merge against.
QList<SwitchID> canonical()
{
    return QList<SwitchID>(SwitchIDs::allCases.cbegin(), SwitchIDs::allCases.cend());
}

// Expected result of reconciling an empty saved list: all fifteen switches in canonical order, on
// for exactly the seven starters (darkMode through screenSaver) and off otherwise, including the
// deploys switch. Other inputs are derived from it, so its order must match allCases.
const QStringList kFirstRunLayout = {
    "hideDesktopIcons:off", "darkMode:on",      "mirror:on",        "cleanMac:on",    "pomodoro:on",
    "localhostTracker:on",  "keepAwake:on",     "screenSaver:on",   "nightShift:off", "trueTone:off",
    "muteMicrophone:off",   "doNotDisturb:off", "stageManager:off", "emptyTrash:off", "coolifyDeploys:off",
};

} // namespace

class TestSwitchModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per switch, in canonical order; the row tag is the stored value, so a failure names
    // the switch.
    void eachSwitchHasItsStoredValueTitleSymbolAndPlace_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("systemImage");
        QTest::addColumn<bool>("starter");
        // A local table keeps the title, symbol and starter flag of one switch on one line; the
        // position is not stored but counted below.
        const struct {
            const char *raw, *title, *image;
            bool starter;
        } rows[] = {
            {"hideDesktopIcons", "Hide Desktop Icons", "square.grid.3x3", false},
            {"darkMode", "Dark Mode", "moon.stars.fill", true},
            {"mirror", "Mirror", "person.crop.square", true},
            {"cleanMac", "Clean Screen", "keyboard", true},
            {"pomodoro", "Pomodoro", "timer", true},
            {"localhostTracker", "Localhost", "network", true},
            {"keepAwake", "Keep Awake", "cup.and.saucer.fill", true},
            {"screenSaver", "Screen Saver", "sparkles.tv", true},
            {"nightShift", "Night Light", "lamp.desk.fill", false},
            {"trueTone", "True Tone", "sun.max.fill", false},
            {"muteMicrophone", "Mute Microphone", "mic.slash.fill", false},
            {"doNotDisturb", "Do Not Disturb", "moon.fill", false},
            {"stageManager", "Stage Manager", "squares.leading.rectangle", false},
            {"emptyTrash", "Empty Trash", "trash.fill", false},
            {"coolifyDeploys", "Deploys", "shippingbox.fill", false},
        };
        // Incremented once per row, so a row's position is its index in the table and must equal
        // its index in allCases.
        int position = 0;
        for (const auto &row : rows) {
            QTest::newRow(row.raw) << position++ << QString::fromLatin1(row.raw) << QString::fromLatin1(row.title)
                                   << QString::fromLatin1(row.image) << row.starter;
        }
    }
    void eachSwitchHasItsStoredValueTitleSymbolAndPlace()
    {
        QFETCH(int, position);
        QFETCH(QString, rawValue);
        QFETCH(bool, starter);
        // The count is checked first, so a switch added to the enum without a row here fails
        // instead of going untested.
        QCOMPARE(SwitchIDs::allCases.size(), size_t(15));
        // allCases is indexed by the row's position, which ties the canonical order to the table
        // order.
        const SwitchID id = SwitchIDs::allCases.at(size_t(position));
        QCOMPARE(SwitchIDs::rawValue(id), rawValue);
        QTEST(SwitchIDs::title(id), "title");
        QTEST(SwitchIDs::systemImage(id), "systemImage");
        // Round trip: parsing the stored value must give back the same identifier.
        QCOMPARE(SwitchIDs::fromRawValue(rawValue), std::optional<SwitchID>(id));
        QCOMPARE(SwitchIDs::isStarter(id), starter);
        // isStarter and starters() are checked against each other, so the flag and the list cannot
        // disagree.
        QCOMPARE(SwitchIDs::starters().contains(id), starter);
    }

    void startersAreTheSevenAfterTheFirstInCanonicalOrder()
    {
        // Seven starters, in canonical order, beginning at position 1. hideDesktopIcons at
        // position 0 is not one, and neither is any switch after screenSaver.
        const QList<SwitchID> expected = {SwitchID::darkMode,   SwitchID::mirror,           SwitchID::cleanMac,
                                          SwitchID::pomodoro,   SwitchID::localhostTracker, SwitchID::keepAwake,
                                          SwitchID::screenSaver};
        QCOMPARE(SwitchIDs::starters(), expected);
    }

    void parsingAcceptsOnlyTheExactStoredValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<SwitchID>>("expected");
        // The enum case name differs from the stored value; only the stored value in the next row
        // parses.
        QTest::newRow("case name of deploys") << "deploys" << std::optional<SwitchID>();
        QTest::newRow("stored value of deploys") << "coolifyDeploys" << std::optional<SwitchID>(SwitchID::deploys);
        // Matching is exact: no case folding and no trimming, and the empty string gives no
        // switch.
        QTest::newRow("capitalised") << "DarkMode" << std::optional<SwitchID>();
        QTest::newRow("lower case") << "darkmode" << std::optional<SwitchID>();
        QTest::newRow("padded") << " darkMode" << std::optional<SwitchID>();
        QTest::newRow("empty") << "" << std::optional<SwitchID>();
        QTest::newRow("exact") << "darkMode" << std::optional<SwitchID>(SwitchID::darkMode);
    }
    void parsingAcceptsOnlyTheExactStoredValues()
    {
        QFETCH(QString, text);
        QTEST(SwitchIDs::fromRawValue(text), "expected");
    }

    void twoErrorsWithTheSameTextAreDistinctValues()
    {
        const SwitchError first(SwitchID::darkMode, QStringLiteral("Couldn't change Dark Mode."));
        const SwitchError second(SwitchID::darkMode, QStringLiteral("Couldn't change Dark Mode."));
        // Two errors built from identical arguments compare unequal and carry different ids, while
        // a copy compares equal. Equality therefore follows the id assigned at each construction,
        // not the text.
        QVERIFY(!(first == second));
        QVERIFY(first.id() != second.id());
        const SwitchError copy = first;
        QVERIFY(copy == first);
        QCOMPARE(first.message(), QStringLiteral("Couldn't change Dark Mode."));
        // An error built without recovery text reports none.
        QCOMPARE(first.recovery(), std::optional<QString>());
    }

    void decodingFailsTheWholeListOnAnyMalformedPart_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Each row must make decodeSavedConfigs return nullopt for the whole input rather than a
        // partial list. The rows cover bad JSON, a top-level value other than an array, non-object
        // elements, and elements with a missing or wrongly typed id or isEnabled.
        QTest::newRow("empty bytes") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("switches: darkMode");
        QTest::newRow("truncated") << QByteArray(R"([{"id":"darkMode","isEnabled":true})");
        QTest::newRow("trailing garbage") << QByteArray(R"([{"id":"darkMode","isEnabled":true}] x)");
        QTest::newRow("object at top") << QByteArray(R"({"id":"darkMode","isEnabled":true})");
        QTest::newRow("string at top") << QByteArray(R"("darkMode")");
        QTest::newRow("null at top") << QByteArray("null");
        QTest::newRow("number element") << QByteArray(R"([{"id":"darkMode","isEnabled":true},3])");
        QTest::newRow("null element") << QByteArray(R"([null])");
        QTest::newRow("array element") << QByteArray(R"([["darkMode",true]])");
        QTest::newRow("missing id") << QByteArray(R"([{"isEnabled":true}])");
        QTest::newRow("missing isEnabled") << QByteArray(R"([{"id":"darkMode"}])");
        QTest::newRow("id a number") << QByteArray(R"([{"id":1,"isEnabled":true}])");
        QTest::newRow("id null") << QByteArray(R"([{"id":null,"isEnabled":true}])");
        // isEnabled must be a JSON bool; text or number spellings of true are rejected.
        QTest::newRow("isEnabled a string") << QByteArray(R"([{"id":"darkMode","isEnabled":"true"}])");
        QTest::newRow("isEnabled a number") << QByteArray(R"([{"id":"darkMode","isEnabled":1}])");
        QTest::newRow("isEnabled null") << QByteArray(R"([{"id":"darkMode","isEnabled":null}])");
        // A single bad element also rejects the valid elements around it.
        QTest::newRow("one bad among good") << QByteArray(
            R"([{"id":"darkMode","isEnabled":true},{"id":"mirror"},{"id":"pomodoro","isEnabled":false}])");
        // The type check applies even to an element whose id is unknown, so a malformed element is
        // rejected rather than silently dropped as unknown.
        QTest::newRow("bad element with unknown id") << QByteArray(R"([{"id":"warpDrive","isEnabled":"yes"}])");
    }
    void decodingFailsTheWholeListOnAnyMalformedPart()
    {
        QFETCH(QByteArray, data);
        // nullopt is distinct from an empty list: an empty array decodes successfully to an empty
        // list, as the next test shows.
        QCOMPARE(SwitchConfigReconciler::decodeSavedConfigs(data), std::nullopt);
    }

    void decodingKeepsKnownSwitchesInOrder_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        // Unknown ids are dropped without failing the decode; deploys counts as unknown here
        // because only stored values are matched.
        QTest::newRow("only unknown ids")
            << QByteArray(R"([{"id":"warpDrive","isEnabled":true},{"id":"deploys","isEnabled":true}])")
            << QStringList();
        // Dropping an entry keeps the relative order of the rest: pomodoro stays before darkMode.
        QTest::newRow("unknown among known")
            << QByteArray(
                   R"([{"id":"pomodoro","isEnabled":false},{"id":"warpDrive","isEnabled":true},{"id":"darkMode","isEnabled":true}])")
            << QStringList{"pomodoro:off", "darkMode:on"};
        // Member order and extra members do not matter; only id and isEnabled affect the result.
        QTest::newRow("extra members and any member order")
            << QByteArray(R"([ {"isEnabled": true, "note": 3, "id": "coolifyDeploys"} ])")
            << QStringList{"coolifyDeploys:on"};
        // Duplicates are not merged at decode time; both entries survive, in their order.
        QTest::newRow("duplicate kept")
            << QByteArray(R"([{"id":"mirror","isEnabled":true},{"id":"mirror","isEnabled":false}])")
            << QStringList{"mirror:on", "mirror:off"};
    }
    void decodingKeepsKnownSwitchesInOrder()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        const auto decoded = SwitchConfigReconciler::decodeSavedConfigs(data);
        QVERIFY(decoded.has_value());
        QCOMPARE(describe(*decoded), expected);
    }

    void reconcilingMergesTheSavedListWithTheCanonicalOne_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("expected");
        // With nothing saved, the result is the first-run layout, where the starter list decides
        // which switches are on.
        QTest::newRow("nothing saved: first-run layout") << QStringList() << kFirstRunLayout;
        // A complete list in reversed order: reconcile keeps the saved order and flags rather than
        // re-sorting to canonical order.
        QStringList reversed = kFirstRunLayout;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("complete list in another order kept as is") << reversed << reversed;
        // Switches absent from a non-empty saved list are appended in canonical order and switched
        // on, starter or not. The deploys switch is the exception and is appended off. Here
        // hideDesktopIcons and nightShift come back on, although the first-run layout has them
        // off.
        QTest::newRow("new switches appended, deploys hidden")
            << QStringList{"pomodoro:off", "darkMode:on"}
            << QStringList{"pomodoro:off",    "darkMode:on",         "hideDesktopIcons:on", "mirror:on",
                           "cleanMac:on",     "localhostTracker:on", "keepAwake:on",        "screenSaver:on",
                           "nightShift:on",   "trueTone:on",         "muteMicrophone:on",   "doNotDisturb:on",
                           "stageManager:on", "emptyTrash:on",       "coolifyDeploys:off"};
        // Built from the first-run layout by dropping mirror and the deploys entry and turning
        // hideDesktopIcons on. The expected output is therefore the same list with mirror appended
        // on and deploys appended off.
        QStringList withoutMirrorAndDeploys = kFirstRunLayout;
        withoutMirrorAndDeploys.removeAll(QStringLiteral("mirror:on"));
        withoutMirrorAndDeploys.removeAll(QStringLiteral("coolifyDeploys:off"));
        withoutMirrorAndDeploys.replace(0, QStringLiteral("hideDesktopIcons:on"));
        QTest::newRow("without mirror and deploys")
            << withoutMirrorAndDeploys << (withoutMirrorAndDeploys + QStringList{"mirror:on", "coolifyDeploys:off"});
        // A switch saved twice keeps both entries and is not appended again, since it is already
        // present.
        QTest::newRow("duplicate kept, nothing appended twice")
            << QStringList{"darkMode:on", "darkMode:off"}
            << QStringList{"darkMode:on",     "darkMode:off",    "hideDesktopIcons:on", "mirror:on",
                           "cleanMac:on",     "pomodoro:on",     "localhostTracker:on", "keepAwake:on",
                           "screenSaver:on",  "nightShift:on",   "trueTone:on",         "muteMicrophone:on",
                           "doNotDisturb:on", "stageManager:on", "emptyTrash:on",       "coolifyDeploys:off"};
    }
    void reconcilingMergesTheSavedListWithTheCanonicalOne()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, expected);
        // Starters are passed in as an argument, so the first-run flags come from that argument
        // rather than from the identifier table.
        const auto result = SwitchConfigReconciler::reconcile(configsFrom(saved), canonical(), SwitchIDs::starters());
        QCOMPARE(describe(result), expected);
    }

    void savedListsWithNothingUsableGiveTheFirstRunLayout_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Input that decodes but keeps no known switch is treated like nothing saved. It gets the
        // first-run layout, not the append rule that would switch everything on.
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("only unknown ids") << QByteArray(R"([{"id":"warpDrive","isEnabled":true}])");
    }
    void savedListsWithNothingUsableGiveTheFirstRunLayout()
    {
        QFETCH(QByteArray, data);
        const auto decoded = SwitchConfigReconciler::decodeSavedConfigs(data);
        QVERIFY(decoded.has_value());
        const auto result = SwitchConfigReconciler::reconcile(*decoded, canonical(), SwitchIDs::starters());
        QCOMPARE(describe(result), kFirstRunLayout);
    }

    void reconcilingDropsSavedSwitchesOutsideTheCanonicalList()
    {
        // The canonical list here holds only darkMode and mirror. The saved pomodoro is dropped,
        // mirror keeps its saved flag and position, and the missing darkMode is appended after it.
        const QList<SwitchID> current = {SwitchID::darkMode, SwitchID::mirror};
        const auto result = SwitchConfigReconciler::reconcile(configsFrom({"pomodoro:on", "mirror:off"}), current,
                                                              {SwitchID::darkMode});
        QCOMPARE(describe(result), (QStringList{"mirror:off", "darkMode:on"}));
    }

    void encodingWritesExactlyIdAndIsEnabledAndReadsBack()
    {
        // The first entry is the deploys switch, so the check on the first element below proves
        // that its stored value is written, not its case name.
        const QList<SwitchConfig> configs = configsFrom({"coolifyDeploys:on", "darkMode:off", "mirror:on"});
        const QByteArray data = SwitchConfigReconciler::encodeConfigs(configs);

        const QJsonDocument document = QJsonDocument::fromJson(data);
        QVERIFY(document.isArray());
        const QJsonArray elements = document.array();
        QCOMPARE(elements.size(), 3);
        for (const QJsonValue &element : elements) {
            QVERIFY(element.isObject());
            // QJsonObject::keys() returns the keys sorted, so this proves there are exactly these
            // two members, not the order they were written in.
            QCOMPARE(element.toObject().keys(), (QStringList{"id", "isEnabled"}));
            QVERIFY(element.toObject().value(QLatin1String("id")).isString());
            QVERIFY(element.toObject().value(QLatin1String("isEnabled")).isBool());
        }
        QCOMPARE(elements.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("coolifyDeploys"));
        // Decoding the encoded bytes gives back the same configs in the same order.
        QCOMPARE(SwitchConfigReconciler::decodeSavedConfigs(data), std::optional<QList<SwitchConfig>>(configs));
    }

    void keepAwakeDurationsHaveTheirNamesTitlesAndLengths_data()
    {
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<qint64>>("seconds");
        QTest::addColumn<int>("position");
        // Seconds are the hour count times 3600: for example, 3 hours gives 3 × 3600 = 10800.
        // indefinitely has no length and gives nullopt. position is the index in allCases().
        QTest::newRow("oneHour") << "oneHour"
                                 << "1 hour" << std::optional<qint64>(3600) << 0;
        QTest::newRow("threeHours") << "threeHours"
                                    << "3 hours" << std::optional<qint64>(10800) << 1;
        QTest::newRow("sixHours") << "sixHours"
                                  << "6 hours" << std::optional<qint64>(21600) << 2;
        QTest::newRow("twelveHours") << "twelveHours"
                                     << "12 hours" << std::optional<qint64>(43200) << 3;
        QTest::newRow("twentyFourHours") << "twentyFourHours"
                                         << "24 hours" << std::optional<qint64>(86400) << 4;
        QTest::newRow("indefinitely") << "indefinitely"
                                      << "Indefinitely" << std::optional<qint64>() << 5;
    }
    void keepAwakeDurationsHaveTheirNamesTitlesAndLengths()
    {
        QFETCH(QString, rawValue);
        const auto duration = KeepAwakeDurations::fromRawValue(rawValue);
        QVERIFY(duration.has_value());
        QCOMPARE(KeepAwakeDurations::rawValue(*duration), rawValue);
        QTEST(KeepAwakeDurations::title(*duration), "title");
        QTEST(KeepAwakeDurations::seconds(*duration), "seconds");
        QFETCH(int, position);
        // indexOf checks the order of allCases(), not just that the duration is a member.
        QCOMPARE(KeepAwakeDurations::allCases().indexOf(*duration), position);
    }

    void keepAwakeDurationParsingAcceptsOnlyTheSixNames()
    {
        // Exactly six cases. Parsing is case-sensitive, does not accept a title, and rejects the
        // empty string.
        QCOMPARE(KeepAwakeDurations::allCases().size(), 6);
        QCOMPARE(KeepAwakeDurations::fromRawValue(QStringLiteral("OneHour")), std::nullopt);
        QCOMPARE(KeepAwakeDurations::fromRawValue(QStringLiteral("1 hour")), std::nullopt);
        QCOMPARE(KeepAwakeDurations::fromRawValue(QString()), std::nullopt);
    }
};

VARNELO_TEST_MAIN(TestSwitchModel)
#include "tst_switchmodel.moc"
