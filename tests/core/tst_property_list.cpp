/*
 * Runs the property list parser and writer over XML, binary and old-style text input, and checks
 * both what is accepted and what is refused. The tests are table driven: a data slot fills rows of
 * input and expected result, and the slot it belongs to parses one row at a time. Refusal shows as
 * an empty optional, so the tests look at has_value() before they touch the result. Parsed values
 * are mostly compared through same(), which ignores the width of integers. The last group reads
 * prepared bundles from disk, both whole and for a few keys only, since a file refused as a whole
 * may still give up its name.
 */
#include "TestSupport.h"
#include "plist/PropertyList.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace TestSupport;

namespace {

// What hostile_bundles() asks read_keys_file() for; only CFBundleName is compared afterwards.
const QStringList INFO_KEYS = {"CFBundleName", "CFBundleIdentifier", "CFBundleExecutable"};

// A value with every kind of element, nested.
QVariantMap rich_value() {
    // The 1 and 3 in the nested containers are plain ints while the parser gives 64-bit integers,
    // which is why the result has to go through same(). The byte array states its length, 3 + 6 =
    // 9, because its first byte is NUL and would otherwise end it at once.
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

// Takes bytes, not a QString, so that rows can put invalid UTF-8 or a NUL into the body. The
// declaration claims UTF-8 whatever the body holds.
QByteArray xml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

// The text in UTF-16 of either byte order, with or without a byte-order mark.
QByteArray utf16(const QString& text, bool big_endian, bool mark) {
    // Works on code units, so a character beyond U+FFFF leaves as its two surrogates, each in the
    // chosen byte order.
    QByteArray out;
    if (mark) {
        // The mark is U+FEFF written in the same order as the text: FE FF for big-endian, FF FE
        // for little-endian.
        out = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    }
    for (const QChar c : text) {
        // For é, U+00E9, high is 00 and low is E9: big-endian gives 00 E9, little-endian E9 00.
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        out.append(big_endian ? high : low);
        out.append(big_endian ? low : high);
    }
    return out;
}

QString hostile(const QString& bundle) {
    // OMBRIX_HOSTILE_ROOT must be defined by the build as a string literal. The argument is the
    // bundle's folder name without its .app ending.
    return QString(OMBRIX_HOSTILE_ROOT) + "/Applications/Hostile/" + bundle +
           ".app/Contents/Info.plist";
}

// Compares the way the values mean it: integers of either width by value.
bool same(const QVariant& a, const QVariant& b) {
    // Bool and double are left out on purpose of the comparison by value; they go to the plain
    // equality at the end.
    const auto integral = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
               v.typeId() == QMetaType::ULongLong;
    };
    if (integral(a) && integral(b)) {
        // Comparing decimal text needs no common type: 18446744073709551615 and -1 stay different,
        // though a cast to one 64-bit type would make them equal.
        return a.toString() == b.toString();
    }
    // Lists are walked element by element so that integers inside them also compare by value. A
    // list against anything else falls through to the last line.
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
        // QVariantMap hands out its keys sorted, so this one comparison covers the number of
        // entries and their names. After it, the lookup in y cannot miss.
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
    // Text, dates, bytes, reals, booleans and invalid values end here, as do pairs of unlike
    // types, where QVariant's own rules decide.
    return a == b;
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once for
// each row. The pair is matched by name alone, so both must be renamed together.
class TestPropertyList : public QObject {
    Q_OBJECT
private slots:
    void both_forms_read_back_what_was_written_data();
    void both_forms_read_back_what_was_written();
    void every_cut_of_a_file_is_refused_safely_data();
    void every_cut_of_a_file_is_refused_safely();
    void xml_forms_data();
    void xml_forms();
    void text_forms_data();
    void text_forms();
    void strings_files_data();
    void strings_files();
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
    // parse_dict() is not told which form it gets; it has to see that from the bytes.
    const QByteArray file = binary ? PropertyList::to_binary(value) : PropertyList::to_xml(value);
    const auto back = PropertyList::parse_dict(file);
    QVERIFY(back.has_value());
    // The loop below walks only the written keys, so an extra key in the result would go unnoticed
    // without this. Both sides are sorted, so it says nothing about the order in the file.
    QCOMPARE(back->keys(), value.keys());
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        QVERIFY2(same(back->value(it.key()), it.value()), qPrintable(it.key()));
    }
    // same() accepts three integer types, so the type that callers receive is pinned down
    // separately.
    QCOMPARE(back->value("negative").typeId(), QMetaType::LongLong);

    // Only the keys asked for, and only scalars.
    QTemporaryDir dir;
    write_file(dir.filePath("Info.plist"), file);
    // "list" is in the file but is an array, and "absent" is not there at all. Neither may appear
    // in the result, and neither may make the call fail.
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
    // Kept small because the loop parses the file once for each of its bytes, yet it has text,
    // numbers, a list and a nested dictionary for the cuts to fall into.
    const QVariantMap value{{"CFBundleName", "Safari"},
                            {"CFBundleIdentifier", "com.apple.Safari"},
                            {"list", QVariantList{1, 2.5, QString("three")}},
                            {"nested", QVariantMap{{"yes", true}}}};
    const QByteArray file = binary ? PropertyList::to_binary(value) : PropertyList::to_xml(value);
    // Starts at 0, the empty file, and stops one byte short of the whole, which is checked after
    // the loop.
    for (qsizetype length = 0; length < file.size(); ++length) {
        const QByteArray cut = file.left(length);
        // The parser gets the cut in a buffer of its own, so that reading too far leaves the
        // allocation instead of finding the rest of the file. For the binary form no cut may be
        // accepted at all, as its trailer stands at the very end.
        const auto read = PropertyList::parse(QByteArray(cut.constData(), cut.size()));
        // The XML form may end early after its last element; the rest is
        // optional closing text.
        QVERIFY2(!read || (!binary && same(*read, value)), qPrintable(QString::number(length)));
    }
    // Without this the loop would also pass if the parser refused the complete file.
    QVERIFY(PropertyList::parse(file).has_value());
}

void TestPropertyList::xml_forms_data() {
    QTest::addColumn<QByteArray>("file");
    // Needs a column of its own, because an accepted file can hold an invalid QVariant, as in the
    // row for an integer past 64 bits. An invalid expected value therefore cannot stand for
    // refusal here.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("expected");

    const QVariant refused;
    // One string is put together from five pieces: x, the CDATA text taken literally, then
    // U+1F993, character 65 (A) and the less-than sign. The comment between key and value must not
    // break up the pair.
    QTest::newRow("comments, CDATA, entities")
        << xml("<!-- note --><dict><key>a&amp;b</key><!-- between --><string>x<![CDATA[<y>]]>"
               "&#x1F993;&#65;&lt;</string></dict>")
        << true << QVariant(QVariantMap{{"a&b", QString("x<y>🦓A<")}});
    // The subset contains a closing angle bracket of its own, so skipping the document type up to
    // the first one would stop too early. The false element is written with a separate end tag,
    // which must read like the short form.
    QTest::newRow("document type with a subset")
        << QByteArray("<!DOCTYPE plist [ <!ENTITY x \"y\"> ]><plist><array><true/><false></false>"
                      "</array></plist>")
        << true << QVariant(QVariantList{true, false});
    QTest::newRow("without the plist element") << QByteArray("<array><integer>5</integer></array>")
                                               << true << QVariant(QVariantList{qint64(5)});
    // The expected text is a null QString, which compares equal to an empty one, so the row does
    // not tell the two apart.
    QTest::newRow("empty containers and texts")
        << xml("<dict><key>a</key><array/><key>d</key><dict/><key>s</key><string/></dict>") << true
        << QVariant(QVariantMap{{"a", QVariantList{}}, {"d", QVariantMap{}}, {"s", QString()}});
    // The bad number costs only its own value: the key n stays with an invalid QVariant, and the
    // next entry is still read, with hexadecimal 10 giving 16.
    QTest::newRow("an unreadable number stays an empty value")
        << xml("<dict><key>n</key><integer>abc</integer><key>ok</key><integer>0x10</integer>"
               "</dict>")
        << true << QVariant(QVariantMap{{"n", QVariant()}, {"ok", qint64(16)}});
    // This is 2^64 - 1, above the signed limit of 9223372036854775807, so it has to come back
    // unsigned. Wrapped round to -1 it would fail in same().
    QTest::newRow("integer past 63 bits") << xml("<integer>18446744073709551615</integer>") << true
                                          << QVariant(quint64(std::numeric_limits<quint64>::max()));
    // Too large even for an unsigned 64-bit integer. The file is accepted and the optional is
    // filled, but with an invalid QVariant.
    QTest::newRow("integer past 64 bits")
        << xml("<integer>20000000000000000000</integer>") << true << QVariant(QVariant());
    QTest::newRow("NUL as an entity") << xml("<string>a&#0;b</string>") << false << refused;
    // A QByteArray made from a plain literal ends at the first NUL, so this row goes through
    // literal_bytes().
    QTest::newRow("NUL as a byte")
        << xml(literal_bytes("<string>a\0b</string>")) << false << refused;
    QTest::newRow("surrogate half as an entity")
        << xml("<string>&#xD800;</string>") << false << refused;
    // XML itself defines only amp, lt, gt, quot and apos; nbsp belongs to HTML.
    QTest::newRow("unknown entity") << xml("<string>&nbsp;</string>") << false << refused;
    // C3 announces a two-byte character, but 28 is an opening parenthesis and no continuation
    // byte.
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
    // 65 times 7 filler bytes, each run of seven replaced by the seven-character opening tag, give
    // 65 opening tags; 65 times 8 give the closing ones. The result is well formed, so its depth
    // is the only thing to refuse.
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
    // Refused rows stop here, since there is no value behind the optional to compare.
    if (!accepted) {
        return;
    }
    QVERIFY2(same(*read, expected), qPrintable(read->toString()));
}

void TestPropertyList::text_forms_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariant>("expected"); // invalid: refused

