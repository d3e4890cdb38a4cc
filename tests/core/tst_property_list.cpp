#include "TestSupport.h"
#include "plist/PropertyList.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace TestSupport;

namespace {

const QStringList INFO_KEYS = {"CFBundleName", "CFBundleIdentifier", "CFBundleExecutable"};

// A value with every kind of element, nested.
QVariantMap rich_value() {
    return {
        {"text", QString("Zèbra 🦓 <&> \"quoted\" 'single'")},
        {"empty", QString()},
        {"negative", qint64(-42)},
        {"large", qint64(std::numeric_limits<qint64>::max())},
        {"real", 1765789234.567891},
        {"yes", true},
        {"no", false},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(12, 30, 5), QTimeZone::utc())},
        {"data", QByteArray("\x00\x01\xFF bytes", 9)},
        {"list", QVariantList{1, QString("two"), QVariantList{}, QVariantMap{{"k", 3}}}},
        {"dict", QVariantMap{{"inner", QVariantMap{{"deeper", QVariantList{true}}}}}},
    };
}

QByteArray xml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

QString hostile(const QString& bundle) {
    return QString(OMBRIX_HOSTILE_ROOT) + "/Applications/Hostile/" + bundle +
           ".app/Contents/Info.plist";
}

// Compares the way the values mean it: integers of either width by value.
bool same(const QVariant& a, const QVariant& b) {
    const auto integral = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
               v.typeId() == QMetaType::ULongLong;
    };
    if (integral(a) && integral(b)) {
        return a.toString() == b.toString();
    }
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size()) {
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.keys() != y.keys()) {
            return false;
        }
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!same(it.value(), y.value(it.key()))) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

} // namespace

class TestPropertyList : public QObject {
    Q_OBJECT
private slots:
    void both_forms_read_back_what_was_written_data();
    void both_forms_read_back_what_was_written();
    void every_cut_of_a_file_is_refused_safely_data();
    void every_cut_of_a_file_is_refused_safely();
    void xml_forms_data();
    void xml_forms();
    void hostile_bundles_data();
    void hostile_bundles();
};

void TestPropertyList::both_forms_read_back_what_was_written_data() {
    QTest::addColumn<bool>("binary");
    QTest::newRow("XML") << false;
    QTest::newRow("binary") << true;
}

void TestPropertyList::both_forms_read_back_what_was_written() {
    QFETCH(bool, binary);
    const QVariantMap value = rich_value();
    const QByteArray file = binary ? PropertyList::to_binary(value) : PropertyList::to_xml(value);
    const auto back = PropertyList::parse_dict(file);
    QVERIFY(back.has_value());
    QCOMPARE(back->keys(), value.keys());
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        QVERIFY2(same(back->value(it.key()), it.value()), qPrintable(it.key()));
    }
    QCOMPARE(back->value("negative").typeId(), QMetaType::LongLong);

    // Only the keys asked for, and only scalars.
    QTemporaryDir dir;
    write_file(dir.filePath("Info.plist"), file);
    const auto keys =
        PropertyList::read_keys_file(dir.filePath("Info.plist"), {"text", "list", "yes", "absent"});
    QVERIFY(keys.has_value());
    QCOMPARE(keys->keys(), QStringList({"text", "yes"}));
    QCOMPARE(keys->value("text"), value.value("text"));
}

void TestPropertyList::every_cut_of_a_file_is_refused_safely_data() {
    QTest::addColumn<bool>("binary");
    QTest::newRow("XML") << false;
    QTest::newRow("binary") << true;
}

void TestPropertyList::every_cut_of_a_file_is_refused_safely() {
    // A file cut off anywhere (a copy interrupted, a disk that filled) never
    // reads as something else, nor past its end (the sanitizer build checks).
    QFETCH(bool, binary);
    const QVariantMap value{{"CFBundleName", "Safari"},
                            {"CFBundleIdentifier", "com.apple.Safari"},
                            {"list", QVariantList{1, 2.5, QString("three")}},
                            {"nested", QVariantMap{{"yes", true}}}};
    const QByteArray file = binary ? PropertyList::to_binary(value) : PropertyList::to_xml(value);
    for (qsizetype length = 0; length < file.size(); ++length) {
        const QByteArray cut = file.left(length);
        const auto read = PropertyList::parse(QByteArray(cut.constData(), cut.size()));
        // The XML form may end early after its last element; the rest is
        // optional closing text.
        QVERIFY2(!read || (!binary && same(*read, value)), qPrintable(QString::number(length)));
    }
    QVERIFY(PropertyList::parse(file).has_value());
}

