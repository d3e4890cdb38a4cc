/*
 * Checks the JSON texts made for the menu and the name order they rely on. Tests build a small
 * catalogue in memory, pass it with icon paths to MenuDocs, and mostly compare the result as exact
 * bytes, so spacing, escapes and member order count as well as values. The all-apps text is
 * checked in a chain: its entries against the tree writer's, then the entry-keeping AllAppsWriter
 * against a document written afresh. The current locale of Ordering is the one state the tests
 * share, and expected orders assume en_US.
 */
#include "core/Ordering.h"
#include "service/MenuDocs.h"
#include "service/WireJson.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The path is built from the name only here, so a test that later changes the name leaves the path
// as it was. Without an id the bundle id stays unset, which the documents write as null.
AppEntry entry(const QString& key, const QString& name, std::optional<QString> id = std::nullopt) {
    AppEntry e;
    e.appkey = key;
    e.name = name;
    e.bundleid = std::move(id);
    e.path = "/Applications/" + name + ".app";
    return e;
}

// Covers only the apps in the catalogue at the time of the call. For an app added afterwards, a
// lookup with value() gives a default AppIcon instead of a path.
AppIconMap icons_for(const AppData& data) {
    AppIconMap icons;
    for (const auto& [key, e] : data.appinfo) {
        icons.insert(key, {"/i/" + key + ".png", "/i/" + key + "@2x.png"});
    }
    return icons;
}

// The all-apps document as the front end reads it.
MenuDocs::Json all_apps(const AppData& data, const AppIconMap& icons) {
    const QByteArray text =
        MenuDocs::all_apps_text(data, [&icons](const QString& key) { return icons.value(key); });
    return MenuDocs::Json::parse(text.toStdString());
}

QStringList names_of(const MenuDocs::Json& list) {
    QStringList names;
    for (const auto& item : list) {
        names.append(QString::fromStdString(item["name"].get<std::string>()));
    }
    return names;
}

} // namespace

// Qt Test pairs each slot ending in _data with the test of the same name and runs that test once
// for each row. The class has no fields: each test makes its own catalogue, so only the locale can
// carry over from one to the next.
class TestWireDocs : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. Expected orders such as "apfel" before "Äpfel" before "Hidden"
    // are those of English, so the result must not depend on the machine's own locale.
    void initTestCase() { Ordering::set_locale("en_US"); }
    void text_form_data();
    void text_form();
    void ordering_rule_data();
    void ordering_rule();
    void ordering_follows_the_locale();
    void ordering_is_stable();
    void empty_catalogue_documents();
    void app_entry_members_in_order();
    void documents_filter_hidden_missing_and_unlisted();
    void all_apps_text_is_the_tree_writers_text_data();
    void all_apps_text_is_the_tree_writers_text();
    void kept_entries_follow_every_change();
    void kept_entries_follow_many_random_changes();
    void many_apps_written_at_once_as_one_by_one();
    void renames_in_my_apps_document();
    void preferences_document_types();
    void update_status_rules_data();
    void update_status_rules();
};

void TestWireDocs::text_form_data() {
    using Json = WireJson::Json;
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("separators") << R"({"a":1,"b":[true,false,null]})"
                                << QByteArray(R"({"a": 1, "b": [true, false, null]})");
    // Spaces belong only after separators outside strings. The second value holds a quote followed
    // by a colon, which looks like the end of a member name but is text and must gain no space.
    QTest::newRow("separators inside strings kept")
        << R"({"k":"a, b: c","l":"\"x\":y"})" << QByteArray(R"({"k": "a, b: c", "l": "\"x\":y"})");
    QTest::newRow("non-ASCII escaped")
        << R"({"name":"Café Straße"})" << QByteArray(R"({"name": "Caf\u00e9 Stra\u00dfe"})");
    // The zebra is U+1F993. Less 0x10000 that is 0xF993; its upper bits 0x3E give d83e and its
    // lower ten bits 0x193 give dd93.
    QTest::newRow("beyond the BMP as surrogate pair")
        << R"(["🦓"])" << QByteArray(R"(["\ud83e\udd93"])");
    // Tab has a short escape in JSON and U+0001 has none, so the two control characters come out
    // in different forms.
    QTest::newRow("control characters") << "[\"a\\tb\\u0001\"]" << QByteArray(R"(["a\tb\u0001"])");
    // The two backslashes are one escaped backslash, so the quote after them does close the
    // string. Taking that quote for an escaped one would carry the string on past the comma, which
    // would then get no space.
    QTest::newRow("backslash before quote") << R"(["x\\","y"])" << QByteArray(R"(["x\\", "y"])");
    // A whole real keeps its ".0" so that it still reads as a real, and a large one is written
    // without an exponent or lost digits.
    QTest::newRow("reals and empty containers")
        << R"({"t":0.0,"u":1797314299.393,"e":{},"f":[]})"
        << QByteArray(R"({"t": 0.0, "u": 1797314299.393, "e": {}, "f": []})");
    (void)sizeof(Json);
}

