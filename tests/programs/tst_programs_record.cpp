// The catalogue's record on disk: app keys, menu.dat as it is written and
// read, damaged and unreadable files, saves that fail, in the background or
// cut short, and what a reload keeps.

#include "BackEndSupport.h"
#include "CatalogueFixture.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "plist/PropertyList.h"
#include "programs/AppInfo.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

using namespace CatalogueFixture;

class TestProgramsRecord : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so a row cannot pass on a record that the row
    // before it loaded or set.
    void init() { Programs::reset(); }
    // Qt Test calls this after a failed check too, although the check has already returned from
    // the test function.
    void cleanup() {
        Programs::reset();
        Translation::reset();
    }
    void app_keys_data();
    void app_keys();
    void menu_dat_round_trip_keeps_order_and_absent_ids();
    void menu_dat_text_is_the_form_it_has_always_had();
    void unreadable_menu_dat_is_moved_aside_data();
    void unreadable_menu_dat_is_moved_aside();
    void damaged_members_are_repaired_data();
    void damaged_members_are_repaired();
    void menu_dat_that_cannot_be_read_is_never_replaced();
    void failed_save_reports_and_keeps_change();
    void background_saves_end_with_the_last_state_and_tell_failures();
    void copies_share_the_apps_until_one_changes();
    void leftovers_of_cut_short_saves_go_at_first_load();
    void unchanged_record_is_not_rewritten();
    void reload_keeps_changes_not_saved_yet_data();
    void reload_keeps_changes_not_saved_yet();
};

// With a usable identifier the key is the folder name, "#" and the identifier, as in
// "Calculator#com.apple.calculator". Without one it is the folder name with ".app" kept, as in
// "No+Id.app".
void TestProgramsRecord::app_keys_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("raw"); // written instead of info when set
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("bundleid"); // empty: absent

    const QVariantMap booth{{"CFBundleIdentifier", "com.apple.PhotoBooth"},
                            {"CFBundleName", "Photo Booth"}};
    QTest::newRow("spaces become plus")
        << "Photo Booth" << booth << false << QByteArray() << "Photo+Booth#com.apple.PhotoBooth"
        << "com.apple.PhotoBooth";
    QTest::newRow("binary Info.plist")
        << "Calculator" << QVariantMap{{"CFBundleIdentifier", "com.apple.calculator"}} << true
        << QByteArray() << "Calculator#com.apple.calculator"
        << "com.apple.calculator";
    // An empty map stands for a bundle with no Info.plist at all, unlike the next row, where the
    // file is there but has no identifier.
    QTest::newRow("no Info.plist keeps .app")
        << "My Tool" << QVariantMap() << false << QByteArray() << "My+Tool.app"
        << "";
    QTest::newRow("no identifier")
        << "No Id" << QVariantMap{{"CFBundleName", "No Id"}} << false << QByteArray() << "No+Id.app"
        << "";
    // The number 42 is a valid property list value of the wrong type. It counts as no identifier
    // and is not turned into text, so the key is "Odd.app" and not "Odd#42".
    QTest::newRow("identifier not a text")
        << "Odd" << QVariantMap{{"CFBundleIdentifier", 42}} << false << QByteArray() << "Odd.app"
        << "";
    QTest::newRow("unreadable Info.plist")
        << "Broken" << QVariantMap() << false << QByteArray("<plist><dict>") << "Broken.app"
        << "";
    // Each space becomes its own plus, so the two spaces before "Pro" give "++". The "&" and the
    // "é" pass through as they are: the key is not URL encoding.
    QTest::newRow("only spaces replaced")
        << "Café & Co  Pro" << QVariantMap{{"CFBundleIdentifier", "com.cafe.co"}} << false
        << QByteArray() << "Café+&+Co++Pro#com.cafe.co"
        << "com.cafe.co";
}

