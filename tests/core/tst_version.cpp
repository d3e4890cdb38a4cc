/*
 * Pins down the order that Version::compare gives to version strings, one pair of strings to a
 * data row. The rows cover missing components, pre-release tags, numbers beyond 32 bits and text
 * that is no version; ordering then checks the pair both ways round and against is_older.
 */
#include "core/Version.h"

#include <QTest>

class TestVersion : public QObject {
    Q_OBJECT
private slots:
    void ordering_data();
    void ordering();
};

void TestVersion::ordering_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("missing component is zero") << "1.0"
                                               << "1.0.0" << 0;
    QTest::newRow("patch after release") << "1.0"
                                         << "1.0.1" << -1;
    QTest::newRow("minor after patch") << "1.0.1"
                                       << "1.1" << -1;
    // As text, 1.10 would sort before 1.9; as numbers, 10 is greater than 9.
    QTest::newRow("numeric not textual") << "1.9"
                                         << "1.10" << -1;
    QTest::newRow("major") << "0.9"
                           << "1.0" << -1;
    QTest::newRow("newer stored") << "2.0"
                                  << "1.0" << 1;
    QTest::newRow("rc before release") << "1.0rc1"
                                       << "1.0" << -1;
    QTest::newRow("a before b") << "1.0a2"
                                << "1.0b1" << -1;
    QTest::newRow("b before rc") << "1.0b9"
                                 << "1.0rc1" << -1;
    QTest::newRow("tag numbers") << "1.0rc1"
                                 << "1.0rc2" << -1;
    QTest::newRow("equal tags") << "1.0rc2"
                                << "1.0.0rc2" << 0;
    // The numbers decide before the tag does: 1.1 is above 1.0, even as a pre-release.
    QTest::newRow("pre-release of next beats release") << "1.1a1"
                                                       << "1.0" << 1;
    QTest::newRow("release before next patch pre-release") << "1.0"
                                                           << "1.0.1a1" << -1;
    // The first number is 2 to the power 32: cut to 32 bits it would become 0, and the order would
    // turn round.
    QTest::newRow("long numbers") << "1.0.4294967296"
                                  << "1.0.4294967295" << 1;
    QTest::newRow("garbage orders before a version") << "garbage"
                                                     << "0.1" << -1;
    QTest::newRow("empty equals zero") << ""
                                       << "0" << 0;
}

void TestVersion::ordering() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // The result must be exactly -1, 0 or 1, and change sign when the arguments are swapped: 1.0
    // against 1.0.1 gives -1, the reverse gives 1, and is_older holds.
    QCOMPARE(Version::compare(a, b), expected);
    QCOMPARE(Version::compare(b, a), -expected);
    QCOMPARE(Version::is_older(a, b), expected < 0);
}

QTEST_APPLESS_MAIN(TestVersion)
#include "tst_version.moc"
