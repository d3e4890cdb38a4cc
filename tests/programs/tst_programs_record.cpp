#include "BackEndSupport.h"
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

using namespace TestSupport;

namespace {

AppEntry entry(const QString& key, const QString& name,
               std::optional<QString> bundleid = std::nullopt) {
    AppEntry e;
    e.appkey = key;
    e.name = name;
    e.bundleid = std::move(bundleid);
    e.path = "/Applications/" + name + ".app";
    return e;
}

// A small catalogue: three apps, two shown categories and a default category
// whose apps are not installed (a name without a list).
AppData sample_record() {
    AppData data;
    data.appinfo.insert_or_assign("Safari#com.apple.Safari",
                                  entry("Safari#com.apple.Safari", "Safari", "com.apple.Safari"));
    data.appinfo.insert_or_assign("Mail#com.apple.mail",
                                  entry("Mail#com.apple.mail", "Mail", "com.apple.mail"));
    data.appinfo.insert_or_assign("My+Tool.app", entry("My+Tool.app", "My Tool"));
    data.categories = {"Internet", "Tools", "Entertainment"};
    data.apps["Internet"] = {"Safari#com.apple.Safari", "Mail#com.apple.mail"};
    data.apps["Tools"] = {"My+Tool.app"};
    data.pinned_apps = {"Safari#com.apple.Safari", "Notes#com.apple.Notes"};
    data.hidden_apps = {"Ombrix#com.ombrix.Ombrix"};
    return data;
}

void write_max_recent(int limit) {
    QVariantMap prefs = PrefsFile::read();
    prefs.insert("MaxRecentApps", limit);
    PrefsFile::write(prefs);
}

QStringList numbered(const QString& prefix, int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        list.append(prefix + QString::number(i));
    }
    return list;
}

using Operation = std::function<void()>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestProgramsRecord : public QObject {
    Q_OBJECT
private slots:
    void init() { Programs::reset(); }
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
    void operation_errors_data();
    void operation_errors();
    void new_category_name_data();
    void new_category_name();
    void new_category_name_follows_translation();
    void category_name_validity_data();
    void category_name_validity();
    void categories_create_rename_delete();
    void set_and_unset_app_category();
    void pins();
    void recent_apps_follow_limit();
    void recent_apps_trim_and_clear();
    void unusable_recent_limit_never_deletes_data();
    void unusable_recent_limit_never_deletes();
    void hidden_app_is_never_recent();
    void delivered_defaults_file();
};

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
    QTest::newRow("no Info.plist keeps .app")
        << "My Tool" << QVariantMap() << false << QByteArray() << "My+Tool.app"
        << "";
    QTest::newRow("no identifier")
        << "No Id" << QVariantMap{{"CFBundleName", "No Id"}} << false << QByteArray() << "No+Id.app"
        << "";
    QTest::newRow("identifier not a text")
        << "Odd" << QVariantMap{{"CFBundleIdentifier", 42}} << false << QByteArray() << "Odd.app"
        << "";
    QTest::newRow("unreadable Info.plist")
        << "Broken" << QVariantMap() << false << QByteArray("<plist><dict>") << "Broken.app"
        << "";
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
    if (!raw.isEmpty()) {
        write_file(bundle + "/Contents/Info.plist", raw);
    }
    for (const QString& path : {bundle, bundle + "/"}) {
        const Programs::AppKey result = Programs::generate_appkey(path);
        QCOMPARE(result.key, key);
        QCOMPARE(result.bundleid.has_value(), !bundleid.isEmpty());
        QCOMPARE(result.bundleid.value_or(QString()), bundleid);
    }
}