    const QVariant refused;
    // Shared by the encoding rows below: the same dictionary must come out however its text was
    // encoded, and the é shows whether the decoding was right.
    const QVariant name(QVariantMap{{"CFBundleName", QString("Café")}});
    const QString xml_name =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleName</key><string>Café</string></dict></plist>\n");
    QTest::newRow("XML in UTF-16, little-endian, with a mark")
        << utf16(xml_name, false, true) << name;
    QTest::newRow("XML in UTF-16, big-endian, with a mark") << utf16(xml_name, true, true) << name;
    // With no mark, the zero bytes are the clue: the opening angle bracket is 3C 00 here and 00 3C
    // in the big-endian row.
    QTest::newRow("XML in UTF-16, little-endian, no mark") << utf16(xml_name, false, false) << name;
    QTest::newRow("XML in UTF-16, big-endian, no mark") << utf16(xml_name, true, false) << name;
    QTest::newRow("XML in UTF-8 with a mark")
        << "\xEF\xBB\xBF" + xml("<dict><key>CFBundleName</key><string>Caf\xC3\xA9</string></dict>")
        << name;
    // E9 on its own is not valid UTF-8, so the row passes only if the declared encoding is
    // followed.
    QTest::newRow("XML declared ISO-8859-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict>"
                      "<key>CFBundleName</key><string>Caf\xE9</string></dict></plist>")
        << name;
    // The same é is 8E in this encoding. The single quotes check that the declaration is read with
    // either kind of quote.
    QTest::newRow("XML declared macintosh, single quotes")
        << QByteArray("<?xml version='1.0' encoding='macintosh'?><plist><dict>"
                      "<key>CFBundleName</key><string>Caf\x8E</string></dict></plist>")
        << name;
    QTest::newRow("XML declared Shift_JIS")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist><string>"
                      "\x83\x81\x83\x82</string></plist>")
        << QVariant(QString("メモ"));
    // The rest of the file is plain ASCII and could be read anyway, but an unknown encoding is
    // refused, not guessed at.
    QTest::newRow("XML declaring an encoding nobody knows")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such\"?><plist><true/></plist>")
        << refused;
    QTest::newRow("XML declared UTF-8 but not") << xml("<string>Caf\xE9</string>") << refused;
    // Dropping one byte leaves half a code unit. It belongs to the line break after the closing
    // tag, so damage behind the value is refused too.
    QTest::newRow("UTF-16 cut inside a character")
        << utf16(xml_name, false, true).chopped(1) << refused;

    // The comment comes before the brace, so the form cannot be told from the first character
    // alone. Spaces inside the data are skipped: 0fbd 7701 gives four bytes.
    QTest::newRow("OpenStep dictionary")
        << QByteArray("// a comment\n{\n  CFBundleName = Calculator; /* another */\n"
                      "  \"CFBundleIdentifier\" = \"com.apple.calculator\";\n"
                      "  List = (a, \"b c\", (), {});\n  Bytes = <0fbd 7701>;\n"
                      "  'Single' = 'quoted';\n}\n")
        << QVariant(QVariantMap{
               {"CFBundleName", QString("Calculator")},
               {"CFBundleIdentifier", QString("com.apple.calculator")},
               {"List", QVariantList{QString("a"), QString("b c"), QVariantList{}, QVariantMap{}}},
               {"Bytes", QByteArray("\x0f\xbd\x77\x01", 4)},
               {"Single", QString("quoted")}});
    // Once C++ has removed its own backslashes, the file holds \U00E9, escaped quotes, \n, \t, the
    // octal \101, which is 65 or A, and an escaped backslash.
    QTest::newRow("OpenStep escapes")
        << QByteArray("{ a = \"R\\U00E9glages \\\"x\\\" \\n\\t\\101\\\\\"; }")
        << QVariant(QVariantMap{{"a", QString("Réglages \"x\" \n\tA\\")}});
    QTest::newRow("OpenStep array, last comma, UTF-8 text")
        << QByteArray("( \"\xE3\x83\xA1\xE3\x83\xA2\", b, )")
        << QVariant(QVariantList{QString("メモ"), QString("b")});
    QTest::newRow("OpenStep in UTF-16")
        << utf16("{ n = \"Café\"; }", false, true) << QVariant(QVariantMap{{"n", QString("Café")}});
    // The closing brace may stand in for the last semicolon. In the next row the semicolon is
    // there but the brace is missing, and that is refused.
    QTest::newRow("OpenStep last entry without its semicolon")
        << QByteArray("{ a = b }") << QVariant(QVariantMap{{"a", QString("b")}});
    QTest::newRow("OpenStep dictionary not closed") << QByteArray("{ a = b;") << refused;
    // Refused by parse(), though parse_strings() accepts a key that stands alone; see the row for
    // "Done" further down.
    QTest::newRow("OpenStep entry without a value") << QByteArray("{ a; }") << refused;
    QTest::newRow("OpenStep text not closed") << QByteArray("{ a = \"b; }") << refused;
    QTest::newRow("OpenStep comment not closed") << QByteArray("{ a = b; /* }") << refused;
    // Three hex digits make one and a half bytes.
    QTest::newRow("OpenStep data of an odd length") << QByteArray("<0fb>") << refused;
    QTest::newRow("OpenStep data that is no hex") << QByteArray("<0fzz>") << refused;
    QTest::newRow("OpenStep with more after the value") << QByteArray("{ a = b; } c") << refused;
    QTest::newRow("OpenStep NUL in a text") << literal_bytes("{ a = \"x\0y\"; }") << refused;
    QTest::newRow("OpenStep escaped NUL") << QByteArray("{ a = \"x\\U0000\"; }") << refused;
    QTest::newRow("OpenStep nested past the limit")
        << QByteArray(65, '(') + QByteArray(65, ')') << refused;
    // The deepest nesting still accepted, one level less than the row above.
    QTest::newRow("OpenStep nested to the limit")
        << QByteArray(64, '(') + QByteArray(64, ')') << QVariant(QVariantList{[] {
               // One empty list, wrapped 62 times, makes 63 levels; the QVariantList around this
               // lambda is the 64th.
               QVariant inner = QVariantList{};
               for (int i = 0; i < 62; ++i) {
                   inner = QVariantList{inner};
               }
               return inner;
           }()});
}