void TestProgramsRecord::app_keys() {
    QFETCH(QString, folder);
    QFETCH(QVariantMap, info);
    QFETCH(bool, binary);
    QFETCH(QByteArray, raw);
    QFETCH(QString, key);
    QFETCH(QString, bundleid);

    QTemporaryDir dir;
    const QString bundle = make_bundle(dir.path(), folder, info, binary);
    // Has to come after make_bundle(), since it replaces the Info.plist of a bundle whose folders
    // must already exist.
    if (!raw.isEmpty()) {
        write_file(bundle + "/Contents/Info.plist", raw);
    }
    // A path that ends in a slash has an empty last part, so taking the file name without care
    // would lose the folder name. Both spellings must give the same key.
    for (const QString& path : {bundle, bundle + "/"}) {
        const Programs::AppKey result = Programs::generate_appkey(path);
        QCOMPARE(result.key, key);
        // Checked apart from the text: value_or() alone could not tell an absent identifier from
        // one that is present but empty.
        QCOMPARE(result.bundleid.has_value(), !bundleid.isEmpty());
        QCOMPARE(result.bundleid.value_or(QString()), bundleid);
    }
}

// Saves a record, empties the memory and loads it again. The key lists are compared by themselves
// as well as through the whole record, which pins down the order whatever the record's own
// comparison looks at.
void TestProgramsRecord::menu_dat_round_trip_keeps_order_and_absent_ids() {
    BackEndHome home;
    AppData data = sample_record();
    // Insertion order that is not alphabetical, names outside ASCII, options on.
    data.appinfo.insert_or_assign("Zebra#z", entry("Zebra#z", "Zèbra 🦓", "z"));
    data.appinfo.insert_or_assign("Äpfel#a", entry("Äpfel#a", "Äpfel", "a"));
    data.appinfo.find("Mail#com.apple.mail")->newinstc = true;
    data.appinfo.find("My+Tool.app")->hideapp = true;
    data.appinfo.find("Safari#com.apple.Safari")->runbkgd = true;
    // "Gone#x" gets no entry in this test, yet the comparison at the end expects it back: loading
    // does not prune the recent apps down to known ones.
    data.recent = {"Zebra#z", "Gone#x", "Safari#com.apple.Safari"};
    data.use_asset_icons = {"Passwords#com.apple.Passwords"};
    data.apps["Hidden default"] = {"Zebra#z"}; // a list without a name
    Programs::set_app_data(data);
    Programs::save_app_data();

    // Without this the load could be answered from memory and the comparison would prove nothing
    // about the file.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::is_app_data_loaded());
    const AppData& back = Programs::app_data();
    QCOMPARE(back.appinfo.keys(), data.appinfo.keys());
    QCOMPARE(back.apps.keys(), data.apps.keys());
    QVERIFY(!back.appinfo.find("My+Tool.app")->bundleid.has_value());
    QCOMPARE(back.appinfo.find("Zebra#z")->name, QString("Zèbra 🦓"));
    QVERIFY(back == data);

    const QByteArray json = read_file(Programs::get_app_data_file_path());
    // An absent identifier is written as null, neither left out nor stored as an empty text, so
    // the reader can tell absent from empty.
    QVERIFY(json.contains("\"bundleid\":null"));
    // "Zebra#z" was inserted before "Äpfel#a" and must come first in the bytes too. The search
    // text is UTF-8, so this also shows that letters beyond ASCII are stored unescaped.
    QVERIFY(json.indexOf("\"Zebra#z\":{") < json.indexOf("\"Äpfel#a\":{"));
}

