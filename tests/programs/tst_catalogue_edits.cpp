// The one way the catalogue is edited: every edit is durable when it
// returns (the files as a kill leaves them hold it), tells the listener
// which menus changed, and an edit that cannot be done changes nothing,
// writes nothing and tells no one.

#include "BackEndSupport.h"
#include "CatalogueFixture.h"
#include "CategoryMembers.h"
#include "core/Error.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"

#include <QFileInfo>
#include <QTest>
#include <functional>

using namespace CatalogueFixture;

using Check = std::function<bool(const AppData&)>;
// Lets a Check be a column of test data: addColumn and QFETCH need the type known to Qt's
// meta-type system. Operation gets the same in its own header.
Q_DECLARE_METATYPE(Check)

class TestCatalogueEdits : public QObject {
    Q_OBJECT
private slots:
    void init() { Programs::reset(); }
    // The listener goes first: it captures a Machine local to the test function, which no longer
    // exists when cleanup runs.
    void cleanup() {
        Edits::set_listener(nullptr);
        Programs::set_saves_in_background(false);
        Programs::reset();
    }
    void every_edit_is_durable_and_told_data();
    void every_edit_is_durable_and_told();
    void edit_that_cannot_be_done_changes_nothing_data();
    void edit_that_cannot_be_done_changes_nothing();
};

namespace {

const QString SAFARI = "Safari#com.apple.Safari";
const QString MAIL = "Mail#com.apple.mail";
const QString TOOL = "My+Tool.app";

// Mail as the one recent app gives the recent rows something to remove, clear or push down. Safari
// and Notes are pinned, in that order.
AppData fixture() {
    AppData data = sample_record();
    data.recent = {MAIL};
    return data;
}

// False for a missing category as well as for a missing app, so a negated check alone does not
// prove that the category is still there.
bool member(const AppData& data, const QString& appkey, const QString& category) {
    const QStringList* members = data.apps.find(category);
    return members && members->contains(appkey);
}

// The record stored, saves in the background from here on, and the
// changes told, recorded.
struct Machine {
    // The order matters: the record is saved while saves are still direct, so each test starts
    // from a stored file, and the listener comes last, so that told holds only what the test's
    // edit causes. The listener keeps this, so a Machine must stay where it was built.
    Machine() {
        Programs::set_app_data(fixture());
        Programs::save_app_data();
        Programs::set_saves_in_background(true);
        Edits::set_listener([this](const Edits::Change& change) { told.append(change); });
    }
    QByteArray menu() const { return read_file(Programs::get_app_data_file_path()); }
    QByteArray journal() const { return read_file(Programs::journal_file_path()); }

    // Built before the constructor's body runs, so the first save already goes to this home
    // folder.
    BackEndHome home;
    QList<Edits::Change> told;
};

} // namespace

