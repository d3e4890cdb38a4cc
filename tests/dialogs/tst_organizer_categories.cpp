// The organizer's category lists, driven as a user drives them: the state
// a window opens in, adding, renaming and removing categories with clicks,
// keys and in-place edits, and what the controller does with an organizer
// that is open or hidden.

#include "OrganizerFixture.h"
#include "core/Application.h"
#include "core/PrefsFile.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/MessageBox.h"
#include "dialogs/UserPrefSignals.h"
#include "service/DialogHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace OrganizerFixture;
using namespace TestSupport;

namespace {

// The toolbar buttons by pane.
const char* const PANE_BUTTONS[] = {"dlgpane-categories", "dlgpane-apps", "dlgpane-settings"};

} // namespace

// The tests open an organizer through the fixture, act on widgets found by object name, then
// compare up to three views of the result: the list rows, the stored catalogue in Programs, and
// what controller_ recorded (appcats_dirty, renamed, rebuilds). A change has to show in both
// panes' category lists. The expectations lean on the fixture's start: Games holds Chess, Internet
// holds Safari and Mail, Work is empty and Safari is pinned.
class TestOrganizerCategories : public QObject, public OrganizerTest {
    Q_OBJECT
private slots:
    // Qt Test calls init() before, and cleanup() after, each test function and each row of a
    // data-driven one, so a row that renames or deletes Internet does not affect the next.
    void init() { setUpCatalogue(); }
    void cleanup() { tearDownCatalogue(); }

    // A slot whose name ends in _data is not run as a test: Qt Test calls it to fill the table for
    // the slot with the same name before the suffix.
    void start_state_data();
    void start_state();
    void new_categories_are_numbered_and_open_for_editing();
    void rename_data();
    void rename();
    void keys_rename_and_remove_categories();
    void delete_category_data();
    void delete_category();
    void no_category_changes_nothing();
    void controller_reuses_a_visible_organizer();
    void controller_replaces_a_hidden_organizer();
};

// mode and key are the inputs to open(); the other columns are the state expected right
// afterwards. An empty string in category or app stands for no current row.
void TestOrganizerCategories::start_state_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");     // current in the categories pane
    QTest::addColumn<QStringList>("checked");  // its members, checked there
    QTest::addColumn<QString>("app");          // current in the apps pane
    QTest::addColumn<QStringList>("app_cats"); // its categories, checked there
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("appcats_dirty");

    // A category key makes no app current, so the apps pane starts with no checks and an unchecked
    // pin box.
    QTest::newRow("categories pane, a category")
        << 0 << "Internet"
        << "Organize Categories"
        << "Internet" << QStringList{SAFARI, MAIL} << "" << QStringList{} << false << true;
    // A name the catalogue lacks falls back to the first row of the sorted list, here Games, just
    // as an empty key does in the next row.
    QTest::newRow("categories pane, unknown name")
        << 0 << "Nothing"
        << "Organize Categories"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << true;
    QTest::newRow("categories pane, no key")
        << 0 << ""
        << "Organize Categories"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << true;
    // The key belongs to the pane being opened: Safari becomes current in the apps pane, while the
    // categories pane still starts on its first category, Games.
    QTest::newRow("apps pane, an app")
        << 1 << SAFARI << "Organize Apps"
        << "Games" << QStringList{CHESS} << SAFARI << QStringList{"Internet"} << true << true;
    // Calculator sorts first and has no category, so nothing is checked although an app is
    // current.
    QTest::newRow("apps pane, no key: the first app")
        << 1 << ""
        << "Organize Apps"
        << "Games" << QStringList{CHESS} << CALC << QStringList{} << false << true;
    // Opening on the settings leaves appcats_dirty false, unlike the two other panes, and picks no
    // app.
    QTest::newRow("settings pane")
        << 2 << ""
        << "Settings"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << false;
}

