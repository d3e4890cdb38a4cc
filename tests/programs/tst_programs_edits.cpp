// The catalogue's edits: categories made, renamed, deleted and filled, pins,
// the recent apps and their limit, the errors of operations that cannot be
// done, and the delivered defaults.

#include "BackEndSupport.h"
#include "CatalogueFixture.h"
#include "CategoryMembers.h"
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

// Each test loads its own record, mostly sample_record(), and edits it in memory. The tests in
// which an operation reads the preferences or saves the record first make a BackEndHome of their
// own, since init() sets up none.
class TestProgramsEdits : public QObject {
    Q_OBJECT
private slots:
    // Leaves no record loaded, so a test has to call set_app_data() before it edits anything.
    void init() { Programs::reset(); }
    // Translation is reset too because some tests load a language, which would otherwise change
    // the category names in the tests after them.
    void cleanup() {
        Programs::reset();
        Translation::reset();
    }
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

void TestProgramsEdits::operation_errors_data() {
    // A row carries the operation itself as a function, so that one test body can run them all and
    // compare the messages.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message");

    // The rows that use these strings capture them by value. The operations run after this
    // function has returned, when a reference would point to nothing.
    const QString safari = "Safari#com.apple.Safari";
    const QString mail = "Mail#com.apple.mail";
    QTest::newRow("create empty") << Operation([] {
        Programs::create_app_category("");
    }) << "Programs.create_app_category(): No app category name specified";
    QTest::newRow("create existing")
        << Operation([] { Programs::create_app_category("Tools"); })
        << "Programs.create_app_category(): App category already exists: Tools";
    // Entertainment is a category without a list of apps, so menus do not show it, but its name is
    // taken all the same.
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
    // Both names are wrong here, a missing old one and a new one in use. The message tells which
    // check comes first, so changing the order of the checks breaks this row.
    QTest::newRow("rename checks old first")
        << Operation([] { Programs::rename_app_category("Games", "Internet"); })
        << "Programs.rename_app_category(): App category does not exist: Games";
    // The record has "Tools"; the small letter alone makes it another name.
    QTest::newRow("delete missing")
        << Operation([] { Programs::delete_app_category("tools"); })
        << "Programs.delete_app_category(): App category does not exist: tools";
    QTest::newRow("set unknown app")
        << Operation([] { Programs::set_app_category("Notes#com.apple.Notes", "Tools"); })
        << "Programs.set_app_category(): App does not exist: Notes#com.apple.Notes";
    QTest::newRow("set unknown category")
        << Operation([=] { Programs::set_app_category(safari, "Games"); })
        << "Programs.set_app_category(): App category does not exist: Games";
    // App and category are both unknown, and the app has to be reported.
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
    // This key stands among the sample's pinned apps but has no entry in the record. Pinning goes
    // by the entries, so it fails.
    QTest::newRow("pin unknown") << Operation([] { Programs::pin_app("Notes#com.apple.Notes"); })
                                 << "Programs.pin_app(): App does not exist: Notes#com.apple.Notes";
    QTest::newRow("unpin unknown") << Operation([] { Programs::unpin_app("X"); })
                                   << "Programs.unpin_app(): App does not exist: X";
    // The app is known, so this is a different error from the unknown app above.
    QTest::newRow("unpin not pinned")
        << Operation([=] { Programs::unpin_app(mail); })
        << "Programs.unpin_app(): App was not pinned: Mail#com.apple.mail";
    QTest::newRow("is pinned unknown") << Operation([] { Programs::is_pinned_app("X"); })
                                       << "Programs.is_pinned_app(): App does not exist: X";
}

void TestProgramsEdits::operation_errors() {
    QFETCH(Operation, operation);
    QFETCH(QString, message);
    Programs::set_app_data(sample_record());
    try {
        operation();
        // Ends the test when the operation raised nothing; without it a missing error would pass
        // unnoticed.
        QFAIL("no error");
    } catch (const OmbrixError& error) {
        QCOMPARE(error.message(), message);
        // The text has to be the same through the standard exception interface, where it is UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    // A failed operation may change nothing, so its checks have to come before its first edit. The
    // comparison is with a freshly made sample.
    QVERIFY(Programs::app_data() == sample_record());
}

void TestProgramsEdits::new_category_name_data() {
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("expected");

    const QString base = "New App Category";
    QTest::newRow("free") << QStringList{"Tools"} << base;
    QTest::newRow("base taken") << QStringList{base} << base + " 1";
    // The number follows the largest one in use, 7, and the gaps at 1 and 3 to 6 are not filled.
    QTest::newRow("largest plus one")
        << QStringList{base, base + " 2", base + " 7", "Tools"} << base + " 8";
    // A number counts only after the base name and exactly one space, and only in the digits 0 to
    // 9. These names break the rule by a letter at the end, two spaces, no space, text in front,
    // no digits and an Arabic digit, so counting starts at 1.
    QTest::newRow("non-matching names ignored")
        << QStringList{base,       base + " 3b", base + "  4", base + "5", "x" + base + " 9",
                       base + " ", base + " ٣"}
        << base + " 1";
    // The number is read by value: 009 is 9, and the next name has no leading zeros.
    QTest::newRow("leading zeros") << QStringList{base, base + " 009"} << base + " 10";
    // Twenty nines are more than 64 bits can hold, about 1.8 * 10^19, so the next number must not
    // come from 64-bit arithmetic.
    QTest::newRow("numbers beyond 64 bits")
        << QStringList{base, base + " 99999999999999999999"} << base + " 100000000000000000000";
    // The plain name is free and is preferred, whatever numbered names exist.
    QTest::newRow("numbered without base") << QStringList{base + " 4"} << base;
}

void TestProgramsEdits::new_category_name() {
    QFETCH(QStringList, categories);
    QFETCH(QString, expected);
    // The base name is a translated text, so the language has to be fixed before the name is asked
    // for.
    Translation::init(Paths::catalogues(), "en_US");
    AppData data;
    data.categories = categories;
    Programs::set_app_data(data);
    QCOMPARE(Programs::get_new_app_category_name(), expected);
}

void TestProgramsEdits::new_category_name_follows_translation() {
    Translation::init(Paths::catalogues(), "de_DE");
    AppData data;
    // Only names with the German base count: the largest is 3, which gives 4. The English name
    // with 9 is just another category.
    data.categories = {"Neue App-Kategorie", "Neue App-Kategorie 3", "New App Category 9"};
    Programs::set_app_data(data);
    QCOMPARE(Programs::get_new_app_category_name(), QString("Neue App-Kategorie 4"));
}

void TestProgramsEdits::category_name_validity_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("64 characters") << QString(64, 'x') << true;
    QTest::newRow("65 characters") << QString(65, 'x') << false;
    // Each of these characters takes two UTF-16 units, so the string has a size() of 128. The
    // limit of 64 is therefore in code points, and checking size() would refuse this name.
    QTest::newRow("64 code points outside the BMP") << QString("🦓").repeated(64) << true;
    QTest::newRow("65 code points outside the BMP") << QString("🦓").repeated(65) << false;
    // Length has a lower limit too: at least one character.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("apostrophe") << QString("Tom's Apps") << false;
    QTest::newRow("double quote") << QString("The \"Best\"") << false;
    QTest::newRow("backslash") << QString("A\\B") << false;
    QTest::newRow("slash and spaces") << QString("Apps / Tools") << true;
    QTest::newRow("only spaces") << QString("   ") << true;
    // Only the straight apostrophe is refused; the curved one is another character.
    QTest::newRow("typographic apostrophe") << QString("Tom’s Apps") << true;
}

void TestProgramsEdits::category_name_validity() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(Programs::is_valid_app_category_name(name), valid);
}