void TestPropertyList::xml_forms_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("expected");

    const QVariant refused;
    QTest::newRow("comments, CDATA, entities")
        << xml("<!-- note --><dict><key>a&amp;b</key><!-- between --><string>x<![CDATA[<y>]]>"
               "&#x1F993;&#65;&lt;</string></dict>")
        << true << QVariant(QVariantMap{{"a&b", QString("x<y>🦓A<")}});
    QTest::newRow("document type with a subset")
        << QByteArray("<!DOCTYPE plist [ <!ENTITY x \"y\"> ]><plist><array><true/><false></false>"
                      "</array></plist>")
        << true << QVariant(QVariantList{true, false});
    QTest::newRow("without the plist element") << QByteArray("<array><integer>5</integer></array>")
                                               << true << QVariant(QVariantList{qint64(5)});
    QTest::newRow("empty containers and texts")
        << xml("<dict><key>a</key><array/><key>d</key><dict/><key>s</key><string/></dict>") << true
        << QVariant(QVariantMap{{"a", QVariantList{}}, {"d", QVariantMap{}}, {"s", QString()}});
    QTest::newRow("an unreadable number stays an empty value")
        << xml("<dict><key>n</key><integer>abc</integer><key>ok</key><integer>0x10</integer>"
               "</dict>")
        << true << QVariant(QVariantMap{{"n", QVariant()}, {"ok", qint64(16)}});
    QTest::newRow("integer past 63 bits") << xml("<integer>18446744073709551615</integer>") << true
                                          << QVariant(quint64(std::numeric_limits<quint64>::max()));
    QTest::newRow("integer past 64 bits")
        << xml("<integer>20000000000000000000</integer>") << true << QVariant(QVariant());
    QTest::newRow("NUL as an entity") << xml("<string>a&#0;b</string>") << false << refused;
    QTest::newRow("NUL as a byte")
        << xml(literal_bytes("<string>a\0b</string>")) << false << refused;
    QTest::newRow("surrogate half as an entity")
        << xml("<string>&#xD800;</string>") << false << refused;
    QTest::newRow("unknown entity") << xml("<string>&nbsp;</string>") << false << refused;
    QTest::newRow("invalid UTF-8") << xml("<string>\xC3\x28</string>") << false << refused;
    QTest::newRow("UTF-8 cut at the end of a text")
        << xml("<string>Caf\xC3</string>") << false << refused;
    QTest::newRow("mismatched end tag")
        << xml("<array><string>x</array></string>") << false << refused;
    QTest::newRow("unclosed container")
        << xml("<dict><key>a</key><string>x</string>") << false << refused;
    QTest::newRow("key without value") << xml("<dict><key>a</key></dict>") << false << refused;
    QTest::newRow("value without key")
        << xml("<dict><string>x</string></dict>") << false << refused;
    QTest::newRow("unknown element") << xml("<dict><key>a</key><blob/></dict>") << false << refused;
    QTest::newRow("text outside elements") << xml("<array>text<true/></array>") << false << refused;
    QTest::newRow("nested past the limit")
        << xml(QByteArray(65 * 7, 'x').replace("xxxxxxx", "<array>") +
               QByteArray(65 * 8, 'x').replace("xxxxxxxx", "</array>"))
        << false << refused;
    QTest::newRow("empty") << QByteArray() << false << refused;
}

void TestPropertyList::xml_forms() {
    QFETCH(QByteArray, file);
    QFETCH(bool, accepted);
    QFETCH(QVariant, expected);
    const auto read = PropertyList::parse(file);
    QCOMPARE(read.has_value(), accepted);
    if (!accepted) {
        return;
    }
    QVERIFY2(same(*read, expected), qPrintable(read->toString()));
}

void TestPropertyList::hostile_bundles_data() {
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<bool>("whole");    // the whole file reads
    QTest::addColumn<QVariant>("name"); // CFBundleName read for the catalogue; invalid: refused
    const QVariant refused;
    QTest::newRow("NUL in a text") << "Nul Text" << false << refused;
    QTest::newRow("NUL in a wide text and a key") << "Nul Wide Text" << false << refused;
    QTest::newRow("NUL byte in XML") << "Nul In XML" << false << refused;
    QTest::newRow("NUL entity in XML") << "Nul Entity" << false << refused;
    QTest::newRow("200,000 levels, 3 MB") << "Deep" << false << refused;
    QTest::newRow("60,000 levels within the size limit") << "Deep Within Limit" << false << refused;
    QTest::newRow("link to /dev/zero") << "Endless" << false << refused;
    QTest::newRow("pipe") << "Pipe" << false << refused;
    QTest::newRow("a million references, 4 MB") << "Million References" << false << refused;
    QTest::newRow("250,000 references within the size limit")
        << "Many References" << false << QVariant("Many References");
    QTest::newRow("2^22 values through shared references")
        << "Exponential" << false << QVariant("Exponential");
    QTest::newRow("an array that holds itself") << "Cycle" << false << QVariant("Cycle");
    QTest::newRow("cut off") << "Truncated" << false << refused;
    QTest::newRow("600,000-character name")
        << "Long Name" << true << QVariant(QString(600000, 'L'));
}

void TestPropertyList::hostile_bundles() {
    QFETCH(QString, bundle);
    QFETCH(bool, whole);
    QFETCH(QVariant, name);
    const QString path = hostile(bundle);
    QCOMPARE(PropertyList::read_dict_file(path).has_value(), whole);
    const auto keys = PropertyList::read_keys_file(path, INFO_KEYS);
    QCOMPARE(keys.has_value(), name.isValid());
    if (keys) {
        QCOMPARE(keys->value("CFBundleName"), name);
    }
}

QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_property_list.moc"
