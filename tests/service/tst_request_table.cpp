// Decoding request bodies with the request table: which bodies become which
// requests, and why the others are skipped.

#include "service/RequestTable.h"
#include "wire/Contract.h"

#include <QTest>

namespace {

// A kind of request the contract does not have, beside some it has.
constexpr Wire::RequestKind PING{"ping", {}};

} // namespace

// The table under test is bound to handlers that write a line of text into handled_, so a test can
// see both which handler ran and which arguments it was given. The handlers capture this, so the
// table has to stay a member of the same object.
class TestRequestTable : public QObject {
    Q_OBJECT
private:
    QStringList handled_;
    RequestTable table_{{
        RequestTable::bind<PING>([this] { handled_.append("ping"); }),
        RequestTable::bind<Wire::LAUNCH>(
            [this](const QString& appkey) { handled_.append("launch " + appkey); }),
        RequestTable::bind<Wire::ORGANIZER>([this](int pane, const QString& itemkey) {
            // The brackets make an empty itemkey visible: pane 2 with a null itemkey gives
            // "organizer 2 []".
            handled_.append(QStringLiteral("organizer %1 [%2]").arg(pane).arg(itemkey));
        }),
        RequestTable::bind<Wire::QUIT>([this] { handled_.append("quit"); }),
    }};

private slots:
    // QTest calls this before each data row too, so the text a row compares comes from its own
    // dispatch.
    void init() { handled_.clear(); }
    void decode_data();
    void decode();
    void ends_session();
};

