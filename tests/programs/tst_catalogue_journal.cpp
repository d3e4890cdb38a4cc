// The catalogue's journal: a change saved in the background is durable
// before the save returns, whatever happens to the process afterwards; what
// the journal holds is applied over menu.dat at the next load, and a journal
// cut short, damaged or hostile changes nothing it should not.

#include "BackEndSupport.h"
#include "CatalogueFixture.h"
#include "CategoryMembers.h"
#include "core/SaveFailures.h"
#include "programs/Catalogue.h"
#include "programs/Scan.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace CatalogueFixture;

class TestCatalogueJournal : public QObject {
    Q_OBJECT
private slots:
    void init() { Programs::reset(); }
    void cleanup() {
        Programs::set_saves_in_background(false);
        Programs::reset();
        SaveFailures::reset();
    }
    void change_is_durable_when_the_save_returns();
    void load_applies_the_newest_whole_record_data();
    void load_applies_the_newest_whole_record();
    void journal_without_its_file_is_applied_to_the_first_build();
};

namespace {

const QString SAFARI = "Safari#com.apple.Safari";
const QString MAIL = "Mail#com.apple.mail";
const QString TOOL = "My+Tool.app";

// One record as the journal holds it.
QByteArray record(const AppData& data) {
    return "\x1e" + data.to_json() + "\n";
}

} // namespace

// What is on the disk the moment the save returns is what a kill leaves:
// it holds the change, though menu.dat is written only later.
void TestCatalogueJournal::change_is_durable_when_the_save_returns() {
    BackEndHome home;
    Programs::set_app_data(sample_record());
    QVERIFY(Programs::save_app_data());
    Programs::set_saves_in_background(true);
    const QString menu = Programs::get_app_data_file_path();
    const QString journal = Programs::journal_file_path();

    Programs::unpin_app(SAFARI);
    Programs::set_app_category(TOOL, "Internet");
    QVERIFY(Programs::save_app_data());
    const QByteArray menu_then = read_file(menu);
    const QByteArray journal_then = read_file(journal);
    QVERIFY(!journal_then.isEmpty());

    // Once menu.dat holds it, the journal is emptied.
    QVERIFY(Programs::finish_saves());
    QTRY_COMPARE(QFileInfo(journal).size(), 0);

    // The kill: the files as they were, a new process.
    write_file(menu, menu_then);
    write_file(journal, journal_then);
    Programs::set_saves_in_background(false);
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(!Programs::is_pinned_app(SAFARI));
    QVERIFY(members(Programs::app_record(), "Internet").contains(TOOL));
    // Written into menu.dat by the next save; the journal is then empty.
    QVERIFY(Programs::save_app_data());
    QCOMPARE(read_file(menu), Programs::app_record().to_json());
    QCOMPARE(QFileInfo(journal).size(), 0);
}

void TestCatalogueJournal::load_applies_the_newest_whole_record_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("pinned");     // after the load
    QTest::addColumn<bool>("mail_new_instance"); // Mail's launch option
    QTest::addColumn<QStringList>("apps");       // the keys of every entry

    const AppData file = sample_record();
    AppData first = file;
    first.pinned_apps = {MAIL};
    AppData second = file;
    second.pinned_apps = {TOOL, "Chess#com.apple.Chess"};
    second.appinfo = {};
    AppEntry mail = *file.appinfo.find(MAIL);
    mail.newinstc = true;
    second.appinfo.insert_or_assign(MAIL, mail);
    AppEntry chess;
    chess.appkey = "Chess#com.apple.Chess";
    chess.bundleid = "com.apple.Chess";
    chess.name = "Chess";
    chess.path = "/Applications/Chess.app";
    chess.runbkgd = true;
    second.appinfo.insert_or_assign(chess.appkey, chess);
    const QStringList keys = {SAFARI, MAIL, TOOL};
    const QStringList with_chess = {SAFARI, MAIL, TOOL, "Chess#com.apple.Chess"};
    const QByteArray whole = record(first) + record(second);

    QTest::addRow("none") << QByteArray() << file.pinned_apps << false << keys;
    QTest::addRow("one") << record(first) << first.pinned_apps << false << keys;
    QTest::addRow("the newest of two, its entries applied or added")
        << whole << second.pinned_apps << true << with_chess;
    QTest::addRow("the newest cut short: the one before")
        << whole.left(whole.size() - 10) << first.pinned_apps << false << keys;
    QTest::addRow("the newest without its end of line")
        << whole.chopped(1) << first.pinned_apps << false << keys;
    QTest::addRow("not JSON") << QByteArray("\x1enonsense\n\x1e{]\n") << file.pinned_apps << false
                              << keys;
    QTest::addRow("a member of the wrong type")
        << record(first) + "\x1e" +
               R"({"categories":[],"apps":{},"appinfo":{},"recent":[],)"
               R"("pinned_apps":5,"hidden_apps":[],"use_asset_icons":[]})"
               "\n"
        << first.pinned_apps << false << keys;
    QTest::addRow("a member missing") << record(first) + "\x1e" + R"({"pinned_apps":[]})" + "\n"
                                      << first.pinned_apps << false << keys;
    QTest::addRow("JSON but no object")
        << QByteArray("\x1e[1,2]\n\x1e\"x\"\n") << file.pinned_apps << false << keys;
}

void TestCatalogueJournal::load_applies_the_newest_whole_record() {
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, pinned);
    QFETCH(bool, mail_new_instance);
    QFETCH(QStringList, apps);
    BackEndHome home;
    const AppData file = sample_record();
    write_file(Programs::get_app_data_file_path(), file.to_json());
    if (!journal.isEmpty()) {
        write_file(Programs::journal_file_path(), journal);
    }
    QVERIFY(Programs::load_app_data());
    const AppData& loaded = Programs::app_record();
    QCOMPARE(loaded.pinned_apps, pinned);
    QCOMPARE(loaded.appinfo.find(MAIL)->newinstc, mail_new_instance);
    QStringList loaded_keys;
    for (const auto& [key, entry] : loaded.appinfo) {
        loaded_keys.append(key);
    }
    QCOMPARE(loaded_keys, apps);
    // Whatever the journal held, the categories the file had are there.
    QCOMPARE(loaded.categories, file.categories);
    QCOMPARE(read_file(Programs::get_app_data_file_path()), file.to_json()); // not written yet
}

// A journal holds a record beside no menu.dat when the first write of the
// record failed (a full disk) after changes were answered: the first build
// applies it; once menu.dat is written the journal is empty. (A journal is
// emptied whenever menu.dat holds everything, so removing menu.dat after a
// normal end still starts afresh.)
void TestCatalogueJournal::journal_without_its_file_is_applied_to_the_first_build() {
    BackEndHome home;
    AppData answered = sample_record();
    answered.pinned_apps = {MAIL};
    write_file(Programs::journal_file_path(), record(answered));
    QVERIFY(!Programs::load_app_data());
    QCOMPARE(Programs::get_programs_menu_data(RebuildMode::NO_REBUILD).pinned_apps,
             QStringList{MAIL});
    QVERIFY(QFileInfo::exists(Programs::get_app_data_file_path()));
    QCOMPARE(QFileInfo(Programs::journal_file_path()).size(), 0);

    Programs::reset();
    QFile::remove(Programs::get_app_data_file_path());
    QVERIFY(Programs::get_programs_menu_data(RebuildMode::NO_REBUILD).pinned_apps !=
            QStringList{MAIL});
}

QTEST_GUILESS_MAIN(TestCatalogueJournal)
#include "tst_catalogue_journal.moc"