void TestProgramsEdits::categories_create_rename_delete() {
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    // A third app makes the order within the category worth checking after the rename.
    data.appinfo.insert_or_assign("C#c", entry("C#c", "C", "c"));
    data.apps["Internet"].append("C#c");

    // Shown categories are those with a list.
    QCOMPARE(Programs::get_app_categories(), QStringList({"Internet", "Tools"}));
    // The category exists although the list above leaves it out, so existing and being shown are
    // separate questions.
    QVERIFY(Programs::app_category_exists("Entertainment"));

    // Renaming keeps the apps in order and moves the category to the end.
    Programs::rename_app_category("Internet", "Web");
    // The order before was Internet, Tools, Entertainment. The renamed category is taken out of
    // first place and added last.
    QCOMPARE(data.categories, QStringList({"Tools", "Entertainment", "Web"}));
    QCOMPARE(members(data, "Web"),
             QStringList({"Safari#com.apple.Safari", "Mail#com.apple.mail", "C#c"}));
    // The list moves with the name; one left under the old name would belong to no category.
    QVERIFY(!data.apps.contains("Internet"));

    // A category without a list renames to one with an empty list, and shows.
    Programs::rename_app_category("Entertainment", "Fun");
    QCOMPARE(members(data, "Fun"), QStringList());
    // The shown categories follow the order of the names, where the two renames have put Web and
    // then Fun at the end.
    QCOMPARE(Programs::get_app_categories(), QStringList({"Tools", "Web", "Fun"}));

    // Creating replaces a list left under the name (a hidden default category's).
    data.apps["Games"] = {"C#c"};
    Programs::create_app_category("Games");
    // The app that stood in the old list must not turn up in a category just made.
    QCOMPARE(members(data, "Games"), QStringList());
    QCOMPARE(data.categories.last(), QString("Games"));

    // Deleting keeps the apps and their pins.
    Programs::delete_app_category("Web");
    QVERIFY(!Programs::app_category_exists("Web"));
    QVERIFY(!data.apps.contains("Web"));
    // A category only refers to apps by key, so deleting it must leave the entries and the pins
    // alone.
    QVERIFY(data.appinfo.contains("Safari#com.apple.Safari"));
    QVERIFY(Programs::is_pinned_app("Safari#com.apple.Safari"));
    // Names are exact and case-sensitive.
    QVERIFY(!Programs::app_category_exists("games"));
}

