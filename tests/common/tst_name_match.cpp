// The one matcher of the menu's filter, the search window and the organizer:
// which names a typed text finds, in which order, and which letters matched.

#include "namematch/NameMatch.h"

#include <QHash>
#include <QTest>

using Ranges = QList<std::pair<qsizetype, qsizetype>>;

// Qt Test runs each slot once for every row that the slot of the same name plus _data fills in.
// order() checks whole result lists through rank(); the other two check one app at a time through
// best().
class TestNameMatch : public QObject {
    Q_OBJECT
private slots:
    void order_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");    // in the menu's order
        QTest::addColumn<QVariantMap>("launches"); // name -> how much it was used
        QTest::addColumn<QStringList>("found");
        const QVariantMap none;
        // Keynote comes first in the menu but holds "no" only from its fourth letter, so the fit
        // has to move Notes ahead of it; Numbers has no "no" and drops out.
        QTest::newRow("a prefix before a substring")
            << "no" << QStringList{"Keynote", "Notes", "Numbers"} << none
            << QStringList{"Notes", "Keynote"};
        QTest::newRow("the exact name first")
            << "notes" << QStringList{"Notes Pro", "Notes", "Sticky Notes"} << none
            << QStringList{"Notes", "Notes Pro", "Sticky Notes"};
        QTest::newRow("word starts") << "vsc" << QStringList{"Xcode", "Visual Studio Code", "VLC"}
                                     << none << QStringList{"Visual Studio Code"};
        // VLC is one letter away from vsc, the same distance as Notes from notez below, which is
        // forgiven at five letters.
        QTest::newRow("three letters forgive no error")
            << "vsc" << QStringList{"VLC"} << none << QStringList{};
        QTest::newRow("camel case starts a word")
            << "gb" << QStringList{"Google Chrome", "GarageBand", "Gbox"} << none
            << QStringList{"Gbox", "GarageBand"};
        // The p starts Photoshop, the 2 starts the digits, and the 4 simply follows it.
        QTest::newRow("a digit after a letter starts a word")
            << "p24" << QStringList{"Photos", "Photoshop2024"} << none
            << QStringList{"Photoshop2024"};
        QTest::newRow("a word start before a substring")
            << "code" << QStringList{"Xcode", "Visual Studio Code"} << none
            << QStringList{"Visual Studio Code", "Xcode"};
        // Network Utilities gives N and t from its first word and e and s from the end of its
        // second, so it fits, but behind the closer Notes.
        QTest::newRow("letters with others between")
            << "ntes" << QStringList{"Keynote", "Network Utilities", "Notes", "Maps"} << none
            << QStringList{"Notes", "Network Utilities"}; // Keynote: not from a word's start
        QTest::newRow("a letter the name lacks")
            << "notez" << QStringList{"Maps", "Notes"} << none << QStringList{"Notes"};
        // Compared place by place, ntoes and Notes differ twice, yet a swap of neighbours is
        // forgiven, while the wrong x and z of nxtze in the next row are not.
        QTest::newRow("two letters swapped")
            << "ntoes" << QStringList{"Maps", "Notes"} << none << QStringList{"Notes"};
        QTest::newRow("two errors are too many")
            << "nxtze" << QStringList{"Notes"} << none << QStringList{};
        QTest::newRow("letter case") << "CAL" << QStringList{"Calculator", "Calendar", "iCal"}
                                     << none << QStringList{"Calculator", "Calendar", "iCal"};
        QTest::newRow("accents, either way") << "éDI" << QStringList{"TextEdit", "Éditeur de texte"}
                                             << none << QStringList{"Éditeur de texte", "TextEdit"};
        // ß folds to ss, so the name begins with strasse; plain lower-casing would keep the ß and
        // miss it.
        QTest::newRow("full case folding") << "strasse" << QStringList{"Maps", "Straßenkarte"}
                                           << none << QStringList{"Straßenkarte"};
        QTest::newRow("every word, any order")
            << "code studio" << QStringList{"Visual Studio Code", "Xcode"} << none
            << QStringList{"Visual Studio Code"};
        // Notes and Notion both begin with the text, so 170 against 0 decides between them.
        // Keynote's 500 does not help, as its fit is worse.
        QTest::newRow("ties go to the app used more")
            << "no" << QStringList{"Notes", "Notion", "Keynote"}
            << QVariantMap{{"Notion", 170.0}, {"Keynote", 500.0}}
            << QStringList{"Notion", "Notes", "Keynote"};
        QTest::newRow("use never lifts a worse fit")
            << "notes" << QStringList{"Sticky Notes", "Notes"} << QVariantMap{{"Sticky Notes", 900}}
            << QStringList{"Notes", "Sticky Notes"};
        QTest::newRow("then the menu's order") << "photo" << QStringList{"Photo Lab", "Photo Box"}
                                               << none << QStringList{"Photo Lab", "Photo Box"};
        QTest::newRow("spaces around")
            << "  maps " << QStringList{"Maps"} << none << QStringList{"Maps"};
        // An empty text, or one that is empty once trimmed, finds nothing rather than everything.
        QTest::newRow("nothing typed") << "" << QStringList{"Maps"} << none << QStringList{};
        QTest::newRow("only spaces") << "   " << QStringList{"Maps"} << none << QStringList{};
        QTest::newRow("no fit") << "zqx" << QStringList{"Maps", "Notes"} << none << QStringList{};
    }
    void order() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QFETCH(QVariantMap, launches);
        QList<NameMatch::Forms> apps;
        for (const QString& name : names) {
            apps.append(NameMatch::prepare({name}));
        }
        // A name without an entry gives an invalid QVariant, which converts to 0 and so counts as
        // unused.
        const auto used = [&](qsizetype i) { return launches.value(names[i]).toDouble(); };
        QStringList found;
        // rank() gives indexes into apps, which runs parallel to names.
        for (const qsizetype i : NameMatch::rank(apps, typed, used)) {
            found.append(names[i]);
        }
        QTEST(found, "found");
    }

    // The letters painted bold: places in the shown name, whatever the
    // folding did to it; none when another of the app's names fit.
    void matched_letters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names"); // the shown one first
        // Pairs of start and length, counted in UTF-16 units of the shown name.
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("word starts")
            << "vsc" << QStringList{"Visual Studio Code"} << Ranges{{0, 1}, {7, 1}, {14, 1}};
        QTest::newRow("a prefix") << "not" << QStringList{"Notes"} << Ranges{{0, 3}};
        QTest::newRow("the letters apart")
            << "ntes" << QStringList{"Notes"} << Ranges{{0, 1}, {2, 3}};
        // Six typed letters cover five shown ones, since the ß takes two s.
        QTest::newRow("ß typed as ss") << "strass" << QStringList{"Straßenkarte"} << Ranges{{0, 5}};
        // 𝔸 takes units 2 and 3 and b takes unit 4, so the range is three long and does not split
        // the pair.
        QTest::newRow("a letter of two units") << "𝔸b" << QStringList{"x 𝔸bc"} << Ranges{{2, 3}};
        QTest::newRow("ranked by another name, the shown one's letters")
            << "secret" << QStringList{"Secret Tool", "secret"} << Ranges{{0, 6}};
        // The match holds through Calculator, yet nothing is marked, as the shown Rechner does not
        // fit calc.
        QTest::newRow("found by another name")
            << "calc" << QStringList{"Rechner", "Calculator"} << Ranges{};
    }
    void matched_letters() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        const NameMatch::Match match =
            NameMatch::best(NameMatch::prepare(names), NameMatch::Query(typed));
        QVERIFY(match);
        QTEST(NameMatch::shownRanges(match), "ranges");
    }

    // Hostile or odd input costs nothing: long names, long texts, marks only.
    void odd_input_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("a long text") << QString(300, 'a') << QString(255, 'a') << false;
        // The two letters sit at 254 and 255, so a long name must be searched to its very end.
        QTest::newRow("a long name") << "ab" << QString(254, 'x') + "ab" << true;
        QTest::newRow("letters spread thin")
            << "abcdefghij" << QString("a b c d e f g h i j").repeated(12) << true;
        QTest::newRow("combining marks only") << "\u0301\u0301"
                                              << "e\u0301" << false;
        // 41 typed letters meet 120 one-letter words: each a is a possible start, and as the name
        // has no c, no start can give an exact fit.
        QTest::newRow("many word starts to try") // found with the c left out
            << QString("ab").repeated(20) + "c" << QString("a b ").repeated(60) << true;
    }
    void odd_input() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QTEST(bool(NameMatch::best(NameMatch::prepare({name}), NameMatch::Query(typed))), "found");
    }
};

QTEST_GUILESS_MAIN(TestNameMatch)
#include "tst_name_match.moc"