// Builds the expected text with a second, independent writer and compares bytes. A change in
// member order, spacing or escaping fails here even if the program could still read its own
// output.
void TestProgramsRecord::menu_dat_text_is_the_form_it_has_always_had() {
    // Byte for byte what nlohmann's compact dump of the same record gives,
    // for every kind of text a name can hold.
    AppData data = sample_record();
    // QChar(0xD800) is the first half of a surrogate pair, and the space after it cannot complete
    // the pair. Such a text has no valid UTF-8 form, so the conversion has to substitute something
    // for it.
    const QString awkward =
        QString("quote \" backslash \\ slash / tab \t newline \n return \r "
                "bell \a escape \x1b form \f back \b delete \x7f é ✓ 🦓 ") +
        QChar(0xD800) + " lone half";
    // Each kind alone as well: a text that is otherwise plain ASCII takes
    // another way than one with letters beyond it.
    const QStringList alone = {"quote \" alone",
                               "backslash \\ alone",
                               "tab \t alone",
                               "unit \x1f alone",
                               "delete \x7f alone",
                               "é alone",
                               QString("lone half alone ") + QChar(0xDC00)};
    // Each text is used as key, app key, name, identifier, path and category, so the escaping is
    // tried on object keys as well as on values.
    for (const QString& text : QStringList{awkward} + alone) {
        AppEntry odd = entry(text, text, text);
        odd.path = text;
        odd.newinstc = true;
        odd.hideapp = true;
        data.appinfo.insert_or_assign(text, odd);
        data.categories.append(text);
    }
    data.apps[awkward] = {awkward, "My+Tool.app"};
    data.recent = {"My+Tool.app", awkward};
    data.use_asset_icons = {"Passwords#com.apple.Passwords"};

    using Json = nlohmann::ordered_json;
    // toStdString() gives UTF-8, which is what nlohmann expects. Both writers thus start from the
    // same bytes for each text.
    const auto texts = [](const QStringList& list) {
        Json array = Json::array();
        for (const QString& item : list) {
            array.push_back(item.toStdString());
        }
        return array;
    };
    // An ordered_json object keeps the order of insertion, so the order of the assignments below
    // is the order of members expected in the file. Moving one of them changes the expected bytes.
    Json root = Json::object();
    root["categories"] = texts(data.categories);
    Json apps = Json::object();
    for (const auto& [name, keys] : data.apps) {
        apps[name.toStdString()] = texts(keys);
    }
    root["apps"] = apps;
    Json info = Json::object();
    for (const auto& [key, app] : data.appinfo) {
        Json item = Json::object();
        // A default-made Json value is null, which gives "bundleid":null for an app without an
        // identifier.
        item["bundleid"] = app.bundleid ? Json(app.bundleid->toStdString()) : Json();
        item["appkey"] = app.appkey.toStdString();
        item["name"] = app.name.toStdString();
        item["path"] = app.path.toStdString();
        item["newinstc"] = app.newinstc;
        item["runbkgd"] = app.runbkgd;
        item["hideapp"] = app.hideapp;
        info[key.toStdString()] = item;
    }
    root["appinfo"] = info;
    root["recent"] = texts(data.recent);
    root["pinned_apps"] = texts(data.pinned_apps);
    root["hidden_apps"] = texts(data.hidden_apps);
    root["use_asset_icons"] = texts(data.use_asset_icons);
    const std::string expected = root.dump(-1, ' ', false, Json::error_handler_t::replace);

    const QByteArray written = data.to_json();
    QCOMPARE(written, QByteArray::fromStdString(expected));
    // And it reads back as it was (the lone half as "?", as Qt writes it).
    QStringList repairs;
    const auto back = AppData::from_json(written, &repairs);
    // A record can be returned although members had to be mended, so the empty list of repairs is
    // needed to show that the text was accepted as it stood.
    QVERIFY(back && repairs.isEmpty());
    // The substitution happens once: a lone half became "?" in the first writing, and writing the
    // record again changes nothing more.
    QCOMPARE(back->to_json(), written);
    // The keys in memory still hold the lone halves, so they get the same substitution before they
    // are compared with what was read.
    QCOMPARE(back->appinfo.keys(), data.appinfo.keys()
                                       .replaceInStrings(QString(QChar(0xD800)), "?")
                                       .replaceInStrings(QString(QChar(0xDC00)), "?"));
}

void TestProgramsRecord::unreadable_menu_dat_is_moved_aside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut off") << QByteArray("{\"categories\": [\"Inter");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    // A file of no bytes exists but holds no JSON, so it counts as damaged and not as a first
    // start.
    QTest::newRow("empty") << QByteArray();
    // The brackets balance, so this is not a cut-off file. What sets it apart is 5000 levels of
    // nesting, which a reader that calls itself for each level would pay for in stack.
    QTest::newRow("nested past any record") << QByteArray(5000, '[') + QByteArray(5000, ']');
}