// An empty handled column means that decode must return no request; problem is the exact reason it
// must give, empty if there is nothing to report.
void TestRequestTable::decode_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("handled"); // empty: skipped
    QTest::addColumn<QString>("problem");

    QTest::newRow("no members") << QByteArray(R"({"id": "ping"})") << "ping"
                                << "";
    QTest::newRow("extra members are ignored")
        << QByteArray(R"({"id": "ping", "padding": "xxx"})") << "ping"
        << "";
    QTest::newRow("text member") << QByteArray(R"({"id": "launch", "appkey": "Café#x"})")
                                 << "launch Café#x"
                                 << "";
    QTest::newRow("integer and null")
        << QByteArray(R"({"id": "organizer", "pane": 2, "itemkey": null})") << "organizer 2 []"
        << "";
    QTest::newRow("integer and text")
        << QByteArray(R"({"id": "organizer", "pane": 1, "itemkey": "A#a"})") << "organizer 1 [A#a]"
        << "";

    // The id fills %1, so the reason names the request kind whose members did not fit.
    const QString missing = "❌ MessageListener: Skipped '%1': a member it needs is missing or of "
                            "the wrong type";
    QTest::newRow("member missing")
        << QByteArray(R"({"id": "launch"})") << "" << missing.arg("launch");
    QTest::newRow("text as number")
        << QByteArray(R"({"id": "launch", "appkey": 42})") << "" << missing.arg("launch");
    // The organizer rows accept null for itemkey. Both handlers take a QString, so the difference
    // lies in the request kind, not in the handler's signature.
    QTest::newRow("null where text is needed")
        << QByteArray(R"({"id": "launch", "appkey": null})") << "" << missing.arg("launch");
    QTest::newRow("integer as text")
        << QByteArray(R"({"id": "organizer", "pane": "one", "itemkey": null})") << ""
        << missing.arg("organizer");
    // 1.5 must be refused, not cut to pane 1.
    QTest::newRow("fraction as integer")
        << QByteArray(R"({"id": "organizer", "pane": 1.5, "itemkey": null})") << ""
        << missing.arg("organizer");

    QTest::newRow("unknown id") << QByteArray(R"({"id": "get-some-thing-new"})") << ""
                                << "MessageListener: Unrecognized message ID: 'get-some-thing-new'";
    // An id of another type is reported in its JSON form, with the same wording as an unknown
    // text.
    QTest::newRow("id not a text") << QByteArray(R"({"id": 7})") << ""
                                   << "MessageListener: Unrecognized message ID: '7'";
    QTest::newRow("no id") << QByteArray(R"({"appkey": "x"})") << ""
                           << "❌ MessageListener: Expected key 'id' does not exist!";
    QTest::newRow("empty body") << QByteArray() << ""
                                << "❌ MessageListener: Skipped a request with an empty body";
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe{\"id\": \"ping\"}") << ""
                               << "❌ MessageListener: Skipped a request that is not UTF-8";
    QTest::newRow("not JSON") << QByteArray("{\"id\": \"ping\"") << ""
                              << "❌ MessageListener: Skipped a request that is not JSON";
    QTest::newRow("an array") << QByteArray("[1, 2, 3]") << ""
                              << "❌ MessageListener: Skipped a request that is not a JSON object";
    // The one row with both columns empty: no request results, yet there is no problem to report.
    QTest::newRow("null asks for nothing") << QByteArray("null") << ""
                                           << "";

    // Bodies made to break the decoder.
    QTest::newRow("text after a NUL byte")
        << QByteArray("{\"id\": \"ping\"}\0{\"id\": \"quit\"}", 29) << ""
        << "❌ MessageListener: Skipped a request that holds a NUL byte";
    // The explicit size of 15 counts the NUL. Without it QByteArray would stop there, and the row
    // would test cut-off JSON instead.
    QTest::newRow("NUL byte inside a text")
        << QByteArray("{\"id\": \"pi\0ng\"}", 15) << ""
        << "❌ MessageListener: Skipped a request that holds a NUL byte";
    // 0xC3 opens a two-byte sequence, but 0x28 is "(" and cannot continue it.
    QTest::newRow("invalid UTF-8 after valid text")
        << QByteArray("{\"id\": \"launch\", \"appkey\": \"A\xC3\x28\"}") << ""
        << "❌ MessageListener: Skipped a request that is not UTF-8";
    // Sequences a lenient decoder lets through: a character written in more
    // bytes than it needs, a surrogate half written on its own, a sequence
    // cut short, a code point beyond U+10FFFF.
    const struct {
        const char* name;
        // In order: C0 AF would decode to 0x2F, ED A0 80 to U+D800, E2 82 lacks its third byte,
        // and F4 90 80 80 would be U+110000.
        QByteArray bytes;
    } not_utf8[] = {{"overlong slash", "\xC0\xAF"},
                    {"encoded surrogate half", "\xED\xA0\x80"},
                    {"cut short", "\xE2\x82"},
                    {"beyond U+10FFFF", "\xF4\x90\x80\x80"}};
    // The bytes sit inside the appkey of an otherwise valid launch request, so they alone can
    // cause the refusal.
    for (const auto& row : not_utf8) {
        QTest::newRow(row.name) << QByteArray(R"({"id": "launch", "appkey": ")") + row.bytes + "\"}"
                                << ""
                                << "❌ MessageListener: Skipped a request that is not UTF-8";
    }
    const QString beyond = "❌ MessageListener: Skipped a request that cannot be decoded: "
                           "[json.exception.out_of_range.406] number overflow parsing '%1'";
    // ping ignores extra members, but the whole body is parsed first, so an overflow in an unused
    // member still refuses the request.
    QTest::newRow("number beyond a double")
        << QByteArray(R"({"id": "ping", "x": 1e400})") << "" << beyond.arg("1e400");
    const QByteArray digits = "1" + QByteArray(400, '0');
    QTest::newRow("401-digit integer")
        << QByteArray(R"({"id": "organizer", "pane": )" + digits + R"(, "itemkey": null})") << ""
        << beyond.arg(QString::fromLatin1(digits));
    // 4294967297 is 2^32 + 1. It parses as a 64-bit integer, so the reason is the wrong type, not
    // an overflow; cut to 32 bits it would pass as pane 1.
    QTest::newRow("integer beyond int")
        << QByteArray(R"({"id": "organizer", "pane": 4294967297, "itemkey": null})") << ""
        << missing.arg("organizer");
    const QString deep = "❌ MessageListener: Skipped a request nested deeper than 32 levels";
    QTest::newRow("id nested thousands deep")
        << QByteArray(R"({"id": )" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}") << ""
        << deep;
    // This body is not valid JSON either. Expecting the nesting reason fixes that depth is judged
    // before the syntax error is reported.
    QTest::newRow("objects nested thousands deep") << QByteArray(20000, '{') << "" << deep;
    QTest::newRow("brackets inside a text do not count")
        << QByteArray(R"({"id": "launch", "appkey": ")" + QByteArray(100, '[') + R"("})")
        << "launch " + QString(100, '[') << "";
    // The object and three arrays make four levels, well below 32, so the id gets as far as the
    // lookup and is reported as JSON.
    QTest::newRow("id nested within the limit")
        << QByteArray(R"({"id": [[["x"]]]})") << ""
        << R"(MessageListener: Unrecognized message ID: '[[["x"]]]')";
}

void TestRequestTable::decode() {
    QFETCH(QByteArray, body);
    QFETCH(QString, handled);
    QFETCH(QString, problem);
    // A value no row expects, so decode must write the reason on success as well, where it has to
    // be empty.
    QString reason = "unset";
    const auto request = table_.decode(body, &reason);
    QCOMPARE(reason, problem);
    QCOMPARE(request.has_value(), !handled.isEmpty());
    if (request) {
        table_.dispatch(*request);
        // Comparing the whole list also proves that dispatch ran exactly one handler.
        QCOMPARE(handled_, QStringList{handled});
    }
}

void TestRequestTable::ends_session() {
    QString problem;
    const auto quit = table_.decode(R"({"id": "quit"})", &problem);
    const auto ping = table_.decode(R"({"id": "ping"})", &problem);
    // QVERIFY returns on failure, so the dereferences below do not touch an empty optional.
    QVERIFY(quit && ping);
    QVERIFY(table_.endsSession(*quit));
    QVERIFY(!table_.endsSession(*ping));
    QCOMPARE(table_.id(*quit), QByteArray("quit"));
}

QTEST_GUILESS_MAIN(TestRequestTable)
#include "tst_request_table.moc"