void TestProgramsEdits::set_and_unset_app_category() {
    Programs::set_app_data(sample_record());
    const QString mail = "Mail#com.apple.mail";
    // True means that the app was added and false that it was a member already, as the next line
    // shows; neither is an error.
    QVERIFY(Programs::set_app_category(mail, "Tools"));
    QVERIFY(!Programs::set_app_category(mail, "Tools"));
    // The app is added after the existing member, and just once in spite of the two calls.
    QCOMPARE(members(Programs::app_data(), "Tools"), QStringList({"My+Tool.app", mail}));
    // A named category without a list gets one.
    QVERIFY(Programs::set_app_category(mail, "Entertainment"));
    QCOMPARE(members(Programs::app_data(), "Entertainment"), QStringList({mail}));

    QVERIFY(Programs::unset_app_category(mail, "Tools"));
    QCOMPARE(members(Programs::app_data(), "Tools"), QStringList({"My+Tool.app"}));

    // Not a member: nothing to take out, and nothing changes.
    const QByteArray before = Programs::app_record().to_json();
    QVERIFY(!Programs::unset_app_category(mail, "Tools"));
    // The comparison is made on the whole record as JSON, so a change anywhere in it would be
    // noticed, not just in the list.
    QCOMPARE(Programs::app_record().to_json(), before);
}

void TestProgramsEdits::pins() {
    Programs::set_app_data(sample_record());
    const QString mail = "Mail#com.apple.mail";
    QVERIFY(!Programs::is_pinned_app(mail));
    Programs::pin_app(mail);
    // Pinning a second time does nothing, as the list below holds the app once.
    Programs::pin_app(mail);
    // The pin of Notes stays although the record has no such app: adding a pin does not tidy up
    // the others.
    QCOMPARE(Programs::app_data().pinned_apps,
             QStringList({"Safari#com.apple.Safari", "Notes#com.apple.Notes", mail}));
    QVERIFY(Programs::is_pinned_app(mail));
    Programs::unpin_app(mail);
    QVERIFY(!Programs::is_pinned_app(mail));
    QCOMPARE(Programs::app_data().pinned_apps.size(), 2);
}

void TestProgramsEdits::recent_apps_follow_limit() {
    // A home for this test, as the recent apps are saved to a file and their limit is read from
    // one.
    BackEndHome home;
    write_max_recent(5);
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    // The names run from app1 to app5, so the list is exactly at the limit.
    data.recent = numbered("app", 5);

    Programs::add_recent_app("new");
    // The new app goes to the front and the oldest, app5, drops off the end. The key "new" has no
    // entry in the record, which is not checked here.
    QCOMPARE(data.recent, QStringList({"new", "app1", "app2", "app3", "app4"}));
    Programs::add_recent_app("app3");
    // An app that is already listed moves to the front, so the length stays 5 and nothing is
    // dropped.
    QCOMPARE(data.recent, QStringList({"app3", "new", "app1", "app2", "app4"}));
    // Saved by the operation itself.
    QVERIFY(Programs::load_app_data());
    // After loading, data is still used below, so load_app_data() has to refill the same record
    // and not replace the object.
    QCOMPARE(Programs::app_data().recent, QStringList({"app3", "new", "app1", "app2", "app4"}));

    // The limit is read from the preferences file every time.
    write_max_recent(10);
    Programs::add_recent_app("newer");
    Programs::add_recent_app("newest");
    // With the limit at 10 the two additions make seven, and nothing is cut.
    QCOMPARE(data.recent, QStringList({"newest", "newer", "app3", "new", "app1", "app2", "app4"}));
    write_max_recent(5);
    Programs::add_recent_app("latest");
    // Seven apps and one more make eight; the limit of 5, read anew, cuts the last three in a
    // single step.
    QCOMPARE(data.recent, QStringList({"latest", "newest", "newer", "app3", "new"}));

    Programs::remove_recent_app("app3");
    QCOMPARE(data.recent, QStringList({"latest", "newest", "newer", "new"}));
    const QByteArray saved = read_file(Programs::get_app_data_file_path());
    // With the file deleted, its return can only come from the call that follows.
    QFile::remove(Programs::get_app_data_file_path());
    Programs::remove_recent_app("absent"); // saves even when nothing was removed
    QCOMPARE(read_file(Programs::get_app_data_file_path()), saved);
}