// The load must return false, move the file to ".corrupt" with its bytes unchanged, and leave the
// record in memory alone. The first save creates the folder and a good file for the damage to
// replace.
void TestProgramsRecord::unreadable_menu_dat_is_moved_aside() {
    QFETCH(QByteArray, content);
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    write_file(path, content); // damaged behind the program's back

    QVERIFY(!Programs::load_app_data());
    // The name is free again after the move, so a later save can write menu.dat without destroying
    // the damaged copy.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(read_file(path + ".corrupt"), content);
    QVERIFY(Programs::app_data() == sample_record()); // the record in memory is untouched
}

void TestProgramsRecord::damaged_members_are_repaired_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected"); // the record read back, as saved

    const auto with = [](const std::function<void(AppData&)>& change) {
        AppData data = sample_record();
        change(data);
        return data.to_json();
    };
    const QByteArray sample = sample_record().to_json();
    const auto replaced = [&sample](const char* from, const char* to) {
        QByteArray text = sample;
        const qsizetype at = text.indexOf(from);
        return at < 0 ? QByteArray() : text.replace(at, qsizetype(qstrlen(from)), to);
    };
    QTest::newRow("flag as text") << replaced("\"newinstc\":false", "\"newinstc\":\"yes\"")
                                  << sample;
    QTest::newRow("flag as number") << replaced("\"hideapp\":false", "\"hideapp\":1") << sample;
    QTest::newRow("list member missing")
        << replaced(",\"recent\":[]", "") << sample; // the sample has no recent apps
    QTest::newRow("categories not a list")
        << replaced("\"categories\":[\"Internet\",\"Tools\",\"Entertainment\"]",
                    "\"categories\":\"Internet\"")
        << with([](AppData& data) { data.categories.clear(); });
    QTest::newRow("texts and others in a list")
        << replaced("\"hidden_apps\":[\"Ombrix#com.ombrix.Ombrix\"]",
                    "\"hidden_apps\":[1,null,\"Ombrix#com.ombrix.Ombrix\",{\"a\":[]}]")
        << sample;
    QTest::newRow("repeated pins")
        << replaced("\"pinned_apps\":[\"Safari#com.apple.Safari\",",
                    "\"pinned_apps\":[\"Safari#com.apple.Safari\",\"Safari#com.apple.Safari\","
                    "\"Safari#com.apple.Safari\",")
        << sample;
    QTest::newRow("repeated apps of a category")
        << replaced("\"Tools\":[\"My+Tool.app\"]", "\"Tools\":[\"My+Tool.app\",\"My+Tool.app\"]")
        << sample;
    QTest::newRow("app without a path")
        << replaced("\"path\":\"/Applications/Mail.app\"", "\"path\":7")
        << with([](AppData& data) { data.appinfo.erase("Mail#com.apple.mail"); });
    QTest::newRow("app that is not an object")
        << QByteArray(sample).replace("\"appinfo\":{", "\"appinfo\":{\"Odd#x\":[1],") << sample;
    QTest::newRow("name not a text")
        << replaced("\"name\":\"My Tool\"", "\"name\":false") << sample;
    QTest::newRow("bundle id not a text")
        << replaced("\"bundleid\":\"com.apple.mail\"", "\"bundleid\":{}")
        << with([](AppData& data) { data.appinfo.find("Mail#com.apple.mail")->bundleid.reset(); });
    QTest::newRow("app key that does not match")
        << replaced("\"appkey\":\"My+Tool.app\"", "\"appkey\":\"Other\"") << sample;
    QTest::newRow("apps not an object") << replaced("\"apps\":{", "\"apps\":[],\"x\":{")
                                        << with([](AppData& data) { data.apps.clear(); });
    // JSON all the same, though no 64-bit number holds it: a flag repaired,
    // not the whole file taken for damaged.
    QTest::newRow("number beyond 64 bits")
        << replaced("\"runbkgd\":false", "\"runbkgd\":123456789012345678901234567890") << sample;
}

void TestProgramsRecord::damaged_members_are_repaired() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    QVERIFY2(!stored.isEmpty(), "the fixture no longer matches the sample record");
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    write_file(path, stored);

    // The reader names each repair it made.
    QStringList repairs;
    // Called directly on the bytes because load_app_data() returns only a bool and cannot show
    // which repairs were made.
    QVERIFY(AppData::from_json(stored, &repairs).has_value());
    QVERIFY(!repairs.isEmpty());

    // A check that fails inside the lambda returns from the lambda only; the comparisons below
    // still run.
    capture_stdout([] { QVERIFY(Programs::load_app_data()); });
    QCOMPARE(Programs::app_record().to_json(), expected);
    QVERIFY(!QFileInfo::exists(path + ".corrupt"));
    // The next save stores the repaired record.
    QVERIFY(Programs::save_app_data());
    QCOMPARE(read_file(path), expected);
}

