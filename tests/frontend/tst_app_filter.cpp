// Which apps the menu's type-to-filter finds, and in which order.

#include "model/AppFilter.h"

#include <QTest>

namespace {

// Each item gets only an id and a name. Other names, such as altNames and bundleID, stay at their
// defaults until a test sets them.
QList<TreeItem> apps(const QStringList& names) {
    QList<TreeItem> items;
    for (const QString& name : names) {
        TreeItem item;
        item.id = name + "#id";
        item.name = name;
        items.append(item);
    }
    return items;
}

// Keeps the order of the items, so comparing its result checks the ranking as well as which apps
// were found.
QStringList names_of(const QList<TreeItem>& items) {
    QStringList names;
    for (const TreeItem& item : items) {
        names.append(item.name);
    }
    return names;
}

// The menu's All Apps, in its order.
const QStringList ALL = {
    "Calculator", "Calendar",     "Éditeur de texte", "Final Cut Pro",      "Maps",  "Photo Booth",
    "Photos",     "Straßenkarte", "TextEdit",         "Visual Studio Code", "Xcode", "Atlas"};

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data. The typed
// column is the input, and found is the exact list expected, order included.
class TestAppFilter : public QObject {
    Q_OBJECT
private slots:
    void matches_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("start of a name") << "cal" << QStringList{"Calculator", "Calendar"};
        QTest::newRow("other letter case") << "CAL" << QStringList{"Calculator", "Calendar"};
        QTest::newRow("accent ignored") << "edi" << QStringList{"Éditeur de texte", "TextEdit"};
        QTest::newRow("accent typed") << "éDI" << QStringList{"Éditeur de texte", "TextEdit"};
        // The ß folds to two letters, so the typed text is longer than the part of the name it
        // matches.
        QTest::newRow("full folding") << "strasse" << QStringList{"Straßenkarte"};
        QTest::newRow("every word, any order")
            << "code studio" << QStringList{"Visual Studio Code"};
        // Photo Booth has no "cut" and Final Cut Pro has no "photo"; one word alone is not enough.
        QTest::newRow("a word missing") << "photo cut" << QStringList{};
        // "ode" starts at index 2 in Xcode and at 15 in Visual Studio Code, so the menu order of
        // the two is reversed.
        QTest::newRow("inside words only, the earlier place first")
            << "ode" << QStringList{"Xcode", "Visual Studio Code"};
        // Atlas stands last in ALL, yet comes before Calculator, which has "at" only at index 6.
        QTest::newRow("start of a word before inside")
            << "at" << QStringList{"Atlas", "Calculator"};
        QTest::newRow("the name's start before a word's")
            << "text" << QStringList{"TextEdit", "Éditeur de texte"};
        QTest::newRow("menu order within a fit") << "photo" << QStringList{"Photo Booth", "Photos"};
        QTest::newRow("spaces around") << "  maps  " << QStringList{"Maps"};
        // Empty input finds no rows, not the whole list.
        QTest::newRow("nothing typed") << "" << QStringList{};
        QTest::newRow("only spaces") << "   " << QStringList{};
        QTest::newRow("no match") << "zqx" << QStringList{};
    }
    void matches() {
        QFETCH(QString, typed);
        QTEST(names_of(AppFilter::matches(apps(ALL), typed)), "found");
    }

    // The rows carry the letters of the shown name that matched, for bold.
    void rows_carry_their_matched_letters() {
        const QList<TreeItem> found = AppFilter::matches(apps(ALL), "vsc");
        // A failed compare returns from the slot, so found[0] is read only when there is a row.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].name, QString("Visual Studio Code"));
        // Each pair is a start index and a length: V at 0, S at 7 and C at 14, one letter each.
        const QList<std::pair<qsizetype, qsizetype>> bold{{0, 1}, {7, 1}, {14, 1}};
        QCOMPARE(found[0].matchedLetters, bold);
        QVERIFY(apps(ALL)[0].matchedLetters.isEmpty()); // only a filter's rows
    }

    // An app is found by every name it has: the one shown (here German),
    // its English one, its bundle identifier's last part; a typed word never
    // runs from one name into the next.
    void every_name_finds_the_app_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("shown name") << "rech" << QStringList{"Rechner"};
        QTest::newRow("English name") << "calcul" << QStringList{"Rechner"};
        QTest::newRow("identifier's last part") << "vscode" << QStringList{"Visual Studio Code"};
        // Each word fits one of Rechner's names, but no single name holds both.
        QTest::newRow("words of two names do not add up") << "rechner calculator" << QStringList{};
        QTest::newRow("not across the end of a name") << "rechnercalc" << QStringList{};
        QTest::newRow("not the identifier's other parts") << "microsoft" << QStringList{};
        // "Code" starts a word in Visual Studio Code but lies inside Xcode, so the order of the
        // rows is reversed.
        QTest::newRow("a start in any name before inside")
            << "code" << QStringList{"Visual Studio Code", "Xcode"};
    }
    void every_name_finds_the_app() {
        QFETCH(QString, typed);
        // The indexes below follow the order of this list.
        QList<TreeItem> rows = apps({"Xcode", "Rechner", "Visual Studio Code"});
        rows[0].bundleID = "com.apple.dt.Xcode";
        rows[1].altNames = {"Calculator"};
        rows[1].bundleID = "com.apple.calculator";
        rows[2].bundleID = "com.microsoft.VSCode";
        QTEST(names_of(AppFilter::matches(rows, typed)), "found");
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestAppFilter)
#include "tst_app_filter.moc"