// QFETCH reads a column into a variable; QTEST compares a value with the column of that name in
// the current row.
void TestOrganizerCategories::start_state() {
    QFETCH(int, mode);
    QFETCH(QString, key);
    auto dlg = open(static_cast<OrganizerDlgMode>(mode), key);
    QTEST(dlg->windowTitle(), "title");
    QCOMPARE(static_cast<int>(dlg->getDlgMode()), mode);
    // mode indexes PANE_BUTTONS, so the array has to keep the order of the modes: 0 categories, 1
    // apps, 2 settings.
    QVERIFY(named<QToolButton>(*dlg, PANE_BUTTONS[mode])->isChecked());
    QCOMPARE(dlg->size(), QSize(640, 450));

    // Sorted lists; the hidden app is in none of them.
    auto* category_list = named<QListWidget>(*dlg, "cat-pane-appcats");
    auto* app_check_list = named<QListWidget>(*dlg, "cat-pane-apps");
    auto* app_list = named<QListWidget>(*dlg, "app-pane-apps");
    auto* category_check_list = named<QListWidget>(*dlg, "app-pane-appcats");
    QCOMPARE(texts(category_list), QStringList({"Games", "Internet", "Work"}));
    QCOMPARE(texts(category_check_list), QStringList({"Games", "Internet", "Work"}));
    const QStringList apps = {"Calculator", "Chess", "Mail", "Safari", "Terminal"};
    QCOMPARE(texts(app_check_list), apps);
    QCOMPARE(texts(app_list), apps);

    QTEST(current_key(category_list), "category");
    QFETCH(QStringList, checked);
    // Compared as sets because the orders differ: the members of Internet are stored as Safari,
    // Mail, while the checked rows come in list order, Mail, Safari.
    const QStringList shown = checked_keys(app_check_list);
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()),
             QSet<QString>(checked.begin(), checked.end()));
    // With no current app the optional is empty; value_or turns that into the empty string used in
    // the table.
    QTEST(dlg->appPaneAppKey().value_or(QString()), "app");
    QTEST(current_key(app_list), "app");
    QTEST(checked_keys(category_check_list), "app_cats");
    QTEST(named<QCheckBox>(*dlg, "app-pane-pin")->isChecked(), "pinned");
    QTEST(controller_->appcats_dirty, "appcats_dirty");
    // No app row is current in the categories pane yet: both buttons wait.
    QVERIFY(!named<QPushButton>(*dlg, "cat-pane-select")->isEnabled());
    QVERIFY(!named<QPushButton>(*dlg, "cat-pane-deselect")->isEnabled());
}