// A file that cannot be read is not known to be damaged. It must therefore be neither moved aside
// nor overwritten, and later saves have to refuse.
void TestProgramsRecord::menu_dat_that_cannot_be_read_is_never_replaced() {
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    // The link below can only be created in a folder that exists.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Reading it fails (as root reads any file whatever its mode, a file
    // whose reading fails for everyone stands in).
    QVERIFY(QFile::link("/proc/self/mem", path));
    QStringList reports;
    SaveFailures::set_handler([&reports](const QString& file, const QString&) { reports << file; });

    QVERIFY(!Programs::load_app_data());
    QVERIFY(!QFileInfo::exists(path + ".corrupt"));
    Programs::set_app_data(sample_record()); // what a scan builds instead
    Programs::pin_app("Mail#com.apple.mail");
    QVERIFY(!Programs::save_app_data());
    QVERIFY(!Programs::save_app_data());
    // A save that wrote a new file and renamed it into place would have replaced the link, so the
    // unchanged target shows that nothing was written.
    QCOMPARE(QFileInfo(path).symLinkTarget(), QString("/proc/self/mem"));
    // Two saves failed but the list holds one path: repeated failures for the same file are told
    // once.
    QCOMPARE(reports, QStringList{path});
    // The record in memory is the one that counts from now on.
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_data().pinned_apps.contains("Mail#com.apple.mail"));
    SaveFailures::set_handler(nullptr);
}

// The failure must cost nothing: the old file stays whole, the changes stay in memory, and the
// next save that has room stores them.
void TestProgramsRecord::failed_save_reports_and_keeps_change() {
    BackEndHome home;
    QStringList reports;
    SaveFailures::set_handler([&reports](const QString& file, const QString&) { reports << file; });
    const QString path = Programs::get_app_data_file_path();
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    const QByteArray before = read_file(path);

    Programs::pin_app("Mail#com.apple.mail");
    {
        // The disk fills up: the whole record no longer fits.
        FileSizeLimit limit(before.size() / 2);
        QVERIFY(!Programs::save_app_data());
        Programs::add_recent_app("Safari#com.apple.Safari"); // saves, and fails too
    }
    // The old bytes survive only if the new ones go to another file first. The next check shows
    // that this temporary file is removed after the failure.
    QCOMPARE(read_file(path), before);
    QCOMPARE(folder_entries(QFileInfo(path).absolutePath()).filter(".tmp-"), QStringList());
    QCOMPARE(reports, QStringList{path});
    // A reload (every menu opening asks for one) keeps the changes.
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_data().pinned_apps.contains("Mail#com.apple.mail"));
    QCOMPARE(Programs::app_data().recent, QStringList{"Safari#com.apple.Safari"});

    // Room again: the next save stores them all.
    QVERIFY(Programs::save_app_data());
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_data().pinned_apps.contains("Mail#com.apple.mail"));
    QCOMPARE(Programs::app_data().recent, QStringList{"Safari#com.apple.Safari"});
    SaveFailures::set_handler(nullptr);
}