void TestProgramsEdits::recent_apps_trim_and_clear() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    data.recent = numbered("app", 20);
    write_max_recent(5);
    // True says that something was cut, here from 20 to 5. The second call finds nothing to do and
    // gives false.
    QVERIFY(Programs::trim_recent_apps());
    QCOMPARE(data.recent, numbered("app", 5));
    QVERIFY(!Programs::trim_recent_apps());
    QVERIFY(Programs::load_app_data());
    // Read back from the file, which shows that trimming saves without being asked to.
    QCOMPARE(Programs::app_data().recent, numbered("app", 5));

    Programs::clear_recent_apps();
    QVERIFY(data.recent.isEmpty());
    QVERIFY(Programs::load_app_data());
    // Clearing saves as well; otherwise the old list would be back after this load.
    QVERIFY(Programs::app_data().recent.isEmpty());
}

void TestProgramsEdits::unusable_recent_limit_never_deletes_data() {
    QTest::addColumn<QByteArray>("limit"); // as it stands in the file
    QTest::newRow("text") << QByteArray("<string>abc</string>");
    QTest::newRow("negative") << QByteArray("<integer>-5</integer>");
    QTest::newRow("zero") << QByteArray("<integer>0</integer>");
    // 2 * 10^19 is above the largest unsigned 64-bit number, about 1.8 * 10^19, so it cannot be
    // read as an integer of that size.
    QTest::newRow("beyond 64 bits") << QByteArray("<integer>20000000000000000000</integer>");
}

void TestProgramsEdits::unusable_recent_limit_never_deletes() {
    QFETCH(QByteArray, limit);
    BackEndHome home;
    // The file is written as text because the limit has to stand in it exactly as the row gives
    // it, even when it is not an integer.
    write_file(Paths::prefs_file(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>MaxRecentApps</key>" +
                   limit + "\n</dict>\n</plist>\n");
    Programs::set_app_data(sample_record());
    AppData& data = Programs::app_data();
    // Ten apps just fill the default limit. If a limit of 0 or -5 were used as it stands, trimming
    // would delete apps here.
    data.recent = numbered("app", 10);

    // Taken as the default, 10.
    QVERIFY(!Programs::trim_recent_apps());
    QCOMPARE(data.recent, numbered("app", 10));
    Programs::add_recent_app("new");
    // Adding works with the default as well: the new app and nine old ones make ten, and app10
    // drops off.
    QCOMPARE(data.recent, QStringList{"new"} + numbered("app", 9));
}

void TestProgramsEdits::hidden_app_is_never_recent() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    Programs::app_data().recent = {"Mail#com.apple.mail"};
    // This key is among the hidden apps of the sample record, so the call has to leave before it
    // edits or saves.
    Programs::add_recent_app("Ombrix#com.ombrix.Ombrix");
    QCOMPARE(Programs::app_data().recent, QStringList({"Mail#com.apple.mail"}));
    QVERIFY(!QFileInfo::exists(Programs::get_app_data_file_path())); // not even saved
}

void TestProgramsEdits::delivered_defaults_file() {
    const Programs::AppDefaults defaults = Programs::read_app_defaults();
    QVERIFY(defaults.categories.size() >= 4);
    // The map of lists has to keep the order in which it was filled; a sorted map would fail here
    // unless the file happened to be sorted.
    QCOMPARE(defaults.apps.keys(), defaults.categories); // the file's order is kept
    for (const auto& [category, keys] : defaults.apps) {
        QVERIFY2(!keys.isEmpty(), qPrintable(category));
        for (const QString& key : keys) {
            // A key joins name and identifier with "#" and never holds a raw space. One written as
            // "Photo Booth#..." would not match the key made from a bundle, which has a plus sign
            // there.
            QVERIFY2(key.contains('#') && !key.contains(' '), qPrintable(key));
        }
    }
    QVERIFY(!defaults.pinned_apps.isEmpty());
    QVERIFY(defaults.hidden_apps.contains("Ombrix#com.ombrix.Ombrix"));
    QVERIFY(!defaults.use_asset_icons.isEmpty());
}

// Runs without a GUI application object, so tests added here cannot use what needs one.
QTEST_GUILESS_MAIN(TestProgramsEdits)
#include "tst_programs_edits.moc"