void TestProgramsRecord::menu_dat_round_trip_keeps_order_and_absent_ids() {
    BackEndHome home;
    AppData data = sample_record();
    // Insertion order that is not alphabetical, names outside ASCII, options on.
    data.appinfo.insert_or_assign("Zebra#z", entry("Zebra#z", "Zèbra 🦓", "z"));
    data.appinfo.insert_or_assign("Äpfel#a", entry("Äpfel#a", "Äpfel", "a"));
    data.appinfo.find("Mail#com.apple.mail")->newinstc = true;
    data.appinfo.find("My+Tool.app")->hideapp = true;
    data.appinfo.find("Safari#com.apple.Safari")->runbkgd = true;
    data.recent = {"Zebra#z", "Gone#x", "Safari#com.apple.Safari"};
    data.use_asset_icons = {"Passwords#com.apple.Passwords"};
    data.apps["Hidden default"] = {"Zebra#z"}; // a list without a name
    Programs::set_app_data(data);
    Programs::save_app_data();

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
    QVERIFY(json.contains("\"bundleid\":null"));
    QVERIFY(json.indexOf("\"Zebra#z\":{") < json.indexOf("\"Äpfel#a\":{"));
}

void TestProgramsRecord::menu_dat_text_is_the_form_it_has_always_had() {
    // Byte for byte what nlohmann's compact dump of the same record gives,
    // for every kind of text a name can hold.
    AppData data = sample_record();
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
    const auto texts = [](const QStringList& list) {
        Json array = Json::array();
        for (const QString& item : list) {
            array.push_back(item.toStdString());
        }
        return array;
    };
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
    QVERIFY(back && repairs.isEmpty());
    QCOMPARE(back->to_json(), written);
    QCOMPARE(back->appinfo.keys(), data.appinfo.keys()
                                       .replaceInStrings(QString(QChar(0xD800)), "?")
                                       .replaceInStrings(QString(QChar(0xDC00)), "?"));
}

void TestProgramsRecord::unreadable_menu_dat_is_moved_aside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut off") << QByteArray("{\"categories\": [\"Inter");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("nested past any record") << QByteArray(5000, '[') + QByteArray(5000, ']');
}

void TestProgramsRecord::unreadable_menu_dat_is_moved_aside() {
    QFETCH(QByteArray, content);
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    write_file(path, content); // damaged behind the program's back

    QVERIFY(!Programs::load_app_data());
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
    QVERIFY(AppData::from_json(stored, &repairs).has_value());
    QVERIFY(!repairs.isEmpty());

    capture_stdout([] { QVERIFY(Programs::load_app_data()); });
    QCOMPARE(Programs::app_record().to_json(), expected);
    QVERIFY(!QFileInfo::exists(path + ".corrupt"));
    // The next save stores the repaired record.
    QVERIFY(Programs::save_app_data());
    QCOMPARE(read_file(path), expected);
}

void TestProgramsRecord::menu_dat_that_cannot_be_read_is_never_replaced() {
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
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
    QCOMPARE(QFileInfo(path).symLinkTarget(), QString("/proc/self/mem"));
    QCOMPARE(reports, QStringList{path});
    // The record in memory is the one that counts from now on.
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_data().pinned_apps.contains("Mail#com.apple.mail"));
    SaveFailures::set_handler(nullptr);
}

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

    // A write that fails on the writer's thread: the save itself returned at
    // once; the failure is told once, the file is left whole, the record
    // keeps the change through a reload.
    Programs::pin_app("Mail#com.apple.mail");
    {
        FileSizeLimit limit(before.size() / 2);
        QVERIFY(Programs::save_app_data());
        QVERIFY(!Programs::finish_saves());
        Programs::add_recent_app("Safari#com.apple.Safari");
        QVERIFY(!Programs::finish_saves());
    }
    QCOMPARE(read_file(path), before);
    QCOMPARE(folder_entries(QFileInfo(path).absolutePath()).filter(".tmp-"), QStringList());
    QCOMPARE(reports, QStringList{path});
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
        QVERIFY(snapshot.sharesWith(map));
        c.act(map);
        QVERIFY2(snapshot.sharesWith(map) == c.still_shared, c.what);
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
    QVERIFY(before.appinfo.sharesWith(Programs::app_record().appinfo));
    Programs::app_data().appinfo.find(key)->runbkgd = true;
    QVERIFY(!before.appinfo.find(key)->runbkgd);
    QVERIFY(Programs::app_record().appinfo.find(key)->runbkgd);
}