void TestProgramsRecord::background_saves_end_with_the_last_state_and_tell_failures() {
    BackEndHome home;
    QStringList reports;
    SaveFailures::set_handler([&reports](const QString& file, const QString&) { reports << file; });
    const QString path = Programs::get_app_data_file_path();
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    Programs::set_saves_in_background(true);

    // Launches in a row, each saving: the file ends with the last state.
    const QStringList keys = Programs::app_record().appinfo.keys();
    for (int round = 0; round < 3; ++round) {
        for (const QString& key : keys) {
            Programs::add_recent_app(key);
        }
    }
    Programs::unpin_app(Programs::app_record().pinned_apps.first());
    QVERIFY(Programs::save_app_data());
    QVERIFY(Programs::finish_saves());
    QCOMPARE(read_file(path), Programs::app_record().to_json());

    // Nobody waits for it: a change is written a moment later all the same.
    Programs::pin_app(keys.last());
    QVERIFY(Programs::save_app_data());
    QTRY_COMPARE(read_file(path), Programs::app_record().to_json());
    const QByteArray before = read_file(path);

    // A full disk: the change cannot be made durable, and the save says so
    // at once; the failure of each file is told once, the file is left
    // whole, the record keeps the change through a reload.
    Programs::pin_app("Mail#com.apple.mail");
    {
        FileSizeLimit limit(64); // less than any record of the journal
        QVERIFY(!Programs::save_app_data());
        QVERIFY(!Programs::finish_saves());
        Programs::add_recent_app("Safari#com.apple.Safari");
        QVERIFY(!Programs::finish_saves());
    }
    QCOMPARE(read_file(path), before);
    QCOMPARE(folder_entries(QFileInfo(path).absolutePath()).filter(".tmp-"), QStringList());
    QCOMPARE(reports, QStringList{Programs::journal_file_path()}); // the first to fail
    QVERIFY(SaveFailures::is_retried(path));
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().pinned_apps.contains("Mail#com.apple.mail"));

    // Room again: the next save writes every change, with nothing new since.
    QVERIFY(!Programs::save_app_data()); // queued; the last write known failed
    QVERIFY(Programs::finish_saves());
    const AppData kept = Programs::app_record();
    Programs::set_saves_in_background(false);
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record() == kept);
    QCOMPARE(Programs::app_record().recent.first(), QString("Safari#com.apple.Safari"));
    SaveFailures::set_handler(nullptr);
}

void TestProgramsRecord::copies_share_the_apps_until_one_changes() {
    // The writer thread's snapshot is a copy of the record: it must cost
    // nothing while the apps stay as they are, and never see a later change.
    using Map = OrderedMap<QString, AppEntry>;
    const auto entry = [](const char* name) {
        AppEntry e;
        e.appkey = name;
        e.name = name;
        e.path = QString("/Applications/%1.app").arg(name);
        return e;
    };
    struct Case {
        const char* what;
        std::function<void(Map&)> act;
        bool still_shared;
    };
    const QList<Case> cases = {
        {"const reads",
         [](Map& m) {
             const Map& c = m;
             (void)c.find("A");
             (void)c.contains("B");
             (void)c.keys();
             (void)c.begin();
         },
         true},
        {"looking for a missing key", [](Map& m) { QVERIFY(!m.find("Z")); }, true},
        {"erasing a missing key", [](Map& m) { QVERIFY(!m.erase("Z")); }, true},
        {"changing an entry", [](Map& m) { m.find("A")->newinstc = true; }, false},
        {"adding an entry", [&entry](Map& m) { m["C"] = entry("C"); }, false},
        {"erasing an entry", [](Map& m) { QVERIFY(m.erase("A")); }, false},
        {"clearing", [](Map& m) { m.clear(); }, false},
        {"writing through an iterator", [](Map& m) { m.begin()->second.hideapp = true; }, false},
    };
    for (const Case& c : cases) {
        Map map;
        map["A"] = entry("A");
        map["B"] = entry("B");
        const Map snapshot = map;
        QVERIFY(snapshot.shares_with(map));
        c.act(map);
        QVERIFY2(snapshot.shares_with(map) == c.still_shared, c.what);
        // The snapshot is what it was, whatever happened to the map.
        QCOMPARE(snapshot.keys(), QStringList({"A", "B"}));
        QVERIFY2(!snapshot.find("A")->newinstc && !snapshot.find("A")->hideapp, c.what);
    }

    // In the catalogue: a pin or a launch leaves the apps shared with a copy
    // taken before; a launch option set afterwards is not seen by the copy.
    BackEndHome home;
    Programs::set_app_data(sample_record());
    const AppData before = Programs::app_record();
    const QString key = before.appinfo.keys().first();
    Programs::pin_app(key);
    Programs::add_recent_app(key);
    QVERIFY(before.appinfo.shares_with(Programs::app_record().appinfo));
    Programs::app_data().appinfo.find(key)->runbkgd = true;
    QVERIFY(!before.appinfo.find(key)->runbkgd);
    QVERIFY(Programs::app_record().appinfo.find(key)->runbkgd);
}