void TestWireDocs::text_form() {
    QFETCH(QString, json);
    QFETCH(QByteArray, text);
    const QByteArray utf8 = json.toUtf8();
    const auto value = WireJson::Json::parse(utf8.cbegin(), utf8.cend());
    const QByteArray out = WireJson::to_text(value);
    QCOMPARE(out, text);
    for (const char c : out) {
        // The cast matters where char is signed: an unescaped é starts with byte 0xC3, which would
        // be -61 there and pass the test for being below 128.
        QVERIFY(static_cast<unsigned char>(c) < 128);
    }
}

void TestWireDocs::ordering_rule_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1 a first, 0 equal
    QTest::newRow("full folding: sharp s") << "Straße"
                                           << "STRASSE" << 0;
    QTest::newRow("case-insensitive") << "safari"
                                      << "Safari" << 0;
    // Folding may lengthen a text: the single ligature character becomes the three letters f, f,
    // i, so both sides fold to "ffix". Mapping one character to one character could not make them
    // equal.
    QTest::newRow("ligature folds to letters") << "ﬃx"
                                               << "FFIX" << 0;
    // In UTF-16 the second text starts with the surrogate D835, which is less than FF41, so
    // comparing units would put it first. By code point FF41 is less than 1D400, and the first
    // text leads.
    QTest::newRow("code point, not UTF-16 unit")
        << QString::fromUcs4(U"\uFF41pp") << QString::fromUcs4(U"\U0001D400pp") << -1;
    QTest::newRow("plain order") << "Books"
                                 << "calendar" << -1;
    QTest::newRow("accented with its letter") << "Éditeur"
                                              << "Zoom" << -1;
    QTest::newRow("umlaut with its letter") << "Ärzte Planer"
                                            << "Books" << -1;
    QTest::newRow("accent after the plain letter") << "editeur"
                                                   << "éditeur" << -1;
    QTest::newRow("digits before letters") << "1Password"
                                           << "Automator" << -1;
}

// Sort keys are compared as plain bytes. Both kinds of key must also agree on equality: names with
// the same sort key share a fold key, and names that sort apart have different fold keys. Rows
// give the smaller name as a, since only 0 and -1 are handled.
void TestWireDocs::ordering_rule() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const QByteArray ka = Ordering::sort_key(a);
    const QByteArray kb = Ordering::sort_key(b);
    QCOMPARE(ka == kb, order == 0);
    if (order < 0) {
        QVERIFY(ka < kb);
    }
    QCOMPARE(Ordering::fold_key(a) == Ordering::fold_key(b), order == 0);
}

void TestWireDocs::ordering_follows_the_locale() {
    // Sets the locale and leaves it set. The names are made anew at each call, so the Swedish
    // result starts from the same unsorted list and not from the English one.
    const auto sorted = [](const QString& locale) {
        Ordering::set_locale(locale);
        std::vector<QString> names{"zsh Helper", "Ärzte Planer", "éditeur", "apple", "Zebra"};
        Ordering::stable_sort_by_name(names, [](const QString& name) { return name; });
        return QStringList(names.begin(), names.end());
    };
    QCOMPARE(sorted("en_US"),
             QStringList({"apple", "Ärzte Planer", "éditeur", "Zebra", "zsh Helper"}));
    // Swedish puts Ä after Z.
    QCOMPARE(sorted("sv_SE"),
             QStringList({"apple", "éditeur", "Zebra", "zsh Helper", "Ärzte Planer"}));
    // Later tests compare against English order, so the shared locale has to go back before this
    // one ends.
    Ordering::set_locale("en_US");
}