void TestPropertyList::text_forms() {
    QFETCH(QByteArray, file);
    QFETCH(QVariant, expected);
    const auto read = PropertyList::parse(file);
    // Unlike in xml_forms(), an invalid expected value means refusal here, so no row can expect an
    // accepted but invalid value.
    QCOMPARE(read.has_value(), expected.isValid());
    if (read) {
        QVERIFY2(same(*read, expected), qPrintable(read->toString()));
    }
    // The program's keys from the same file: the scalars only.
    if (read && read->typeId() == QMetaType::QVariantMap) {
        // Only dictionaries have keys to pick from, so rows with an array or a bare text skip this
        // part.
        const auto keys = PropertyList::parse_keys(file, {"CFBundleName", "List", "a"});
        QVERIFY(keys.has_value());
        QVERIFY(!keys->contains("List"));
        // In rows without the key both sides are invalid QVariants and compare equal.
        QCOMPARE(keys->value("CFBundleName"), read->toMap().value("CFBundleName"));
    }
}

void TestPropertyList::strings_files_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    // Null and empty differ here: the empty file expects "", which is not null, so it must be
    // accepted and yield no text.
    QTest::addColumn<QString>("expected"); // null: the file is refused

    const QString refused;
    // One key is quoted and the other is not, so the rows that use this text can look up either
    // kind. The ü shows whether the decoding was right.
    const QString german = QStringLiteral("/* Localized versions of Info.plist keys */\n\n"
                                          "\"CFBundleDisplayName\" = \"Vorschau für Büro\";\n"
                                          "CFBundleName = \"Vorschau\";\n");
    QTest::newRow("quoted key, UTF-16 with a mark (as Xcode writes)")
        << utf16(german, false, true) << "CFBundleDisplayName"
        << "Vorschau für Büro";
    QTest::newRow("unquoted key, UTF-16 big-endian without a mark")
        << utf16(german, true, false) << "CFBundleName"
        << "Vorschau";
    QTest::newRow("UTF-8 without a mark") << german.toUtf8() << "CFBundleDisplayName"
                                          << "Vorschau für Büro";
    // Nothing in the file names its encoding, and 9F, the ü, is not valid UTF-8 where it stands,
    // so the parser has to fall back on another one.
    QTest::newRow("MacRoman, as old tools wrote it")
        << QByteArray("CFBundleDisplayName = \"Vorschau f\x9Fr B\x9Fro\";\n")
        << "CFBundleDisplayName"
        << "Vorschau für Büro";
    // Read as MacRoman, C9 would be an ellipsis and not É, so the two old encodings must be told
    // apart. The literal is split after \xC9 because the d that follows is a hex digit and would
    // be taken into the escape.
    QTest::newRow("windows-1252, as the detector tells it")
        << QByteArray("/* Fichier de traduction */\nCFBundleDisplayName = \"\xC9"
                      "diteur de "
                      "th\xE8mes\";\nNSHumanReadableCopyright = \"Copyright \xA9 2009, tous "
                      "droits r\xE9serv\xE9s.\";\n")
        << "CFBundleDisplayName"
        << "Éditeur de thèmes";
    QTest::newRow("escapes") << QByteArray(
                                    "\"CFBundleDisplayName\" = \"R\\U00E9glages \\\"Pro\\\"\\nX\";")
                             << "CFBundleDisplayName"
                             << "Réglages \"Pro\"\nX";
    // The line comment after the equals sign ends with its line, so the value on the next line
    // must still be found.
    QTest::newRow("comments of both kinds between the parts")
        << QByteArray("// one\nCFBundleName /* two */ = // three\n \"Notes\" /* four */ ;")
        << "CFBundleName"
        << "Notes";
    // An entry with no equals sign gives the key as its own value, but only if the semicolon
    // follows directly; a second text after the key is refused further down.
    QTest::newRow("a key that stands for itself")
        << QByteArray("\"Done\";\nCFBundleName = \"Notes\";") << "Done"
        << "Done";
    QTest::newRow("the last entry without its semicolon")
        << QByteArray("CFBundleName = \"Notes\"") << "CFBundleName"
        << "Notes";
    QTest::newRow("in braces") << QByteArray("{ CFBundleName = Notes; }") << "CFBundleName"
                               << "Notes";
    QTest::newRow("binary property list")
        << PropertyList::to_binary(QVariantMap{{"CFBundleDisplayName", QString("メモ")}})
        << "CFBundleDisplayName"
        << "メモ";
    QTest::newRow("XML property list")
        << PropertyList::to_xml(QVariantMap{{"CFBundleName", QString("Заметки")}}) << "CFBundleName"
        << "Заметки";
    QTest::newRow("Japanese in UTF-8")
        << QByteArray("CFBundleName = \"\xE3\x83\xA1\xE3\x83\xA2\";") << "CFBundleName"
        << "メモ";
    QTest::newRow("empty file") << QByteArray() << "CFBundleName"
                                << "";
    QTest::newRow("text not closed")
        << QByteArray("CFBundleName = \"Notes;") << "CFBundleName" << refused;
    QTest::newRow("no equals sign")
        << QByteArray("CFBundleName \"Notes\";") << "CFBundleName" << refused;
    // The array is well formed and parse() would take it, but it has no keys to make a table from.
    QTest::newRow("an array at the top") << QByteArray("( a, b )") << "CFBundleName" << refused;
}