// Each row starts from a new fixture(). Its edit must tell exactly one change or, with 0 menus,
// none, and its check must hold both in memory and after a reload.
void TestCatalogueEdits::every_edit_is_durable_and_told_data() {
    QTest::addColumn<Operation>("edit");
    QTest::addColumn<unsigned>("menus"); // told; 0: no one is told
    QTest::addColumn<Check>("holds");    // after a kill and a new load

    using namespace Edits;
    // The toggles and setters return the new state, not whether something changed: Safari is
    // pinned in the fixture, so this gives false.
    QTest::addRow("pin toggled off")
        << Operation([] { QVERIFY(!toggle_pin(SAFARI)); }) << unsigned(PINNED_APPS)
        << Check([](const AppData& d) { return !d.pinned_apps.contains(SAFARI); });
    QTest::addRow("pinned") << Operation([] { QVERIFY(set_pinned(MAIL, true)); })
                            << unsigned(PINNED_APPS)
                            << Check([](const AppData& d) { return d.pinned_apps.endsWith(MAIL); });
    // Returns true since Safari is pinned, yet tells no one because nothing changed.
    QTest::addRow("pinned already")
        << Operation([] { QVERIFY(set_pinned(SAFARI, true)); }) << 0u
        << Check([](const AppData& d) { return d.pinned_apps.contains(SAFARI); });
    QTest::addRow("member toggled on")
        << Operation([] { QVERIFY(toggle_member(TOOL, "Internet")); }) << unsigned(CATEGORIES)
        << Check([](const AppData& d) { return member(d, TOOL, "Internet"); });
    QTest::addRow("member no more")
        << Operation([] { QVERIFY(!set_member(SAFARI, "Internet", false)); })
        << unsigned(CATEGORIES)
        << Check([](const AppData& d) { return !member(d, SAFARI, "Internet"); });
    QTest::addRow("category with an app")
        << Operation([] { create_category("Work", MAIL); }) << unsigned(CATEGORIES)
        << Check([](const AppData& d) {
               return d.categories.endsWith("Work") && members(d, "Work") == QStringList{MAIL};
           });
    // Tool must turn up under the new name, so the category's list has to move with it. The test
    // function compares this row's tag by text; change both together.
    QTest::addRow("category renamed")
        << Operation([] { rename_category("Tools", "Gadgets"); }) << unsigned(CATEGORIES)
        << Check([](const AppData& d) {
               return !d.categories.contains("Tools") && member(d, TOOL, "Gadgets");
           });
    QTest::addRow("category deleted")
        << Operation([] { delete_category("Tools"); }) << unsigned(CATEGORIES)
        << Check([](const AppData& d) {
               return !d.categories.contains("Tools") && !d.apps.contains("Tools");
           });
    // An option is stored like the other edits but changes no menu's contents, hence 0 menus.
    QTest::addRow("launch option")
        << Operation([] { set_option(MAIL, "runbkgd", true); }) << 0u
        << Check([](const AppData& d) { return d.appinfo.find(MAIL)->runbkgd; });
    // The pinned apps' order: places count among the apps the menu shows
    // (the fixture's Notes is pinned and not in the catalogue).
    const QString NOTES = "Notes#com.apple.Notes";
    // The pins through Programs are only preparation and must tell no one, as one change in all is
    // expected. They give Safari, Notes, Mail, Tool; moving Tool to place 0 puts it before Safari.
    QTest::addRow("pinned app moved up") << Operation([] {
        Programs::pin_app(MAIL);
        Programs::pin_app(TOOL);
        move_pinned(TOOL, 0);
    }) << unsigned(PINNED_APPS) << Check([NOTES](const AppData& d) {
        return d.pinned_apps == QStringList({TOOL, SAFARI, NOTES, MAIL});
    });
    // From Safari, Notes, Mail the menu shows Safari at 0 and Mail at 1. Place 1 therefore means
    // after Mail, not after Notes, and gives Notes, Mail, Safari.
    QTest::addRow("pinned app moved down past a key the menu does not show") << Operation([] {
        Programs::pin_app(MAIL);
        move_pinned(SAFARI, 1);
    }) << unsigned(PINNED_APPS) << Check([NOTES](const AppData& d) {
        return d.pinned_apps == QStringList({NOTES, MAIL, SAFARI});
    });
    // A place beyond the last means the end: 99 gives the same order as place 1 in the row above.
    QTest::addRow("pinned app moved past the end") << Operation([] {
        Programs::pin_app(MAIL);
        move_pinned(SAFARI, 99);
    }) << unsigned(PINNED_APPS) << Check([NOTES](const AppData& d) {
        return d.pinned_apps == QStringList({NOTES, MAIL, SAFARI});
    });
    // Safari is already at place 0, so the order stays and no one is told.
    QTest::addRow("pinned app left in its place")
        << Operation([] { move_pinned(SAFARI, 0); }) << 0u << Check([NOTES](const AppData& d) {
               return d.pinned_apps == QStringList({SAFARI, NOTES});
           });
    // From Safari, Notes, Tool, Mail. The order goes by shown name, so Tool sorts as "My Tool",
    // between Mail and Notes; Notes takes its place although it is not in the catalogue.
    QTest::addRow("pinned apps sorted by name") << Operation([] {
        Programs::pin_app(TOOL);
        Programs::pin_app(MAIL);
        sort_pinned();
    }) << unsigned(PINNED_APPS) << Check([NOTES](const AppData& d) {
        return d.pinned_apps == QStringList({MAIL, TOOL, NOTES, SAFARI});
    });
    // The newest comes first, ahead of the fixture's Mail.
    QTest::addRow("recent added") << Operation([] { add_recent(SAFARI); }) << unsigned(RECENT_APPS)
                                  << Check([](const AppData& d) {
                                         return d.recent == QStringList({SAFARI, MAIL});
                                     });
    QTest::addRow("recent removed")
        << Operation([] { remove_recent(MAIL); }) << unsigned(RECENT_APPS)
        << Check([](const AppData& d) { return d.recent.isEmpty(); });
    QTest::addRow("recent cleared") << Operation([] { clear_recent(); }) << unsigned(RECENT_APPS)
                                    << Check([](const AppData& d) { return d.recent.isEmpty(); });
}