void TestProgramsRecord::leftovers_of_cut_short_saves_go_at_first_load() {
    BackEndHome home;
    const QString path = Programs::get_app_data_file_path();
    write_file(path, sample_record().to_json());
    write_file(path + ".tmp-q1W2e3", "{\"categories\"");
    write_file(path + ".Zx9Yw8", "{");
    QVERIFY(Programs::load_app_data());
    QCOMPARE(folder_entries(QFileInfo(path).absolutePath()).filter("menu.dat"),
             QStringList{"menu.dat"});
}

void TestProgramsRecord::unchanged_record_is_not_rewritten() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    Programs::save_app_data();
    const QString path = Programs::get_app_data_file_path();
    const auto stamp = [&path] { return QFileInfo(path).lastModified(); };
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
    file.close();
    Programs::save_app_data(); // the same bytes: left alone
    QCOMPARE(stamp().toSecsSinceEpoch(), 1000);
    Programs::pin_app("Mail#com.apple.mail");
    Programs::save_app_data(); // a change: written
    QVERIFY(stamp().toSecsSinceEpoch() > 1000);
    QVERIFY(read_file(path).contains("Mail#com.apple.mail\"]"));
    QFile::remove(path);
    Programs::save_app_data(); // gone from the disk: written again
    QCOMPARE(read_file(path), Programs::app_data().to_json());
}