// Adding stores the category at once under a default name and then opens the editor, so it exists
// before the user has typed. The plain name is used while it is free; after that a number is
// appended.
void TestOrganizerCategories::new_categories_are_numbered_and_open_for_editing() {
    auto dlg = open(CATEGORIES, "Internet");
    auto* add = named<QToolButton>(*dlg, "cat-pane-add-cat");
    auto* categories = named<QListWidget>(*dlg, "cat-pane-appcats");
    QTest::mouseClick(add, Qt::LeftButton);
    // At its place in the menu's order, in both lists.
    const QStringList with_new = {"Games", "Internet", "New App Category", "Work"};
    QCOMPARE(texts(categories), with_new);
    QCOMPARE(current_key(categories), QString("New App Category"));
    // current_key tells which row is selected, edited_text what the in-place editor holds; both
    // must name the new row, or typing would rename a different category.
    QCOMPARE(edited_text(categories), QString("New App Category"));
    QCOMPARE(texts(named<QListWidget>(*dlg, "app-pane-appcats")), with_new);
    QVERIFY(checked_keys(named<QListWidget>(*dlg, "cat-pane-apps")).isEmpty()); // no members yet
    QCOMPARE(members("New App Category"), QStringList());
    // A lower bound is enough: the menu must have been rebuilt, however many times adding does it.
    QVERIFY(controller_->rebuilds > 0);

    // Ending the edit without a change keeps the name; the next one is numbered.
    QTest::keyClick(open_editor(categories), Qt::Key_Return);
    // Lets the events left by the closing editor run before the button is clicked again.
    QCoreApplication::processEvents();
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(texts(categories),
             QStringList({"Games", "Internet", "New App Category", "New App Category 1", "Work"}));
    QCOMPARE(edited_text(categories), QString("New App Category 1"));
    // Accepting the default name unchanged is not reported as a rename.
    QVERIFY(controller_->renamed.isEmpty());
    // Destroys the window while the editor on "New App Category 1" is still open. The second
    // window lists that name below, so it was stored without the edit being finished.
    dlg.reset();

    // After the largest number in use.
    Programs::create_app_category("New App Category 7");
    Programs::save_app_data();
    // Chess is made current so that the checks below can tell whether adding a category from this
    // pane also puts the shown app in it.
    auto again = open(APPS, CHESS);
    auto* app_pane_categories = named<QListWidget>(*again, "app-pane-appcats");
    QTest::mouseClick(named<QToolButton>(*again, "app-pane-add-cat"), Qt::LeftButton);
    QCOMPARE(texts(app_pane_categories),
             QStringList({"Games", "Internet", "New App Category", "New App Category 1",
                          "New App Category 7", "New App Category 8", "Work"}));
    QCOMPARE(current_key(app_pane_categories), QString("New App Category 8"));
    QCOMPARE(edited_text(app_pane_categories), QString("New App Category 8"));
    // Empty in the apps pane too: the app shown there joins it only when
    // its box is checked.
    QCOMPARE(members("New App Category 8"), QStringList());
    QCOMPARE(checked_keys(app_pane_categories), QStringList({"Games"}));
    // The two buttons follow the current row: the new category is unchecked for Chess, so it can
    // be selected but not deselected.
    QVERIFY(named<QPushButton>(*again, "app-pane-select")->isEnabled());
    QVERIFY(!named<QPushButton>(*again, "app-pane-deselect")->isEnabled());
}

// pane is 0 for the categories pane and 1 for the apps pane. In each row Internet is renamed to
// text, and categories is the list both panes must end with.
void TestOrganizerCategories::rename_data() {
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: renamed without one
    QTest::addColumn<QStringList>("categories");

    const QStringList unchanged = {"Games", "Internet", "Work"};
    QTest::newRow("same name") << 0 << "Internet"
                               << "" << unchanged;
    // Differing from its own old name by case alone does not count as taken. The lists sort
    // without regard to case: by character code "internet" would come after "Work", but it stays
    // in the middle.
    QTest::newRow("other letter case") << 0 << "internet"
                                       << "" << QStringList{"Games", "internet", "Work"};
    QTest::newRow("from the apps pane") << 1 << "Web"
                                        << "" << QStringList{"Games", "Web", "Work"};
    // The row has to move: Internet was at index 1, Audio belongs at 0. The next row covers the
    // other direction, with Zoo going to index 2.
    QTest::newRow("to the top") << 0 << "Audio"
                                << "" << QStringList{"Audio", "Games", "Work"};
    QTest::newRow("to the end, apps pane") << 1 << "Zoo"
                                           << "" << QStringList{"Games", "Work", "Zoo"};
    QTest::newRow("taken") << 0 << "Games"
                           << "The app category name is already taken." << unchanged;
    QTest::newRow("taken, apps pane") << 1 << "Work"
                                      << "The app category name is already taken." << unchanged;
    // This and the next two rows break the rules for a name itself, which gives a different
    // message from a clash with an existing category.
    QTest::newRow("empty") << 0 << ""
                           << "The app category name is invalid." << unchanged;
    QTest::newRow("double quote") << 0 << "My \"Apps\""
                                  << "The app category name is invalid." << unchanged;
    QTest::newRow("65 characters")
        << 0 << QString(65, 'x') << "The app category name is invalid." << unchanged;
}