// Two forms of leftover lie beside a good menu.dat, one with ".tmp-" in its name and one with just
// a dot and a suffix. Loading must remove both and still read the good file.
void TestProgramsRecord::leftovers_of_cut_short_saves_go_at_first_load() {
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    write_file(path, sample_record().to_json());
    write_file(path + ".tmp-q1W2e3", "{\"categories\"");
    write_file(path + ".Zx9Yw8", "{");
    QVERIFY(Programs::load_app_data());
    // The filter matches any name that contains "menu.dat", so a leftover of either form would add
    // a second entry to the list.
    QCOMPARE(folder_entries(QFileInfo(path).absolutePath()).filter("menu.dat"),
             QStringList{"menu.dat"});
}

// Uses the file's modification time as a probe: it is set far into the past, so a rewrite shows as
// a newer time.
void TestProgramsRecord::unchanged_record_is_not_rewritten() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    Programs::save_app_data();
    const QString path = Programs::get_app_data_file_path();
    const auto stamp = [&path] { return QFileInfo(path).lastModified(); };
    QFile file(path);
    // ReadWrite opens the file without emptying it, and setFileTime() needs an open file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
    file.close();
    Programs::save_app_data(); // the same bytes: left alone
    QCOMPARE(stamp().toSecsSinceEpoch(), 1000);
    Programs::pin_app("Mail#com.apple.mail");
    Programs::save_app_data(); // a change: written
    QVERIFY(stamp().toSecsSinceEpoch() > 1000);
    // The closing bracket straight after the key shows that the new pin went to the end of its
    // list.
    QVERIFY(read_file(path).contains("Mail#com.apple.mail\"]"));
    QFile::remove(path);
    // The record is the same as at the last save, so comparing with memory alone would skip this
    // write. The save has to notice that the file has gone.
    Programs::save_app_data(); // gone from the disk: written again
    QCOMPARE(read_file(path), Programs::app_data().to_json());
}

void TestProgramsRecord::reload_keeps_changes_not_saved_yet_data() {
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("file"); // what happens to menu.dat meanwhile
    // Two ways of saving by two fates of the file make four rows.
    for (const bool background : {false, true}) {
        const char* saves = background ? "saves in the background" : "saves at once";
        QTest::addRow("%s, file touched", saves) << background << "touched";
        QTest::addRow("%s, file rewritten by another", saves) << background << "rewritten";
    }
}

// A launch option ticked in an open property sheet is saved when the sheet
// closes; a reload in between (a folder change seen by the menu's status, a
// launch of an app that has gone) must not read the file over it.
void TestProgramsRecord::reload_keeps_changes_not_saved_yet() {
    QFETCH(bool, background);
    QFETCH(QString, file);
    BackEndHome home;
    Programs::set_saves_in_background(background);
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    // Waits for the writer, so that a late write cannot replace what the test is about to do to
    // the file.
    QVERIFY(Programs::finish_saves());
    const QString path = Programs::get_app_data_file_path();
    const QString mail = "Mail#com.apple.mail";

    // Written straight into the record with no call that announces it, so the reload has to find
    // out by itself that memory is ahead of the file.
    Programs::app_data().appinfo.find(mail)->newinstc = true; // the sheet's change
    if (file == "touched") {
        // A time one minute ahead makes the file look newer than the last save although its bytes
        // are the same.
        set_modification_time(path, QDateTime::currentSecsSinceEpoch() + 60);
    } else {
        // Here the bytes differ as well, so comparing contents would also suggest reading the file
        // again.
        AppData other = sample_record();
        other.pinned_apps.append("Safari#com.apple.Safari");
        write_file(path, other.to_json());
    }
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().appinfo.find(mail)->newinstc);

    // The sheet closes: the change reaches the file.
    QVERIFY(Programs::save_app_data() || background);
    QVERIFY(Programs::finish_saves());
    Programs::set_saves_in_background(false);
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().appinfo.find(mail)->newinstc);
}

// Runs the tests without a GUI application object, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProgramsRecord)
#include "tst_programs_record.moc"