void TestPropertyList::strings_files() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const auto table = PropertyList::parse_strings(file);
    // Tests for null and not for empty, which keeps the empty-file row on the accepted side.
    QCOMPARE(table.has_value(), !expected.isNull());
    if (table) {
        QCOMPARE(table->value(key), expected);
    }
}

void TestPropertyList::hostile_bundles_data() {
    QTest::addColumn<QString>("bundle");
    // Kept apart from name because the two reads can differ: in three rows the file is refused as
    // a whole and the name is still expected.
    QTest::addColumn<bool>("whole");    // the whole file reads
    QTest::addColumn<QVariant>("name"); // CFBundleName read for the catalogue; invalid: refused
    const QVariant refused;
    QTest::newRow("NUL in a text") << "Nul Text" << false << refused;
    QTest::newRow("NUL in a wide text and a key") << "Nul Wide Text" << false << refused;
    QTest::newRow("NUL byte in XML") << "Nul In XML" << false << refused;
    QTest::newRow("NUL entity in XML") << "Nul Entity" << false << refused;
    QTest::newRow("200,000 levels, 3 MB") << "Deep" << false << refused;
    QTest::newRow("60,000 levels within the size limit") << "Deep Within Limit" << false << refused;
    // The device has no end, so the read must be bounded by something other than the end of the
    // file.
    QTest::newRow("link to /dev/zero") << "Endless" << false << refused;
    // Opening a pipe for reading normally waits for a writer, so a plain open could hang the test
    // instead of failing it.
    QTest::newRow("pipe") << "Pipe" << false << refused;
    QTest::newRow("a million references, 4 MB") << "Million References" << false << refused;
    QTest::newRow("250,000 references within the size limit")
        << "Many References" << false << QVariant("Many References");
    // 2^22 is 4,194,304 values once the shared references are written out, from a far smaller
    // file. The name beside them must still be readable.
    QTest::newRow("2^22 values through shared references")
        << "Exponential" << false << QVariant("Exponential");
    // Following this array to its end would not finish, so the whole is refused while the name is
    // still read.
    QTest::newRow("an array that holds itself") << "Cycle" << false << QVariant("Cycle");
    QTest::newRow("cut off") << "Truncated" << false << refused;
    // The one row in which both reads succeed: length alone is no reason to refuse or shorten a
    // name.
    QTest::newRow("600,000-character name")
        << "Long Name" << true << QVariant(QString(600000, 'L'));
}

void TestPropertyList::hostile_bundles() {
    QFETCH(QString, bundle);
    QFETCH(bool, whole);
    QFETCH(QVariant, name);
    const QString path = hostile(bundle);
    // The same path is read twice, independently: first everything, then only INFO_KEYS. Returning
    // at all is part of the test for the endless, piped and cyclic files.
    QCOMPARE(PropertyList::read_dict_file(path).has_value(), whole);
    const auto keys = PropertyList::read_keys_file(path, INFO_KEYS);
    QCOMPARE(keys.has_value(), name.isValid());
    if (keys) {
        QCOMPARE(keys->value("CFBundleName"), name);
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_property_list.moc"