// One body covers accepted and refused names. It types the text, answers the message if one is
// due, then checks the catalogue, both lists, the members and the controller's record.
void TestOrganizerCategories::rename() {
    QFETCH(int, pane);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QStringList, categories);
    const auto mode = static_cast<OrganizerDlgMode>(pane);
    // The key is a category in one pane and an app in the other. Mail is used because it belongs
    // to Internet, so the renamed row must still be checked for it at the end.
    auto dlg = open(mode, mode == CATEGORIES ? "Internet" : MAIL);
    const QString other_prefix = pane_prefix(mode == CATEGORIES ? APPS : CATEGORIES);
    auto* list = named<QListWidget>(*dlg, pane_prefix(mode) + "-appcats");
    auto* other = named<QListWidget>(*dlg, other_prefix + "-appcats");
    // The rename button works on the current row, so Internet is made current whichever pane was
    // opened.
    list->setCurrentItem(row_of(list, "Internet"));
    QTest::mouseClick(named<QToolButton>(*dlg, pane_prefix(mode) + "-rename-cat"), Qt::LeftButton);
    // Opening either pane sets this flag, as start_state shows. Without clearing it here, the
    // check at the end would fail for names that were refused or left unchanged.
    controller_->appcats_dirty = false;
    type_into_editor(list, text);

    // The comparison is case-sensitive, so "internet" counts as a rename. "Internet" gives no
    // message but is no rename either, and "Games" is none because its message is not empty.
    const bool renamed = message.isEmpty() && text != "Internet";
    if (!message.isEmpty()) {
        QVERIFY(dlg->isBusy());
        auto* box = qobject_cast<MessageBox*>(waiting_question(*dlg));
        // QVERIFY leaves the test function on failure, so a missing or different dialog is not
        // dereferenced below.
        QVERIFY(box);
        QCOMPARE(box->textLabel()->text(), message);
        click_ok(box);
        QVERIFY(!dlg->isBusy());
        QCOMPARE(texts(list).value(1), QString("Internet")); // the old name is back
    }
    // Both lists are sorted before comparing: this checks which names are stored, not their order,
    // which is checked on the widgets below.
    QStringList stored = Programs::get_app_categories();
    stored.sort();
    QStringList expected = {renamed ? text : QString("Internet"), "Games", "Work"};
    expected.sort();
    QCOMPARE(stored, expected);
    // The renamed row takes its place in the menu's order in both lists
    // once the edit has ended, and stays the current one.
    QTRY_COMPARE(texts(list), categories);
    // The key behind a row must change along with its text; a row still carrying "Internet" would
    // make later actions look for a category that is gone.
    QCOMPARE(keys(list), categories);
    QCOMPARE(texts(other), categories);
    QCOMPARE(keys(other), categories);
    QCOMPARE(current_key(list), renamed ? text : QString("Internet"));
    // The members move to the new name in their stored order, and stay put after a refusal.
    QCOMPARE(members(renamed ? text : QString("Internet")), QStringList({SAFARI, MAIL}));
    const QList<std::pair<QString, QString>> reported =
        renamed ? QList<std::pair<QString, QString>>{{"Internet", text}}
                : QList<std::pair<QString, QString>>{};
    // The list must match exactly, so a rename reported twice fails, as does a report for a
    // refused name.
    QCOMPARE(controller_->renamed, reported);
    QCOMPARE(controller_->appcats_dirty, renamed); // the menu fetches its categories again
    if (renamed && mode == APPS) {
        // The renamed row still shows the current app's membership.
        QCOMPARE(checked_keys(list), QStringList({text}));
    }
}