// The numbers record the starting positions. The three spellings of "strasse" at 1, 3 and 4 have
// equal keys and must stay in that order, while "a" (2) moves ahead of "b" (0), giving 2, 0, 1, 3,
// 4.
void TestWireDocs::ordering_is_stable() {
    std::vector<std::pair<QString, int>> items{
        {"b", 0}, {"STRASSE", 1}, {"a", 2}, {"Straße", 3}, {"strasse", 4}};
    Ordering::stable_sort_by_name(items, [](const auto& item) { return item.first; });
    QList<int> order;
    for (const auto& item : items) {
        order.append(item.second);
    }
    QCOMPARE(order, QList<int>({2, 0, 1, 3, 4}));
}

void TestWireDocs::empty_catalogue_documents() {
    const AppData empty;
    QCOMPARE(MenuDocs::all_apps_text(empty, [](const QString&) { return AppIcon(); }),
             QByteArray("[]"));
    // With nothing to list, every member is still present and keeps its type: appcatapps is an
    // empty object, the other three are empty lists.
    QCOMPARE(
        WireJson::to_text(MenuDocs::my_apps_document(empty, {}, {})),
        QByteArray(R"({"appcats": [], "pinnedapps": [], "appcatapps": {}, "renamedAppcats": []})"));
    QCOMPARE(
        MenuDocs::status_text(false, true, false, true),
        QByteArray(
            R"({"appFolderModified": false, "recentAppsModified": true, "appcatsModified": false, "pinnedAppsModified": true})"));
    // Each flag lands in its own member, in the wire's own form.
    const char* const names[] = {"appFolderModified", "recentAppsModified", "appcatsModified",
                                 "pinnedAppsModified"};
    // Goes through all 16 combinations, one bit for each argument. With flags at 5, bits 1 and 4
    // are set, so appFolderModified and appcatsModified must be true and the other two false; two
    // swapped arguments would show up in some round.
    for (int flags = 0; flags < 16; ++flags) {
        const bool set[] = {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
        const QByteArray text = MenuDocs::status_text(set[0], set[1], set[2], set[3]);
        const auto parsed = WireJson::Json::parse(text.cbegin(), text.cend());
        QCOMPARE(WireJson::to_text(parsed), text);
        QCOMPARE(parsed.size(), size_t(4));
        int member = 0;
        // Members are matched by position, which needs a Json type that keeps the order of the
        // text. These names are not in alphabetical order, so a type that sorts its members would
        // fail here.
        for (const auto& [name, value] : parsed.items()) {
            QCOMPARE(QByteArray::fromStdString(name), QByteArray(names[member]));
            QCOMPARE(value.get<bool>(), set[member]);
            ++member;
        }
    }
}

void TestWireDocs::app_entry_members_in_order() {
    AppEntry e = entry("Tool.app", "Tööl");
    e.runbkgd = true;
    const QByteArray text =
        WireJson::to_text(MenuDocs::app_entry(e, {"/i/a.png", "/i/a@2x.png"}, true));
    QCOMPARE(
        text,
        QByteArray(
            R"({"bundleid": null, "appkey": "Tool.app", "name": "T\u00f6\u00f6l", "path": "/Applications/T\u00f6\u00f6l.app", )"
            R"("newinstc": false, "runbkgd": true, "hideapp": false, "iconpath": "/i/a.png", "iconpath2x": "/i/a@2x.png", "pinned": true})"));
    // An unset pinned value leaves the member out altogether, which is different from false: false
    // is written as a member.
    const QByteArray unpinned =
        WireJson::to_text(MenuDocs::app_entry(e, {"/i/a.png", "/i/a@2x.png"}, std::nullopt));
    QVERIFY(!unpinned.contains("pinned"));
}

// Key "gone" is pinned and listed but has no app. "Named only" is a category without a list, and
// "Unnamed list" a list whose category is not named. The names apfel, Äpfel and zebra also show
// whether accents and case are ordered properly.
void TestWireDocs::documents_filter_hidden_missing_and_unlisted() {
    AppData data;
    data.appinfo.insert_or_assign("z", entry("z", "zebra", "id.z"));
    data.appinfo.insert_or_assign("h", entry("h", "Hidden", "id.h"));
    data.appinfo.insert_or_assign("a", entry("a", "Äpfel", "id.a"));
    data.appinfo.insert_or_assign("b", entry("b", "apfel", "id.b"));
    data.hidden_apps = {"h"};
    data.pinned_apps = {"z", "gone", "h"};
    data.categories = {"work", "Archive", "Named only"};
    data.apps["work"] = {"z", "h", "gone", "b"};
    data.apps["Archive"] = {};
    data.apps["Unnamed list"] = {"a"};
    const AppIconMap icons = icons_for(data);

    // Every app; the hidden one marked, for the menu's filter alone.
    const auto all = all_apps(data, icons);
    QCOMPARE(names_of(all), QStringList({"apfel", "Äpfel", "Hidden", "zebra"}));
    QCOMPARE(all[3]["pinned"].get<bool>(), true); // zebra
    QCOMPARE(all[0]["pinned"].get<bool>(), false);
    QCOMPARE(all[0]["iconpath2x"].get<std::string>(), std::string("/i/b@2x.png"));
    QCOMPARE(all[2]["hidden"].get<bool>(), true);
    QCOMPARE(all[2]["pinned"].get<bool>(), true);
    // A shown app has no "hidden" member at all, so a reader must take its absence as not hidden.
    for (const int shown : {0, 1, 3}) {
        QVERIFY(!all[shown].contains("hidden"));
    }

    const auto doc = MenuDocs::my_apps_document(data, icons, {});
    // dump() is the library's compact form, hence no space after the comma, unlike the text from
    // to_text. The categories come out sorted by name, not in the order they were given.
    QCOMPARE(QByteArray::fromStdString(doc["appcats"].dump()), QByteArray(R"(["Archive","work"])"));
    // Hidden pinned apps stay among the pinned, in the user's order;
    // missing keys give nothing.
    QCOMPARE(names_of(doc["pinnedapps"]), QStringList({"zebra", "Hidden"}));
    QVERIFY(!doc["pinnedapps"][0].contains("pinned"));
    // Category lists follow other rules than the pinned list: the hidden app is dropped and the
    // rest sorted by name, so z, h, gone, b becomes apfel, zebra.
    QCOMPARE(names_of(doc["appcatapps"]["work"]), QStringList({"apfel", "zebra"}));
    QCOMPARE(doc["appcatapps"]["Archive"].size(), size_t(0));
    QVERIFY(!doc["appcatapps"].contains("Named only"));
    QVERIFY(!doc["appcatapps"].contains("Unnamed list"));
    QCOMPARE(doc["appcatapps"]["work"][1]["pinned"].get<bool>(), true);
}

// The all-apps document is written without a tree; each entry must be what
// the tree writer makes of the same app, whatever its texts hold.
void TestWireDocs::all_apps_text_is_the_tree_writers_text_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("with_id");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("plain") << "Calculator" << true << false << false;
    QTest::newRow("no bundle id, pinned") << "Calculator" << false << true << false;
    QTest::newRow("quotes and backslashes") << R"(Say "hi" \ bye)" << true << true << false;
    QTest::newRow("controls") << QString::fromUtf16(u"a\b\f\n\r\t\x01\x1f\x7f z") << true << false
                              << false;
    QTest::newRow("accents and CJK")
        << QString::fromUtf8("Éditeur 日本語 Ωmega") << true << true << false;
    QTest::newRow("emoji, a surrogate pair")
        << QString::fromUtf8("Party 🎉 Time") << false << false << false;
    // The "b" keeps the halves apart. D800 directly followed by DC00 would be a valid pair,
    // U+10000, and the row would no longer hold lone halves.
    QTest::newRow("lone surrogate halves")
        << QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) << true << false << false;
    QTest::newRow("hidden") << "Secret Tool" << true << false << true;
    QTest::newRow("hidden and pinned") << "Secret Tool" << true << true << true;
    QTest::newRow("private use and BOM")
        << QString::fromUtf16(u"\ue000x\ufeffy\uffff") << true << false << false;
}