void TestProgramsRecord::reload_keeps_changes_not_saved_yet_data() {
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("file"); // what happens to menu.dat meanwhile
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
    QVERIFY(Programs::finish_saves());
    const QString path = Programs::get_app_data_file_path();
    const QString mail = "Mail#com.apple.mail";

    Programs::app_data().appinfo.find(mail)->newinstc = true; // the sheet's change
    if (file == "touched") {
        set_modification_time(path, QDateTime::currentSecsSinceEpoch() + 60);
    } else {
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

void TestProgramsRecord::operation_errors_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message");

    const QString safari = "Safari#com.apple.Safari";
    const QString mail = "Mail#com.apple.mail";
    QTest::newRow("create empty") << Operation([] {
        Programs::create_app_category("");
    }) << "Programs.create_app_category(): No app category name specified";
    QTest::newRow("create existing")
        << Operation([] { Programs::create_app_category("Tools"); })
        << "Programs.create_app_category(): App category already exists: Tools";
    QTest::newRow("create hidden default")
        << Operation([] { Programs::create_app_category("Entertainment"); })
        << "Programs.create_app_category(): App category already exists: Entertainment";
    QTest::newRow("rename missing")
        << Operation([] { Programs::rename_app_category("Games", "Play"); })
        << "Programs.rename_app_category(): App category does not exist: Games";
    QTest::newRow("rename onto existing")
        << Operation([] { Programs::rename_app_category("Tools", "Internet"); })
        << "Programs.rename_app_category(): App category already exists: Internet";
    QTest::newRow("rename to empty")
        << Operation([] { Programs::rename_app_category("Tools", ""); })
        << "Programs.rename_app_category(): No app category name specified";
    QTest::newRow("rename checks old first")
        << Operation([] { Programs::rename_app_category("Games", "Internet"); })
        << "Programs.rename_app_category(): App category does not exist: Games";
    QTest::newRow("delete missing")
        << Operation([] { Programs::delete_app_category("tools"); })
        << "Programs.delete_app_category(): App category does not exist: tools";
    QTest::newRow("set unknown app")
        << Operation([] { Programs::set_app_category("Notes#com.apple.Notes", "Tools"); })
        << "Programs.set_app_category(): App does not exist: Notes#com.apple.Notes";
    QTest::newRow("set unknown category")
        << Operation([=] { Programs::set_app_category(safari, "Games"); })
        << "Programs.set_app_category(): App category does not exist: Games";
    QTest::newRow("set checks app first")
        << Operation([] { Programs::set_app_category("X", "Games"); })
        << "Programs.set_app_category(): App does not exist: X";
    QTest::newRow("unset unknown app")
        << Operation([] { Programs::unset_app_category("X", "Tools"); })
        << "Programs.unset_app_category(): App does not exist: X";
    QTest::newRow("unset unknown category")
        << Operation([=] { Programs::unset_app_category(mail, "Games"); })
        << "Programs.unset_app_category(): App category does not exist: Games";
    QTest::newRow("unset checks app first")
        << Operation([] { Programs::unset_app_category("X", "Games"); })
        << "Programs.unset_app_category(): App does not exist: X";
    QTest::newRow("pin unknown") << Operation([] { Programs::pin_app("Notes#com.apple.Notes"); })
                                 << "Programs.pin_app(): App does not exist: Notes#com.apple.Notes";
    QTest::newRow("unpin unknown") << Operation([] { Programs::unpin_app("X"); })
                                   << "Programs.unpin_app(): App does not exist: X";
    QTest::newRow("unpin not pinned")
        << Operation([=] { Programs::unpin_app(mail); })
        << "Programs.unpin_app(): App was not pinned: Mail#com.apple.mail";
    QTest::newRow("is pinned unknown") << Operation([] { Programs::is_pinned_app("X"); })
                                       << "Programs.is_pinned_app(): App does not exist: X";
}

void TestProgramsRecord::operation_errors() {
    QFETCH(Operation, operation);
    QFETCH(QString, message);
    Programs::set_app_data(sample_record());
    try {
        operation();
        QFAIL("no error");
    } catch (const OmbrixError& error) {
        QCOMPARE(error.message(), message);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    QVERIFY(Programs::app_data() == sample_record());
}

void TestProgramsRecord::new_category_name_data() {
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("expected");

    const QString base = "New App Category";
    QTest::newRow("free") << QStringList{"Tools"} << base;
    QTest::newRow("base taken") << QStringList{base} << base + " 1";
    QTest::newRow("largest plus one")
        << QStringList{base, base + " 2", base + " 7", "Tools"} << base + " 8";
    QTest::newRow("non-matching names ignored")
        << QStringList{base,       base + " 3b", base + "  4", base + "5", "x" + base + " 9",
                       base + " ", base + " ٣"}
        << base + " 1";
    QTest::newRow("leading zeros") << QStringList{base, base + " 009"} << base + " 10";
    QTest::newRow("numbers beyond 64 bits")
        << QStringList{base, base + " 99999999999999999999"} << base + " 100000000000000000000";
    QTest::newRow("numbered without base") << QStringList{base + " 4"} << base;
}

void TestProgramsRecord::new_category_name() {
    QFETCH(QStringList, categories);
    QFETCH(QString, expected);
    Translation::init(Paths::catalogues(), "en_US");
    AppData data;
    data.categories = categories;
    Programs::set_app_data(data);
    QCOMPARE(Programs::get_new_app_category_name(), expected);
}

void TestProgramsRecord::new_category_name_follows_translation() {
    Translation::init(Paths::catalogues(), "de_DE");
    AppData data;
    data.categories = {"Neue App-Kategorie", "Neue App-Kategorie 3", "New App Category 9"};
    Programs::set_app_data(data);
    QCOMPARE(Programs::get_new_app_category_name(), QString("Neue App-Kategorie 4"));
}

void TestProgramsRecord::category_name_validity_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("64 characters") << QString(64, 'x') << true;
    QTest::newRow("65 characters") << QString(65, 'x') << false;
    QTest::newRow("64 code points outside the BMP") << QString("🦓").repeated(64) << true;
    QTest::newRow("65 code points outside the BMP") << QString("🦓").repeated(65) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("apostrophe") << QString("Tom's Apps") << false;
    QTest::newRow("double quote") << QString("The \"Best\"") << false;
    QTest::newRow("backslash") << QString("A\\B") << false;
    QTest::newRow("slash and spaces") << QString("Apps / Tools") << true;
    QTest::newRow("only spaces") << QString("   ") << true;
    QTest::newRow("typographic apostrophe") << QString("Tom’s Apps") << true;
}

void TestProgramsRecord::category_name_validity() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(Programs::is_valid_app_category_name(name), valid);
}