// Works through the keyboard on one category, Work, then Office, then Offic, and deletes it; each
// key acts on the current row, so this also relies on a renamed row staying current.
void TestOrganizerCategories::keys_rename_and_remove_categories() {
    // With confirmation off, the Delete and Backspace keys below remove a category at once instead
    // of opening a question.
    PrefsFile::write_one(Prefs::CONFIRM_DELETE_APPCAT, false);
    auto dlg = open(APPS, MAIL);
    auto* list = named<QListWidget>(*dlg, "app-pane-appcats");
    auto* categories_pane_list = named<QListWidget>(*dlg, "cat-pane-appcats");
    list->setFocus();
    list->setCurrentItem(row_of(list, "Work"));
    QTest::keyClick(list, Qt::Key_F2);
    QCOMPARE(edited_text(list), QString("Work"));
    type_into_editor(list, "Office");
    QCOMPARE(texts(categories_pane_list), QStringList({"Games", "Internet", "Office"}));
    // Backspace inside the editor edits the name; on the list it removes.
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit* editor = open_editor(list);
    QVERIFY(editor);
    // End drops any selection and puts the cursor last, so that Backspace takes off one letter,
    // "Office" to "Offic", and not the whole text.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the edit finish, so that the Delete key below goes to a list that is no longer editing.
    QCoreApplication::processEvents();
    QVERIFY(Programs::app_category_exists("Offic"));
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!Programs::app_category_exists("Offic"));
    QCOMPARE(texts(list), QStringList({"Games", "Internet"}));
    QTest::keyClick(categories_pane_list, Qt::Key_Backspace);
    // Backspace in the other pane removes that pane's current category, and this list follows from
    // two rows to one. Which of the two goes is not checked.
    QCOMPARE(texts(list).size(), 1);
}

// answer_delete has no effect when confirm is false: the last row has it false and still expects
// the category to be deleted.
void TestOrganizerCategories::delete_category_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("answer_delete");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmation, Keep") << true << false << false;
    QTest::newRow("confirmation, Delete") << true << true << true;
    QTest::newRow("no confirmation") << false << false << true;
}

void TestOrganizerCategories::delete_category() {
    QFETCH(bool, confirm);
    QFETCH(bool, answer_delete);
    QFETCH(bool, deleted);
    // Written before the window opens, so that the preference is in place whenever the organizer
    // reads it.
    PrefsFile::write_one(Prefs::CONFIRM_DELETE_APPCAT, confirm);
    auto dlg = open(CATEGORIES, "Internet");
    auto* category_list = named<QListWidget>(*dlg, "cat-pane-appcats");
    auto* category_check_list = named<QListWidget>(*dlg, "app-pane-appcats");
    dlg->selectApp(SAFARI); // the apps pane shows Safari's categories
    QCOMPARE(checked_keys(category_check_list), QStringList({"Internet"}));
    // Cleared so that the later check sees the effect of the deletion and not that of opening the
    // window.
    controller_->appcats_dirty = false;
    QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-remove-cat"), Qt::LeftButton);
    if (confirm) {
        // The click returns while the question is still open, which lets the test read its text
        // and then press one of its buttons.
        auto* question = qobject_cast<ConfirmDelete*>(waiting_question(*dlg));
        QVERIFY(question);
        QCOMPARE(question->textLabel()->text(),
                 QString("Are you sure you want to delete the app category \"Internet\"?"));
        QVERIFY(dlg->isBusy());
        QTest::mouseClick(answer_delete ? question->deleteButton() : question->keepButton(),
                          Qt::LeftButton);
    } else {
        QVERIFY(!waiting_question(*dlg));
    }
    QVERIFY(!dlg->isBusy());
    const QStringList left =
        deleted ? QStringList{"Games", "Work"} : QStringList{"Games", "Internet", "Work"};
    QCOMPARE(texts(category_list), left);
    QCOMPARE(texts(category_check_list), left);
    QCOMPARE(Programs::app_category_exists("Internet"), !deleted);
    QCOMPARE(controller_->appcats_dirty, deleted);
    QVERIFY(Programs::app_record().appinfo.contains(SAFARI)); // its apps stay
    // Each pane shows its new current row's state.
    QStringList shown = checked_keys(named<QListWidget>(*dlg, "cat-pane-apps"));
    // The expected members are taken from whichever category is current now, so the test does not
    // fix which row follows a deleted one. Both sides are sorted since members keep their stored
    // order.
    QStringList expected = members(current_key(category_list));
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
    // Internet was Safari's one category, so after the deletion the apps pane has nothing checked
    // for it.
    QCOMPARE(checked_keys(category_check_list), deleted ? QStringList{} : QStringList{"Internet"});
    // Stored.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_category_exists("Internet"), !deleted);
}