void TestWireDocs::all_apps_text_is_the_tree_writers_text() {
    QFETCH(QString, name);
    QFETCH(bool, with_id);
    QFETCH(bool, pinned);
    QFETCH(bool, hidden);
    AppData data;
    // The row's text goes into the key, name, bundle id and path, and below into both icon paths,
    // so each text member of the entry has to escape it correctly.
    AppEntry e =
        entry("key " + name, name, with_id ? std::optional<QString>("id." + name) : std::nullopt);
    e.newinstc = true;
    // Tied to pinned so that this option takes both values over the rows without a column of its
    // own.
    e.hideapp = pinned;
    data.appinfo.insert_or_assign(e.appkey, e);
    if (pinned) {
        data.pinned_apps = {e.appkey};
    }
    if (hidden) {
        data.hidden_apps = {e.appkey};
    }
    const AppIcon icon{"/icons/" + name + ".png", "/icons/" + name + "@2x.png"};
    const QByteArray text = MenuDocs::all_apps_text(data, [&icon](const QString&) { return icon; });
    QCOMPARE(text, "[" + WireJson::to_text(MenuDocs::app_entry(e, icon, pinned, hidden)) + "]");
    const auto parsed = MenuDocs::Json::parse(text.toStdString());
    // UTF-8 cannot carry a lone surrogate half, so the name is compared with what is left of it
    // after a trip through UTF-8. For the other rows that trip changes nothing.
    QCOMPARE(QString::fromStdString(parsed[0]["name"].get<std::string>()),
             QString::fromUtf8(name.toUtf8()));
}