void TestProgramsRecord::categories_create_rename_delete() {
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    data.appinfo.insert_or_assign("C#c", entry("C#c", "C", "c"));
    data.apps["Internet"].append("C#c");

    // Shown categories are those with a list.
    QCOMPARE(Programs::get_app_categories(), QStringList({"Internet", "Tools"}));
    QVERIFY(Programs::app_category_exists("Entertainment"));

    // Renaming keeps the apps in order and moves the category to the end.
    Programs::rename_app_category("Internet", "Web");
    QCOMPARE(data.categories, QStringList({"Tools", "Entertainment", "Web"}));
    QCOMPARE(*data.apps.find("Web"),
             QStringList({"Safari#com.apple.Safari", "Mail#com.apple.mail", "C#c"}));
    QVERIFY(!data.apps.contains("Internet"));

    // A category without a list renames to one with an empty list, and shows.
    Programs::rename_app_category("Entertainment", "Fun");
    QCOMPARE(*data.apps.find("Fun"), QStringList());
    QCOMPARE(Programs::get_app_categories(), QStringList({"Tools", "Web", "Fun"}));

    // Creating replaces a list left under the name (a hidden default category's).
    data.apps["Games"] = {"C#c"};
    Programs::create_app_category("Games");
    QCOMPARE(*data.apps.find("Games"), QStringList());
    QCOMPARE(data.categories.last(), QString("Games"));

    // Deleting keeps the apps and their pins.
    Programs::delete_app_category("Web");
    QVERIFY(!Programs::app_category_exists("Web"));
    QVERIFY(!data.apps.contains("Web"));
    QVERIFY(data.appinfo.contains("Safari#com.apple.Safari"));
    QVERIFY(Programs::is_pinned_app("Safari#com.apple.Safari"));
    // Names are exact and case-sensitive.
    QVERIFY(!Programs::app_category_exists("games"));
}

void TestProgramsRecord::set_and_unset_app_category() {
    Programs::set_app_data(sample_record());
    const QString mail = "Mail#com.apple.mail";
    QVERIFY(Programs::set_app_category(mail, "Tools"));
    QVERIFY(!Programs::set_app_category(mail, "Tools"));
    QCOMPARE(*Programs::app_data().apps.find("Tools"), QStringList({"My+Tool.app", mail}));
    // A named category without a list gets one.
    QVERIFY(Programs::set_app_category(mail, "Entertainment"));
    QCOMPARE(*Programs::app_data().apps.find("Entertainment"), QStringList({mail}));

    QVERIFY(Programs::unset_app_category(mail, "Tools"));
    QCOMPARE(*Programs::app_data().apps.find("Tools"), QStringList({"My+Tool.app"}));

    // Not a member: nothing to take out, and nothing changes.
    const QByteArray before = Programs::app_record().to_json();
    QVERIFY(!Programs::unset_app_category(mail, "Tools"));
    QCOMPARE(Programs::app_record().to_json(), before);
}

void TestProgramsRecord::pins() {
    Programs::set_app_data(sample_record());
    const QString mail = "Mail#com.apple.mail";
    QVERIFY(!Programs::is_pinned_app(mail));
    Programs::pin_app(mail);
    Programs::pin_app(mail);
    QCOMPARE(Programs::app_data().pinned_apps,
             QStringList({"Safari#com.apple.Safari", "Notes#com.apple.Notes", mail}));
    QVERIFY(Programs::is_pinned_app(mail));
    Programs::unpin_app(mail);
    QVERIFY(!Programs::is_pinned_app(mail));
    QCOMPARE(Programs::app_data().pinned_apps.size(), 2);
}