// With no category to act on, a check mark has nowhere to go and the toolbar buttons have no row;
// each action must leave the catalogue and the window as they were.
void TestOrganizerCategories::no_category_changes_nothing() {
    for (const QString& name : Programs::get_app_categories()) {
        Programs::delete_app_category(name);
    }
    Programs::save_app_data();
    auto dlg = open(CATEGORIES, "");
    QCOMPARE(named<QListWidget>(*dlg, "cat-pane-appcats")->count(), 0);
    auto* apps = named<QListWidget>(*dlg, "cat-pane-apps");
    apps->setCurrentItem(row_of(apps, MAIL));
    // Setting the state mimics a click on the box. The organizer has to put it back to unchecked,
    // or the row would show a membership that does not exist.
    row_of(apps, MAIL)->setCheckState(Qt::Checked);
    QCOMPARE(row_of(apps, MAIL)->checkState(), Qt::Unchecked);
    QVERIFY(!named<QPushButton>(*dlg, "cat-pane-select")->isEnabled());
    QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-remove-cat"), Qt::LeftButton);
    QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-rename-cat"), Qt::LeftButton);
    QVERIFY(!waiting_question(*dlg));
    // The refused check on Mail has left no membership entry behind either.
    QVERIFY(Programs::app_record().apps.empty());
}

// What the controller does with the organizer when the front end asks for
// it again while it is open.
void TestOrganizerCategories::controller_reuses_a_visible_organizer() {
    // Declared before the host, so it is destroyed after it; the host is built on a reference to
    // this widget.
    QWidget front;
    DialogHost host(front);
    UserPrefSignals* signals_of = controller_->userPrefSignals();
    host.openOrganizer(controller_.get(), signals_of, 0, "Internet");
    // A QPointer turns null when its object is destroyed, so comparing it with host.organizer()
    // later shows that the same window is still in use.
    const QPointer<OrganizerDlg> dlg = host.organizer();
    QVERIFY(dlg && dlg->isVisible());
    QVERIFY(host.isOrganizerOpen());
    auto* category_list = named<QListWidget>(*dlg, "cat-pane-appcats");
    auto* app_list = named<QListWidget>(*dlg, "app-pane-apps");
    auto* category_check_list = named<QListWidget>(*dlg, "app-pane-appcats");
    QCOMPARE(current_key(category_list), QString("Internet"));

    // Pane 1 with an app key: the same window switches and shows the app.
    host.openOrganizer(controller_.get(), signals_of, 1, CHESS);
    QCOMPARE(host.organizer(), dlg.data());
    QCOMPARE(dlg->getDlgMode(), APPS);
    QCOMPARE(dlg->windowTitle(), QString("Organize Apps"));
    QVERIFY(named<QToolButton>(*dlg, "dlgpane-apps")->isChecked());
    QVERIFY(!named<QToolButton>(*dlg, "dlgpane-categories")->isChecked());
    QCOMPARE(current_key(app_list), CHESS);
    QCOMPARE(checked_keys(category_check_list), QStringList({"Games"}));

    // "Add to New Category..." for another app: that app, a new category
    // holding it, its name open for editing.
    controller_->appcats_dirty = false;
    // Unlike the add button in the apps pane, this request puts the app into the new category at
    // once. Mail becomes current in place of Chess and keeps its membership in Internet.
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, MAIL));
    QCOMPARE(host.organizer(), dlg.data());
    QCOMPARE(current_key(app_list), MAIL);
    QCOMPARE(members("New App Category"), QStringList({MAIL}));
    QCOMPARE(checked_keys(category_check_list), QStringList({"Internet", "New App Category"}));
    QCOMPARE(edited_text(category_check_list), QString("New App Category"));
    QVERIFY(controller_->appcats_dirty);
    type_into_editor(category_check_list, "Mailers");
    QCOMPARE(members("Mailers"), QStringList({MAIL}));
    QCOMPARE(controller_->renamed,
             (QList<std::pair<QString, QString>>{{"New App Category", "Mailers"}}));

    // While a question waits for the user, a request changes nothing in it.
    dlg->setDlgMode(CATEGORIES);
    dlg->selectAppCategory("Work");
    QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-remove-cat"), Qt::LeftButton);
    QVERIFY(dlg->isBusy());
    host.openOrganizer(controller_.get(), signals_of, 1, SAFARI);
    QCOMPARE(dlg->getDlgMode(), CATEGORIES);
    QCOMPARE(current_key(category_list), QString("Work"));
    // True means that a visible organizer took the request, not that a category was made; here it
    // is busy and makes none.
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, SAFARI));
    // This check can tell something because the earlier category of that name has been renamed to
    // "Mailers".
    QVERIFY(!Programs::app_category_exists("New App Category"));
    // Keep ends the busy state, so the requests that follow are dealt with again.
    QTest::mouseClick(qobject_cast<ConfirmDelete*>(waiting_question(*dlg))->keepButton(),
                      Qt::LeftButton);
    QVERIFY(Programs::app_category_exists("Work"));

    // An app the list does not have: no category is made for the app
    // that happens to be current.
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, "Nope#x"));
    QCOMPARE(current_key(app_list), MAIL);
    QVERIFY(!Programs::app_category_exists("New App Category"));

    // A pane that does not exist: nothing happens.
    host.openOrganizer(controller_.get(), signals_of, 7, "");
    QCOMPARE(host.organizer(), dlg.data());
    // The apps pane was brought up by the request for the unknown app, since the window was still
    // on the categories before it; pane 7 leaves that as it is.
    QCOMPARE(dlg->getDlgMode(), APPS);
}