// The writer that keeps entries between documents must give, after any
// change, exactly the document a new writer makes of the same catalogue;
// the steps that change only pins take its shortest way (the same apps).
void TestWireDocs::kept_entries_follow_every_change() {
    AppData data;
    for (const QString name : {"Calculator", "Maps", "Notes", "Zebra", "Äpfel"}) {
        data.appinfo.insert_or_assign(name, entry(name, name, "id." + name));
    }
    data.pinned_apps = {"Maps"};
    AppIconMap icons = icons_for(data);
    quint64 icons_generation = 1;
    const auto icon_of = [&icons](const QString& key) { return icons.value(key); };
    // Replaces the icon and raises the generation together. The writer receives that number beside
    // the lookup, so an icon changed without raising it would be a change the writer was not told
    // of.
    const auto set_icon = [&](const QString& key, const AppIcon& icon) {
        icons[key] = icon;
        ++icons_generation;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps share one catalogue and build on each other, so their order matters: those that
    // use find() without a check need the app to be there still. The two locale steps change
    // neither catalogue nor generation, yet Äpfel moves from near the front to the end and back,
    // and the writer has to notice by itself.
    const std::vector<Step> steps = {
        {"first document", [] {}},
        {"nothing changed", [] {}},
        {"pinned", [&] { data.pinned_apps.append("Notes"); }},
        {"unpinned", [&] { data.pinned_apps.removeAll("Maps"); }},
        {"a longer name moves the app and the entries after it",
         [&] { data.appinfo.find("Calculator")->name = "Calculator Deluxe With A Long Name"; }},
        {"pinned again", [&] { data.pinned_apps.append("Zebra"); }},
        {"renamed to sort first", [&] { data.appinfo.find("Zebra")->name = "Aardvark"; }},
        {"its icon is the default now",
         [&] {
             set_icon("Notes", {"/d/app.png", "/d/app@2x.png"});
         }},
        {"sorted for another language", [] { Ordering::set_locale("sv_SE"); }},
        {"and back", [] { Ordering::set_locale("en_US"); }},
        {"a launch option", [&] { data.appinfo.find("Maps")->runbkgd = true; }},
        {"no bundle id any more", [&] { data.appinfo.find("Maps")->bundleid.reset(); }},
        {"moved", [&] { data.appinfo.find("Äpfel")->path = "/Applications/Fruit/Äpfel.app"; }},
        {"hidden", [&] { data.hidden_apps = {"Notes"}; }},
        {"hidden no more, renamed meanwhile",
         [&] {
             data.hidden_apps.clear();
             data.appinfo.find("Notes")->name = "Notizen \"Büro\"";
         }},
        {"another hidden while one is added",
         [&] {
             data.hidden_apps = {"Maps"};
             data.appinfo.insert_or_assign("Atlas", entry("Atlas", "Atlas"));
         }},
        {"shown again as it was", [&] { data.hidden_apps.clear(); }},
        {"removed", [&] { data.appinfo.erase("Calculator"); }},
        {"back with another name and icon",
         [&] {
             data.appinfo.insert_or_assign("Calculator", entry("Calculator", "Rechner", "id.c"));
             set_icon("Calculator", {"/j/c.png", "/j/c@2x.png"});
         }},
        {"every app gone", [&] { data.appinfo.clear(); }},
        {"one back", [&] { data.appinfo.insert_or_assign("Maps", entry("Maps", "Maps")); }},
        {"pinned once more", [&] { data.pinned_apps = {"Maps"}; }},
    };
    MenuDocs::AllAppsWriter writer;
    for (const Step& step : steps) {
        step.change();
        // Starts at a value that no catalogue can have, so a writer that left it unset would fail
        // even in the step where every app is gone. The count includes hidden apps.
        qsizetype count = -1;
        const QByteArray kept = writer.text(data, icon_of, icons_generation, &count);
        QVERIFY2(kept == MenuDocs::all_apps_text(data, icon_of), step.what);
        QCOMPARE(count, data.appinfo.size());
        // Equal texts could still share a mistake, so the result must also parse as JSON.
        QVERIFY2(MenuDocs::Json::accept(kept.toStdString()), step.what);
    }
}

// The same, over many changes chosen at random (the same ones at every run),
// several at a time, with names that sort equal, apps that move to the end
// of the catalogue, a catalogue read anew (texts of its own), and icons
// told changed for some apps only.
void TestWireDocs::kept_entries_follow_many_random_changes() {
    QRandomGenerator random(26);
    AppData data;
    AppIconMap icons;
    quint64 icons_generation = 1;
    // Keys whose icons changed since the last document. The entry "*" is a mark, not a key: it
    // says that icons changed without saying which.
    QSet<QString> icons_changed;
    int next_key = 0;
    // "maps" and "Maps" sort as equal, while "Äpfel" and "apfel" differ only by the accent.
    // Drawing from so few names for 40 apps makes ties certain.
    const QStringList names = {"Calculator", "maps", "Maps", "Notes", "Äpfel", "apfel", "Zebra"};
    const auto add = [&] {
        const QString key = QString("K%1").arg(next_key++);
        data.appinfo.insert_or_assign(
            key, entry(key, names[random.bounded(int(names.size()))], "id." + key));
        icons.insert(key, {"/i/" + key + ".png", "/i/" + key + "@2x.png"});
    };
    // Gives an empty key when no app is left. The cases below that would store the key in the
    // pins, the hidden apps or the icons check for that first.
    const auto some_key = [&]() -> QString {
        if (data.appinfo.empty()) {
            return {};
        }
        return (data.appinfo.begin() + random.bounded(int(data.appinfo.size())))->first;
    };
    for (int i = 0; i < 40; ++i) {
        add();
    }
    MenuDocs::AllAppsWriter writer;
    const auto icon_of = [&icons](const QString& key) { return icons.value(key); };
    // Ignores the generation it is asked about, because the set is emptied after each document and
    // so always covers the time since the last one. No value means that the changed icons are not
    // known, which must never lead to a stale icon path.
    const auto changed_since = [&](quint64) -> std::optional<QSet<QString>> {
        if (icons_changed.contains("*")) {
            return std::nullopt;
        }
        return icons_changed;
    };
    for (int step = 0; step < 400; ++step) {
        const int changes = 1 + random.bounded(3);
        QStringList what;
        for (int c = 0; c < changes; ++c) {
            const QString key = some_key();
            // Draws 0 to 10; the ten cases take 0 to 9, and 10 falls to the default, so some
            // rounds change little or nothing.
            switch (random.bounded(11)) {
            case 0:
                add();
                what << "added";
                break;
            case 1:
                data.appinfo.erase(key);
                what << "removed";
                break;
            case 2:
                if (AppEntry* e = data.appinfo.find(key)) {
                    e->name = names[random.bounded(int(names.size()))] + " 2";
                }
                what << "renamed";
                break;
            case 3:
                if (AppEntry* e = data.appinfo.find(key)) {
                    e->path = "/Moved/" + key + ".app";
                    e->runbkgd = !e->runbkgd;
                }
                what << "moved, an option";
                break;
            case 4:
                if (data.pinned_apps.contains(key)) {
                    data.pinned_apps.removeAll(key);
                } else if (!key.isEmpty()) {
                    data.pinned_apps.append(key);
                }
                what << "pin";
                break;
            case 5:
                if (data.hidden_apps.contains(key)) {
                    data.hidden_apps.removeAll(key);
                } else if (!key.isEmpty()) {
                    data.hidden_apps.append(key);
                }
                what << "hidden";
                break;
            case 6:
                if (!key.isEmpty()) {
                    // The step number makes the path new each time, so an old entry kept by
                    // mistake cannot happen to match.
                    icons[key] = {"/d/" + key + QString::number(step) + ".png", "/d/x@2x.png"};
                    icons_changed.insert(key);
                    ++icons_generation;
                }
                what << "icon, told";
                break;
            case 7:
                if (!key.isEmpty()) {
                    icons[key] = {"/u/" + key + QString::number(step) + ".png", "/u/x@2x.png"};
                    icons_changed.insert("*");
                    ++icons_generation;
                }
                what << "icon, untold";
                break;
            case 8:
                if (const AppEntry* e = data.appinfo.find(key)) {
                    // The copy has to come before the erase, since e points into the catalogue and
                    // is not valid once its app is gone.
                    const AppEntry copy = *e;
                    data.appinfo.erase(key);
                    data.appinfo.insert_or_assign(key, copy); // now the last app
                }
                what << "to the end";
                break;
            case 9: {
                // Read anew: the same catalogue with texts of its own.
                OrderedMap<QString, AppEntry> again;
                for (const auto& [k, e] : data.appinfo) {
                    AppEntry copy = e;
                    // Building from the characters and a length gives a buffer of its own, where
                    // plain assignment would share the old one. The texts are equal but lie
                    // elsewhere in memory, so a writer that compared addresses alone would see
                    // every app as changed.
                    copy.name = QString(e.name.constData(), e.name.size());
                    copy.path = QString(e.path.constData(), e.path.size());
                    again.insert_or_assign(QString(k.constData(), k.size()), copy);
                }
                data.appinfo = again;
                what << "read anew";
                break;
            }
            default:
                what << "nothing";
                break;
            }
        }
        const QByteArray kept =
            writer.text(data, icon_of, icons_generation, nullptr, changed_since);
        // Only after the document is written, since the writer asks for these keys during the
        // call.
        icons_changed.clear();
        const QByteArray expected = MenuDocs::all_apps_text(data, icon_of);
        // The message names the step and its changes, such as "step 12: pin, renamed". With the
        // fixed seed, the same step can be reached again.
        QVERIFY2(kept == expected,
                 qPrintable(QString("step %1: %2").arg(step).arg(what.join(", "))));
    }
}

// A first document of many apps is written over the cores; it must be the
// document the same apps give when they come one change after another.
void TestWireDocs::many_apps_written_at_once_as_one_by_one() {
    AppData data;
    const QStringList names = {"Ärzte", "arzte", "Zebra", "notes", "Notes", "Ωmega", "Say \"hi\""};
    // Seven names and 97 numbers give 679 different names, so about 13 apps share each one: K0 and
    // K679 are both "Ärzte0". Such ties must come out in the same order whichever way the document
    // is written.
    for (int i = 0; i < 9000; ++i) {
        const QString key = QString("K%1").arg(i);
        data.appinfo.insert_or_assign(
            key, entry(key, names[i % names.size()] + QString::number(i % 97), "id." + key));
        if (i % 13 == 0) {
            data.pinned_apps.append(key);
        }
        if (i % 17 == 0) {
            data.hidden_apps.append(key);
        }
    }
    const AppIconMap icons = icons_for(data);
    const auto icon_of = [&icons](const QString& key) { return icons.value(key); };
    const QByteArray at_once = MenuDocs::all_apps_text(data, icon_of);

    MenuDocs::AllAppsWriter writer;
    AppData growing;
    // The result is not needed; the call gives the writer an empty document to go on from, so that
    // all 9000 apps then arrive as a change and not as a first document.
    writer.text(growing, icon_of, 1); // the first document: no app yet
    growing = data;
    QCOMPARE(writer.text(growing, icon_of, 1), at_once);
    // And the writer that made it goes on from it.
    data.appinfo.find("K5")->name = "Aardvark";
    // The rename was made in data alone; growing was copied before it and still gives the old
    // document. K5 goes from "Ωmega5" to "Aardvark" and so to the front, which a writer that has
    // just made its first large document must follow. No icon changed, so the generation stays at
    // 1.
    MenuDocs::AllAppsWriter again;
    const QByteArray first = again.text(growing, icon_of, 1);
    QCOMPARE(first, at_once);
    QCOMPARE(again.text(data, icon_of, 1), MenuDocs::all_apps_text(data, icon_of));
}

void TestWireDocs::renames_in_my_apps_document() {
    // The second rename starts from the name the first one gave. Both are written in the order
    // given and are not merged into one from "Work" to "Büro".
    const auto doc =
        MenuDocs::my_apps_document(AppData{}, {}, {{"Work", "Jobs"}, {"Jobs", "Büro"}});
    QCOMPARE(
        WireJson::to_text(doc["renamedAppcats"]),
        QByteArray(R"([{"old": "Work", "new": "Jobs"}, {"old": "Jobs", "new": "B\u00fcro"}])"));
}

void TestWireDocs::preferences_document_types() {
    // A QVariantMap keeps its keys sorted, so the members come out alphabetically whatever the
    // order here. Each value keeps its type: 10 stays an integer, 0.0 a real and "1.0" a string.
    const QVariantMap prefs{{"Version", "1.0"},
                            {"FirstRun", false},
                            {"MaxRecentApps", qint64(10)},
                            {"AppFolderLastModTS", 0.0},
                            {"MenuDensity", 1}};
    QCOMPARE(
        WireJson::to_text(MenuDocs::prefs_document(prefs)),
        QByteArray(
            R"({"AppFolderLastModTS": 0.0, "FirstRun": false, "MaxRecentApps": 10, "MenuDensity": 1, "Version": "1.0"})"));
}

// The rows fix which state wins when several hold: an update dialog comes before a restart and
// before a check under way, and a check before the open organizer. The organizer shows only when
// none of the others holds.
void TestWireDocs::update_status_rules_data() {
    QTest::addColumn<bool>("organizer");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing open") << false << false << false << false << false << "noUpdate";
    QTest::newRow("organizer only")
        << true << false << false << false << false << "settingsDlgOpen";
    QTest::newRow("organizer and update")
        << true << true << false << false << false << "updateAvailable";
    QTest::newRow("organizer and download")
        << true << false << true << false << false << "downloading";
    QTest::newRow("organizer and restart")
        << true << false << false << true << false << "readyToInstall";
    QTest::newRow("update alone") << false << true << false << false << false << "updateAvailable";
    QTest::newRow("download alone") << false << false << true << false << false << "downloading";
    QTest::newRow("restart alone") << false << false << false << true << false << "readyToInstall";
    QTest::newRow("update before restart")
        << false << true << false << true << false << "updateAvailable";
    // A check that waits for a slow server is not "noUpdate": the poll goes on.
    QTest::newRow("check under way") << false << false << false << false << true << "checking";
    QTest::newRow("check under way, organizer open")
        << true << false << false << false << true << "checking";
    QTest::newRow("update dialog of an earlier check")
        << false << true << false << false << true << "updateAvailable";
}

void TestWireDocs::update_status_rules() {
    QFETCH(bool, organizer);
    QFETCH(bool, update);
    QFETCH(bool, download);
    QFETCH(bool, restart);
    QFETCH(bool, checking);
    QFETCH(QString, status);
    QCOMPARE(MenuDocs::update_status(organizer, update, download, restart, checking), status);
}

// Runs the tests without creating an application object, so nothing here may depend on an event
// loop or on widgets.
QTEST_APPLESS_MAIN(TestWireDocs)
#include "tst_wire_docs.moc"