void TestCatalogueEdits::every_edit_is_durable_and_told() {
    QFETCH(Operation, edit);
    QFETCH(unsigned, menus);
    QFETCH(Check, holds);
    Machine machine;

    edit();
    // A QVERIFY that fails inside the edit's lambda returns from the lambda only, so the test has
    // to stop itself here.
    if (QTest::currentTestFailed()) {
        return;
    }
    // SIGKILL now: these are the files the next start finds.
    const QByteArray menu = machine.menu();
    const QByteArray journal = machine.journal();
    if (menus == 0) {
        QVERIFY(machine.told.isEmpty());
    } else {
        // Exactly one change, also for an edit that touches several parts of the record, such as a
        // new category with an app.
        QCOMPARE(machine.told.size(), 1);
        QCOMPARE(machine.told.first().menus, menus);
    }
    // Both sides are booleans: the change carries a rename in the "category renamed" row and in no
    // other.
    QCOMPARE(machine.told.size() == 1 && machine.told.first().renamed.has_value(),
             QByteArray(QTest::currentDataTag()) == "category renamed");
    QVERIFY(holds(Programs::app_record()));

    // Background saves may have moved on since the copies were taken. They are finished first, so
    // that none can write over the files put back below.
    QVERIFY(Programs::finish_saves());
    write_file(Programs::get_app_data_file_path(), menu);
    write_file(Programs::journal_file_path(), journal);
    Programs::set_saves_in_background(false);
    // Drops the record in memory, so what the last check sees can only come from the two restored
    // files.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(holds(Programs::app_record()));
}

void TestCatalogueEdits::edit_that_cannot_be_done_changes_nothing_data() {
    QTest::addColumn<Operation>("edit");
    using namespace Edits;
    // "Nope#x" is an app the fixture does not have, and "Nope" a category it does not have.
    QTest::addRow("pin of an unknown app") << Operation([] { toggle_pin("Nope#x"); });
    // Mail is in the catalogue but not pinned, a different case from the unknown app in the next
    // row.
    QTest::addRow("move of an app not pinned") << Operation([] { move_pinned(MAIL, 0); });
    QTest::addRow("move of an unknown app") << Operation([] { move_pinned("Nope#x", 0); });
    QTest::addRow("unknown category") << Operation([] { set_member(MAIL, "Nope", true); });
    QTest::addRow("unknown app in a category")
        << Operation([] { toggle_member("Nope#x", "Tools"); });
    QTest::addRow("category that exists") << Operation([] { create_category("Tools"); });
    // Not a category without the app that was asked for.
    QTest::addRow("category with an unknown app")
        << Operation([] { create_category("Work", "Nope#x"); });
    QTest::addRow("renamed to a taken name")
        << Operation([] { rename_category("Tools", "Internet"); });
    QTest::addRow("unknown category deleted") << Operation([] { delete_category("Nope"); });
    QTest::addRow("unknown launch option") << Operation([] { set_option(MAIL, "nope", true); });
    QTest::addRow("option of an unknown app")
        << Operation([] { set_option("Nope#x", "runbkgd", true); });
}

void TestCatalogueEdits::edit_that_cannot_be_done_changes_nothing() {
    QFETCH(Operation, edit);
    Machine machine;
    // A copy, not a reference, or the comparison after the edit would look at the same record
    // twice.
    const AppData before = Programs::app_record();
    const QByteArray menu = machine.menu();
    const QByteArray journal = machine.journal();

    // The edit must throw this very type; returning quietly fails the test too.
    QVERIFY_THROWS_EXCEPTION(OmbrixError, edit());
    QVERIFY(Programs::app_record() == before);
    QVERIFY(machine.told.isEmpty());
    // Waits for the background saves before the files are compared, so a write the failed edit had
    // queued would show.
    QVERIFY(Programs::finish_saves());
    QCOMPARE(machine.menu(), menu);
    QCOMPARE(machine.journal(), journal);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCatalogueEdits)
#include "tst_catalogue_edits.moc"