// A closed organizer is not shown again: the host declines to add a category through it, and the
// next opening replaces it with a new window.
void TestOrganizerCategories::controller_replaces_a_hidden_organizer() {
    QWidget front;
    DialogHost host(front);
    UserPrefSignals* signals_of = controller_->userPrefSignals();
    host.openOrganizer(controller_.get(), signals_of, 0, "");
    const QPointer<OrganizerDlg> first = host.organizer();
    first->close();
    QVERIFY(!host.isOrganizerOpen());
    // Without a visible organizer, the menu's "Add to New Category..." is not its to do.
    QVERIFY(!host.createAppCategoryInOrganizer(controller_.get(), signals_of, MAIL));
    // The declined request has added nothing: there are still just Games, Internet and Work.
    QCOMPARE(Programs::get_app_categories().size(), 3);

    // Changed meanwhile: the next opening reads the catalogue afresh, sorted.
    Programs::create_app_category("Audio");
    Programs::save_app_data();
    host.openOrganizer(controller_.get(), signals_of, 2, "");
    // Opening again has destroyed the closed window, so the QPointer is null and no lists from
    // before "Audio" are left.
    QVERIFY(!first);
    QVERIFY(host.organizer()->isVisible());
    QCOMPARE(host.organizer()->getDlgMode(), SETTINGS);
    // The category lists are filled even though the window opens on the settings pane.
    QCOMPARE(texts(named<QListWidget>(*host.organizer(), "cat-pane-appcats")),
             QStringList({"Audio", "Games", "Internet", "Work"}));
}

// Provides main() with the application object that widgets need. The .moc file is included after
// the class because Q_OBJECT is used in a source file, and the generated code needs the full class
// definition.
QTEST_MAIN(TestOrganizerCategories)
#include "tst_organizer_categories.moc"