void TestProgramsRecord::recent_apps_follow_limit() {
    BackEndHome home;
    write_max_recent(5);
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    data.recent = numbered("app", 5);

    Programs::add_recent_app("new");
    QCOMPARE(data.recent, QStringList({"new", "app1", "app2", "app3", "app4"}));
    Programs::add_recent_app("app3");
    QCOMPARE(data.recent, QStringList({"app3", "new", "app1", "app2", "app4"}));
    // Saved by the operation itself.
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_data().recent, QStringList({"app3", "new", "app1", "app2", "app4"}));

    // The limit is read from the preferences file every time.
    write_max_recent(10);
    Programs::add_recent_app("newer");
    Programs::add_recent_app("newest");
    QCOMPARE(data.recent, QStringList({"newest", "newer", "app3", "new", "app1", "app2", "app4"}));
    write_max_recent(5);
    Programs::add_recent_app("latest");
    QCOMPARE(data.recent, QStringList({"latest", "newest", "newer", "app3", "new"}));

    Programs::remove_recent_app("app3");
    QCOMPARE(data.recent, QStringList({"latest", "newest", "newer", "new"}));
    const QByteArray saved = read_file(Programs::get_app_data_file_path());
    QFile::remove(Programs::get_app_data_file_path());
    Programs::remove_recent_app("absent"); // saves even when nothing was removed
    QCOMPARE(read_file(Programs::get_app_data_file_path()), saved);
}

void TestProgramsRecord::recent_apps_trim_and_clear() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    data.recent = numbered("app", 20);
    write_max_recent(5);
    QVERIFY(Programs::trim_recent_apps());
    QCOMPARE(data.recent, numbered("app", 5));
    QVERIFY(!Programs::trim_recent_apps());
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_data().recent, numbered("app", 5));

    Programs::clear_recent_apps();
    QVERIFY(data.recent.isEmpty());
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_data().recent.isEmpty());
}

void TestProgramsRecord::unusable_recent_limit_never_deletes_data() {
    QTest::addColumn<QByteArray>("limit"); // as it stands in the file
    QTest::newRow("text") << QByteArray("<string>abc</string>");
    QTest::newRow("negative") << QByteArray("<integer>-5</integer>");
    QTest::newRow("zero") << QByteArray("<integer>0</integer>");
    QTest::newRow("beyond 64 bits") << QByteArray("<integer>20000000000000000000</integer>");
}

void TestProgramsRecord::unusable_recent_limit_never_deletes() {
    QFETCH(QByteArray, limit);
    BackEndHome home;
    write_file(Paths::prefs_file(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>MaxRecentApps</key>" +
                   limit + "\n</dict>\n</plist>\n");
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    data.recent = numbered("app", 10);

    // Taken as the default, 10.
    QVERIFY(!Programs::trim_recent_apps());
    QCOMPARE(data.recent, numbered("app", 10));
    Programs::add_recent_app("new");
    QCOMPARE(data.recent, QStringList{"new"} + numbered("app", 9));
}

void TestProgramsRecord::hidden_app_is_never_recent() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    Programs::app_data().recent = {"Mail#com.apple.mail"};
    Programs::add_recent_app("Ombrix#com.ombrix.Ombrix");
    QCOMPARE(Programs::app_data().recent, QStringList({"Mail#com.apple.mail"}));
    QVERIFY(!QFileInfo::exists(Programs::get_app_data_file_path())); // not even saved
}

void TestProgramsRecord::delivered_defaults_file() {
    const Programs::AppDefaults defaults = Programs::read_app_defaults();
    QVERIFY(defaults.categories.size() >= 4);
    QCOMPARE(defaults.apps.keys(), defaults.categories); // the file's order is kept
    for (const auto& [category, keys] : defaults.apps) {
        QVERIFY2(!keys.isEmpty(), qPrintable(category));
        for (const QString& key : keys) {
            QVERIFY2(key.contains('#') && !key.contains(' '), qPrintable(key));
        }
    }
    QVERIFY(!defaults.pinned_apps.isEmpty());
    QVERIFY(defaults.hidden_apps.contains("Ombrix#com.ombrix.Ombrix"));
    QVERIFY(!defaults.use_asset_icons.isEmpty());
}

QTEST_GUILESS_MAIN(TestProgramsRecord)
#include "tst_programs_record.moc"
