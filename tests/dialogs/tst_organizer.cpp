// The organizer driven as a user drives it: clicks, keys and in-place edits
// on the real window, against a small catalogue.

#include "BackEndSupport.h"
#include "RecordingController.h"
#include "core/Application.h"
#include "core/LoginItem.h"
#include "core/Ordering.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/DialogController.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/OrganizerStyle.h"
#include "dialogs/SearchBox.h"
#include "dialogs/UserPrefSignals.h"
#include "dialogs/Visual.h"
#include "plist/PropertyList.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "service/DialogHost.h"
#include "service/MenuRequests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace TestSupport;

namespace {

const QString CALC = "Calculator#com.example.calculator";
const QString CHESS = "Chess#com.example.chess";
const QString MAIL = "Mail#com.example.mail";
const QString SAFARI = "Safari#com.example.safari";
const QString TERMINAL = "Terminal#com.example.terminal";
const QString SECRET = "Secret+Tool#com.example.secret"; // hidden

constexpr auto CATEGORIES = OrganizerDlgMode::ORGANIZE_CATEGORIES;
constexpr auto APPS = OrganizerDlgMode::ORGANIZE_APPS;
constexpr auto SETTINGS = OrganizerDlgMode::SETTINGS;

AppEntry entry(const QString& key, const QString& name) {
    AppEntry app;
    app.appkey = key;
    app.name = name;
    app.bundleid = key.section('#', 1);
    app.path = "/Applications/" + name + ".app";
    return app;
}

QStringList texts(const QListWidget* list) {
    QStringList result;
    for (int row = 0; row < list->count(); ++row) {
        result.append(list->item(row)->text());
    }
    return result;
}

QStringList keys(const QListWidget* list) {
    QStringList result;
    for (int row = 0; row < list->count(); ++row) {
        result.append(list->item(row)->data(Qt::UserRole).toString());
    }
    return result;
}

QStringList checked_keys(const QListWidget* list) {
    QStringList result;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked) {
            result.append(list->item(row)->data(Qt::UserRole).toString());
        }
    }
    return result;
}

QListWidgetItem* row_of(const QListWidget* list, const QString& key) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == key) {
            return list->item(row);
        }
    }
    return nullptr;
}

QStringList members(const QString& category) {
    const QStringList* list = Programs::app_record().apps.find(category);
    return list ? *list : QStringList{"(no such category)"};
}

QString current_key(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
}

// The in-place editor open in the list (an earlier one may linger, hidden,
// until it is deleted).
QLineEdit* open_editor(const QListWidget* list) {
    for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

// Types a name into the in-place editor that is open in the list and
// presses Return, as a user ends an edit.
void type_into_editor(QListWidget* list, const QString& text) {
    QLineEdit* editor = open_editor(list);
    QVERIFY2(editor, "an in-place editor is open");
    editor->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(editor, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the edit once back in the loop
}

// The text of the in-place editor open in the list; empty when none is.
QString edited_text(const QListWidget* list) {
    const QLineEdit* editor = open_editor(list);
    return editor ? editor->text() : QString();
}

// A click on a check box's indicator (a wide box takes clicks on its
// indicator and text only).
void click_box(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void click_ok(QDialog* box) {
    QPushButton* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

} // namespace

class TestOrganizer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<RecordingController> controller_;

    std::unique_ptr<OrganizerDlg> open(OrganizerDlgMode mode, const QString& key) {
        auto dlg = std::make_unique<OrganizerDlg>(controller_.get(), controller_->userPrefSignals(),
                                                  mode, key);
        dlg->show();
        return dlg;
    }

private slots:
    void init();
    void cleanup();

    void start_state_data();
    void start_state();
    void new_categories_are_numbered_and_open_for_editing();
    void rename_data();
    void rename();
    void keys_rename_and_remove_categories();
    void delete_category_data();
    void delete_category();
    void check_marks_agree_across_panes();
    void follows_changes_made_elsewhere();
    void search_finds_apps_installed_meanwhile();
    void no_category_changes_nothing();
    void search_finds_hidden_apps_and_reset_drops_them();
    void apps_pane_search_keeps_or_drops_current_app();
    void pin_check_box();
    void escape_clears_search_then_closes();
    void settings_reach_the_file_as_they_change();
    void settings_controls_report_their_preference_data();
    void settings_controls_report_their_preference();
    void start_at_login_follows_the_launch_agent_file();
    void clear_recent_apps_acts_at_once();
    void style_follows_appearance_version_and_accent();
    void rows_show_icon_files_or_the_default();
    void controller_reuses_a_visible_organizer();
    void controller_replaces_a_hidden_organizer();
};

void TestOrganizer::init() {
    home_ = std::make_unique<BackEndHome>();
    capture_stdout([] { Application::init(); });
    Programs::reset();
    AppData data;
    for (const auto& [key, name] :
         {std::pair{SAFARI, "Safari"}, std::pair{MAIL, "Mail"}, std::pair{CHESS, "Chess"},
          std::pair{CALC, "Calculator"}, std::pair{TERMINAL, "Terminal"},
          std::pair{SECRET, "Secret Tool"}}) {
        data.appinfo.insert_or_assign(key, entry(key, name));
    }
    data.categories = {"Internet", "Games", "Work"};
    data.apps.insert_or_assign("Internet", QStringList{SAFARI, MAIL});
    data.apps.insert_or_assign("Games", QStringList{CHESS});
    data.apps.insert_or_assign("Work", QStringList{});
    data.pinned_apps = {SAFARI};
    data.hidden_apps = {SECRET};
    data.recent = {MAIL, CHESS};
    Programs::set_app_data(std::move(data));
    QVERIFY(Programs::save_app_data());
    controller_ = std::make_unique<RecordingController>();
}

void TestOrganizer::cleanup() {
    controller_.reset();
    Programs::wait_for_icons(); // the lists asked for icons of apps that have none
    Programs::reset();
    Visual::reset();
    home_.reset();
}

void TestOrganizer::start_state_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");     // current in the categories pane
    QTest::addColumn<QStringList>("checked");  // its members, checked there
    QTest::addColumn<QString>("app");          // current in the apps pane
    QTest::addColumn<QStringList>("app_cats"); // its categories, checked there
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("appcats_dirty");

    QTest::newRow("categories pane, a category")
        << 0 << "Internet"
        << "Organize Categories"
        << "Internet" << QStringList{SAFARI, MAIL} << "" << QStringList{} << false << true;
    QTest::newRow("categories pane, unknown name")
        << 0 << "Nothing"
        << "Organize Categories"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << true;
    QTest::newRow("categories pane, no key")
        << 0 << ""
        << "Organize Categories"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << true;
    QTest::newRow("apps pane, an app")
        << 1 << SAFARI << "Organize Apps"
        << "Games" << QStringList{CHESS} << SAFARI << QStringList{"Internet"} << true << true;
    QTest::newRow("apps pane, no key: the first app")
        << 1 << ""
        << "Organize Apps"
        << "Games" << QStringList{CHESS} << CALC << QStringList{} << false << true;
    QTest::newRow("settings pane")
        << 2 << ""
        << "Settings"
        << "Games" << QStringList{CHESS} << "" << QStringList{} << false << false;
}

void TestOrganizer::start_state() {
    QFETCH(int, mode);
    QFETCH(QString, key);
    auto dlg = open(static_cast<OrganizerDlgMode>(mode), key);
    QTEST(dlg->windowTitle(), "title");
    QCOMPARE(static_cast<int>(dlg->getDlgMode()), mode);
    QVERIFY(dlg->paneButton(dlg->getDlgMode())->isChecked());
    QCOMPARE(dlg->size(), QSize(640, 450));

    // Sorted lists; the hidden app is in none of them.
    QCOMPARE(texts(dlg->categoryList()), QStringList({"Games", "Internet", "Work"}));
    QCOMPARE(texts(dlg->categoryCheckList()), QStringList({"Games", "Internet", "Work"}));
    const QStringList apps = {"Calculator", "Chess", "Mail", "Safari", "Terminal"};
    QCOMPARE(texts(dlg->appCheckList()), apps);
    QCOMPARE(texts(dlg->appList()), apps);

    QTEST(current_key(dlg->categoryList()), "category");
    QFETCH(QStringList, checked);
    const QStringList shown = checked_keys(dlg->appCheckList());
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()),
             QSet<QString>(checked.begin(), checked.end()));
    QTEST(dlg->appPaneAppKey().value_or(QString()), "app");
    QTEST(current_key(dlg->appList()), "app");
    QTEST(checked_keys(dlg->categoryCheckList()), "app_cats");
    QTEST(dlg->pinCheckBox()->isChecked(), "pinned");
    QTEST(controller_->appcats_dirty, "appcats_dirty");
    // No app row is current in the categories pane yet: both buttons wait.
    QVERIFY(!dlg->selectButton(CATEGORIES)->isEnabled());
    QVERIFY(!dlg->deselectButton(CATEGORIES)->isEnabled());
}

void TestOrganizer::new_categories_are_numbered_and_open_for_editing() {
    auto dlg = open(CATEGORIES, "Internet");
    QTest::mouseClick(dlg->addButton(CATEGORIES), Qt::LeftButton);
    // At its place in the menu's order, in both lists.
    const QStringList with_new = {"Games", "Internet", "New App Category", "Work"};
    QCOMPARE(texts(dlg->categoryList()), with_new);
    QCOMPARE(current_key(dlg->categoryList()), QString("New App Category"));
    QCOMPARE(edited_text(dlg->categoryList()), QString("New App Category"));
    QCOMPARE(texts(dlg->categoryCheckList()), with_new);
    QVERIFY(checked_keys(dlg->appCheckList()).isEmpty()); // no members yet
    QCOMPARE(members("New App Category"), QStringList());
    QVERIFY(controller_->rebuilds > 0);

    // Ending the edit without a change keeps the name; the next one is numbered.
    QTest::keyClick(open_editor(dlg->categoryList()), Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::mouseClick(dlg->addButton(CATEGORIES), Qt::LeftButton);
    QCOMPARE(texts(dlg->categoryList()),
             QStringList({"Games", "Internet", "New App Category", "New App Category 1", "Work"}));
    QCOMPARE(edited_text(dlg->categoryList()), QString("New App Category 1"));
    QVERIFY(controller_->renamed.isEmpty());
    dlg.reset();

    // After the largest number in use.
    Programs::create_app_category("New App Category 7");
    Programs::save_app_data();
    auto again = open(APPS, CHESS);
    QTest::mouseClick(again->addButton(APPS), Qt::LeftButton);
    QCOMPARE(texts(again->categoryCheckList()),
             QStringList({"Games", "Internet", "New App Category", "New App Category 1",
                          "New App Category 7", "New App Category 8", "Work"}));
    QCOMPARE(current_key(again->categoryCheckList()), QString("New App Category 8"));
    QCOMPARE(edited_text(again->categoryCheckList()), QString("New App Category 8"));
    // Empty in the apps pane too: the app shown there joins it only when
    // its box is checked.
    QCOMPARE(members("New App Category 8"), QStringList());
    QCOMPARE(checked_keys(again->categoryCheckList()), QStringList({"Games"}));
    QVERIFY(again->selectButton(APPS)->isEnabled());
    QVERIFY(!again->deselectButton(APPS)->isEnabled());
}

void TestOrganizer::rename_data() {
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: renamed without one
    QTest::addColumn<QStringList>("categories");

    const QStringList unchanged = {"Games", "Internet", "Work"};
    QTest::newRow("same name") << 0 << "Internet"
                               << "" << unchanged;
    QTest::newRow("other letter case") << 0 << "internet"
                                       << "" << QStringList{"Games", "internet", "Work"};
    QTest::newRow("from the apps pane") << 1 << "Web"
                                        << "" << QStringList{"Games", "Web", "Work"};
    QTest::newRow("to the top") << 0 << "Audio"
                                << "" << QStringList{"Audio", "Games", "Work"};
    QTest::newRow("to the end, apps pane") << 1 << "Zoo"
                                           << "" << QStringList{"Games", "Work", "Zoo"};
    QTest::newRow("taken") << 0 << "Games"
                           << "The app category name is already taken." << unchanged;
    QTest::newRow("taken, apps pane") << 1 << "Work"
                                      << "The app category name is already taken." << unchanged;
    QTest::newRow("empty") << 0 << ""
                           << "The app category name is invalid." << unchanged;
    QTest::newRow("double quote") << 0 << "My \"Apps\""
                                  << "The app category name is invalid." << unchanged;
    QTest::newRow("65 characters")
        << 0 << QString(65, 'x') << "The app category name is invalid." << unchanged;
}

void TestOrganizer::rename() {
    QFETCH(int, pane);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QStringList, categories);
    const auto mode = static_cast<OrganizerDlgMode>(pane);
    auto dlg = open(mode, mode == CATEGORIES ? "Internet" : MAIL);
    QListWidget* list = mode == CATEGORIES ? dlg->categoryList() : dlg->categoryCheckList();
    QListWidget* other = mode == CATEGORIES ? dlg->categoryCheckList() : dlg->categoryList();
    list->setCurrentItem(row_of(list, "Internet"));
    QTest::mouseClick(dlg->renameButton(mode), Qt::LeftButton);
    controller_->appcats_dirty = false;
    type_into_editor(list, text);

    const bool renamed = message.isEmpty() && text != "Internet";
    if (!message.isEmpty()) {
        QVERIFY(dlg->isBusy());
        auto* box = qobject_cast<MessageBox*>(dlg->pendingQuestion());
        QVERIFY(box);
        QCOMPARE(box->textLabel()->text(), message);
        click_ok(box);
        QVERIFY(!dlg->isBusy());
        QCOMPARE(texts(list).value(1), QString("Internet")); // the old name is back
    }
    QStringList stored = Programs::get_app_categories();
    stored.sort();
    QStringList expected = {renamed ? text : QString("Internet"), "Games", "Work"};
    expected.sort();
    QCOMPARE(stored, expected);
    // The renamed row takes its place in the menu's order in both lists
    // once the edit has ended, and stays the current one.
    QTRY_COMPARE(texts(list), categories);
    QCOMPARE(keys(list), categories);
    QCOMPARE(texts(other), categories);
    QCOMPARE(keys(other), categories);
    QCOMPARE(current_key(list), renamed ? text : QString("Internet"));
    QCOMPARE(members(renamed ? text : QString("Internet")), QStringList({SAFARI, MAIL}));
    const QList<std::pair<QString, QString>> reported =
        renamed ? QList<std::pair<QString, QString>>{{"Internet", text}}
                : QList<std::pair<QString, QString>>{};
    QCOMPARE(controller_->renamed, reported);
    QCOMPARE(controller_->appcats_dirty, renamed); // the menu fetches its categories again
    if (renamed && mode == APPS) {
        // The renamed row still shows the current app's membership.
        QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({text}));
    }
}

void TestOrganizer::keys_rename_and_remove_categories() {
    PrefsFile::write_one(Prefs::CONFIRM_DELETE_APPCAT, false);
    auto dlg = open(APPS, MAIL);
    QListWidget* list = dlg->categoryCheckList();
    list->setFocus();
    list->setCurrentItem(row_of(list, "Work"));
    QTest::keyClick(list, Qt::Key_F2);
    QCOMPARE(edited_text(list), QString("Work"));
    type_into_editor(list, "Office");
    QCOMPARE(texts(dlg->categoryList()), QStringList({"Games", "Internet", "Office"}));
    // Backspace inside the editor edits the name; on the list it removes.
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit* editor = open_editor(list);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(Programs::app_category_exists("Offic"));
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!Programs::app_category_exists("Offic"));
    QCOMPARE(texts(list), QStringList({"Games", "Internet"}));
    QTest::keyClick(dlg->categoryList(), Qt::Key_Backspace);
    QCOMPARE(texts(list).size(), 1);
}

void TestOrganizer::delete_category_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("answer_delete");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmation, Keep") << true << false << false;
    QTest::newRow("confirmation, Delete") << true << true << true;
    QTest::newRow("no confirmation") << false << false << true;
}

void TestOrganizer::delete_category() {
    QFETCH(bool, confirm);
    QFETCH(bool, answer_delete);
    QFETCH(bool, deleted);
    PrefsFile::write_one(Prefs::CONFIRM_DELETE_APPCAT, confirm);
    auto dlg = open(CATEGORIES, "Internet");
    dlg->selectApp(SAFARI); // the apps pane shows Safari's categories
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({"Internet"}));
    controller_->appcats_dirty = false;
    QTest::mouseClick(dlg->removeButton(CATEGORIES), Qt::LeftButton);
    if (confirm) {
        auto* question = qobject_cast<ConfirmDelete*>(dlg->pendingQuestion());
        QVERIFY(question);
        QCOMPARE(question->textLabel()->text(),
                 QString("Are you sure you want to delete the app category \"Internet\"?"));
        QVERIFY(dlg->isBusy());
        QTest::mouseClick(answer_delete ? question->deleteButton() : question->keepButton(),
                          Qt::LeftButton);
    } else {
        QVERIFY(!dlg->pendingQuestion());
    }
    QVERIFY(!dlg->isBusy());
    const QStringList left =
        deleted ? QStringList{"Games", "Work"} : QStringList{"Games", "Internet", "Work"};
    QCOMPARE(texts(dlg->categoryList()), left);
    QCOMPARE(texts(dlg->categoryCheckList()), left);
    QCOMPARE(Programs::app_category_exists("Internet"), !deleted);
    QCOMPARE(controller_->appcats_dirty, deleted);
    QVERIFY(Programs::app_record().appinfo.contains(SAFARI)); // its apps stay
    // Each pane shows its new current row's state.
    QStringList shown = checked_keys(dlg->appCheckList());
    QStringList expected = members(current_key(dlg->categoryList()));
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(checked_keys(dlg->categoryCheckList()),
             deleted ? QStringList{} : QStringList{"Internet"});
    // Stored.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_category_exists("Internet"), !deleted);
}

// A category's check mark on an app, set in either pane, is the catalogue's
// membership and shows in the other pane at once.
void TestOrganizer::check_marks_agree_across_panes() {
    auto dlg = open(CATEGORIES, "Games");
    dlg->selectApp(CHESS);
    QListWidget* apps = dlg->appCheckList();
    QListWidget* cats = dlg->categoryCheckList();
    QCOMPARE(checked_keys(cats), QStringList({"Games"}));

    // Unchecking Chess in the categories pane (what a click on its box does).
    apps->setCurrentItem(row_of(apps, CHESS));
    QVERIFY(dlg->deselectButton(CATEGORIES)->isEnabled());
    controller_->appcats_dirty = false;
    row_of(apps, CHESS)->setCheckState(Qt::Unchecked);
    QCOMPARE(members("Games"), QStringList());
    QVERIFY(controller_->appcats_dirty);
    QCOMPARE(checked_keys(cats), QStringList());
    QVERIFY(dlg->selectButton(CATEGORIES)->isEnabled());
    QVERIFY(!dlg->deselectButton(CATEGORIES)->isEnabled());

    // "Select" puts it back, in both panes.
    QTest::mouseClick(dlg->selectButton(CATEGORIES), Qt::LeftButton);
    QCOMPARE(members("Games"), QStringList({CHESS}));
    QCOMPARE(checked_keys(cats), QStringList({"Games"}));
    QCOMPARE(checked_keys(apps), QStringList({CHESS}));

    // Checking "Internet" for Chess in the apps pane; the categories pane
    // shows it once Internet is current there.
    row_of(cats, "Internet")->setCheckState(Qt::Checked);
    QCOMPARE(members("Internet"), QStringList({SAFARI, MAIL, CHESS}));
    dlg->selectAppCategory("Internet");
    QCOMPARE(checked_keys(apps), QStringList({CHESS, MAIL, SAFARI})); // in the list's order
    // ... and unchecking it there, with Internet current in the categories pane.
    cats->setCurrentItem(row_of(cats, "Internet"));
    QVERIFY(dlg->deselectButton(APPS)->isEnabled());
    QTest::mouseClick(dlg->deselectButton(APPS), Qt::LeftButton);
    QCOMPARE(members("Internet"), QStringList({SAFARI, MAIL}));
    QVERIFY(row_of(apps, CHESS)->checkState() == Qt::Unchecked);
    QVERIFY(row_of(cats, "Internet")->checkState() == Qt::Unchecked);

    // Stored each time.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(members("Games"), QStringList({CHESS}));
    QCOMPARE(members("Internet"), QStringList({SAFARI, MAIL}));
}

// Changes made while the window is open by the menu (through the same
// requests the front end sends), by another window or by a folder change:
// the check marks, the pin, the lists follow, and Select acts on what the
// catalogue holds.
void TestOrganizer::follows_changes_made_elsewhere() {
    ChangeFlags flags;
    MenuRequests menu(
        flags, [this] { controller_->rebuildAppMenu(); }, [](const QString&, const QString&) {});
    auto dlg = open(CATEGORIES, "Games");
    dlg->selectApp(CHESS);
    QListWidget* apps = dlg->appCheckList();
    apps->setCurrentItem(row_of(apps, CHESS));
    QVERIFY(dlg->deselectButton(CATEGORIES)->isEnabled());

    // The menu takes Chess out of Games: both panes show it, and Select
    // puts it back.
    menu.toggleSetAppCategory(CHESS, "Games");
    QCOMPARE(members("Games"), QStringList());
    QCOMPARE(checked_keys(apps), QStringList());
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList());
    QVERIFY(dlg->selectButton(CATEGORIES)->isEnabled());
    QVERIFY(!dlg->deselectButton(CATEGORIES)->isEnabled());
    QTest::mouseClick(dlg->selectButton(CATEGORIES), Qt::LeftButton);
    QCOMPARE(members("Games"), QStringList({CHESS}));
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({"Games"}));

    // ... puts Mail into Games, and pins Chess.
    menu.toggleSetAppCategory(MAIL, "Games");
    QCOMPARE(checked_keys(apps), QStringList({CHESS, MAIL}));
    QVERIFY(!dlg->pinCheckBox()->isChecked());
    menu.togglePinApp(CHESS);
    QVERIFY(dlg->pinCheckBox()->isChecked());

    // A category made elsewhere joins both lists at its place; the current
    // rows stay.
    Programs::create_app_category("Audio");
    Programs::save_app_data();
    controller_->rebuildAppMenu();
    const QStringList categories = {"Audio", "Games", "Internet", "Work"};
    QCOMPARE(texts(dlg->categoryList()), categories);
    QCOMPARE(texts(dlg->categoryCheckList()), categories);
    QCOMPARE(current_key(dlg->categoryList()), QString("Games"));
    QCOMPARE(current_key(apps), CHESS);

    // An app installed meanwhile joins both app lists; one removed leaves
    // them, and the apps pane no longer shows it.
    Programs::app_data().appinfo.insert_or_assign("Atlas#com.example.atlas",
                                                  entry("Atlas#com.example.atlas", "Atlas"));
    for (const QString& name : Programs::get_app_categories()) {
        Programs::unset_app_category(CHESS, name);
    }
    Programs::unpin_app(CHESS);
    QVERIFY(Programs::app_data().appinfo.erase(CHESS));
    Programs::save_app_data();
    controller_->rebuildAppMenu();
    const QStringList listed = {"Atlas", "Calculator", "Mail", "Safari", "Terminal"};
    QCOMPARE(texts(apps), listed);
    QCOMPARE(texts(dlg->appList()), listed);
    QCOMPARE(checked_keys(apps), QStringList({MAIL}));
    QVERIFY(!dlg->appPaneAppKey());
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList());
    QVERIFY(!dlg->pinCheckBox()->isChecked());

    // Its own changes are not taken for another's: a rename keeps its
    // editor's result and is reported once.
    dlg->selectAppCategory("Audio");
    QTest::mouseClick(dlg->renameButton(CATEGORIES), Qt::LeftButton);
    type_into_editor(dlg->categoryList(), "Music");
    QTRY_COMPARE(texts(dlg->categoryList()), QStringList({"Games", "Internet", "Music", "Work"}));
    QCOMPARE(controller_->renamed, (QList<std::pair<QString, QString>>{{"Audio", "Music"}}));
}

// A search typed before an app was installed finds it afterwards, and the
// lists show it without a new key.
void TestOrganizer::search_finds_apps_installed_meanwhile() {
    auto dlg = open(APPS, "");
    SearchBox* search = dlg->searchBox(APPS);
    QTest::keyClicks(search->field(), "tlas");
    QCOMPARE(dlg->appList()->count(), 0);
    QTest::keyClicks(dlg->searchBox(CATEGORIES)->field(), "atl");
    QCOMPARE(dlg->appCheckList()->count(), 0);

    Programs::app_data().appinfo.insert_or_assign("Atlas#com.example.atlas",
                                                  entry("Atlas#com.example.atlas", "Atlas"));
    Programs::save_app_data();
    controller_->rebuildAppMenu();
    QCOMPARE(texts(dlg->appList()), QStringList({"Atlas"}));
    QCOMPARE(texts(dlg->appCheckList()), QStringList({"Atlas"}));
    search->field()->clear();
    QTest::keyClicks(search->field(), "atla");
    QCOMPARE(texts(dlg->appList()), QStringList({"Atlas"}));
}

void TestOrganizer::no_category_changes_nothing() {
    for (const QString& name : Programs::get_app_categories()) {
        Programs::delete_app_category(name);
    }
    Programs::save_app_data();
    auto dlg = open(CATEGORIES, "");
    QCOMPARE(dlg->categoryList()->count(), 0);
    QListWidget* apps = dlg->appCheckList();
    apps->setCurrentItem(row_of(apps, MAIL));
    row_of(apps, MAIL)->setCheckState(Qt::Checked);
    QCOMPARE(row_of(apps, MAIL)->checkState(), Qt::Unchecked);
    QVERIFY(!dlg->selectButton(CATEGORIES)->isEnabled());
    QTest::mouseClick(dlg->removeButton(CATEGORIES), Qt::LeftButton);
    QTest::mouseClick(dlg->renameButton(CATEGORIES), Qt::LeftButton);
    QVERIFY(!dlg->pendingQuestion());
    QVERIFY(Programs::app_record().apps.empty());
}

void TestOrganizer::search_finds_hidden_apps_and_reset_drops_them() {
    auto dlg = open(CATEGORIES, "Internet");
    SearchBox* search = dlg->searchBox(CATEGORIES);
    QCOMPARE(search->objectName(), QString("apps-srch-cntr"));
    QCOMPARE(search->field()->placeholderText(), QString("Search apps"));
    QVERIFY(search->resetButton()->isHidden());

    QTest::keyClicks(search->field(), "ECRE"); // inside the name, other letter case
    QCOMPARE(texts(dlg->appCheckList()), QStringList({"Secret Tool (hidden)"}));
    QVERIFY(!search->resetButton()->isHidden());

    search->field()->clear();
    QTest::keyClicks(search->field(), "a");
    QCOMPARE(texts(dlg->appCheckList()), QStringList({"Calculator", "Mail", "Safari", "Terminal"}));
    QCOMPARE(checked_keys(dlg->appCheckList()), QStringList({MAIL, SAFARI}));

    search->field()->clear();
    QTest::keyClicks(search->field(), "secret");
    QTest::mouseClick(search->resetButton(), Qt::LeftButton);
    QCOMPARE(search->text(), QString());
    QVERIFY(search->resetButton()->isHidden());
    QCOMPARE(texts(dlg->appCheckList()),
             QStringList({"Calculator", "Chess", "Mail", "Safari", "Terminal"}));
    QCOMPARE(checked_keys(dlg->appCheckList()), QStringList({MAIL, SAFARI}));
}

void TestOrganizer::apps_pane_search_keeps_or_drops_current_app() {
    auto dlg = open(APPS, SAFARI);
    SearchBox* search = dlg->searchBox(APPS);
    QCOMPARE(search->objectName(), QString("applist-srch-cntr"));
    QTest::keyClicks(search->field(), "af");
    QCOMPARE(texts(dlg->appList()), QStringList({"Safari"}));
    QCOMPARE(current_key(dlg->appList()), SAFARI);
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({"Internet"}));
    QVERIFY(dlg->pinCheckBox()->isChecked());

    QTest::keyClicks(search->field(), "x"); // "afx": nothing
    QCOMPARE(dlg->appList()->count(), 0);
    QVERIFY(!dlg->appPaneAppKey());
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList());
    QVERIFY(!dlg->pinCheckBox()->isChecked());
    QVERIFY(!dlg->selectButton(APPS)->isEnabled());
    QVERIFY(!dlg->deselectButton(APPS)->isEnabled());

    // A hidden app can be chosen and given a category from the results.
    search->field()->clear();
    QTest::keyClicks(search->field(), "tool");
    dlg->appList()->setCurrentRow(0);
    QCOMPARE(dlg->appPaneAppKey().value_or(QString()), SECRET);
    row_of(dlg->categoryCheckList(), "Work")->setCheckState(Qt::Checked);
    QCOMPARE(members("Work"), QStringList({SECRET}));
    QTest::mouseClick(search->resetButton(), Qt::LeftButton);
    QVERIFY(!row_of(dlg->appList(), SECRET));
    QVERIFY(!dlg->appPaneAppKey());
}

void TestOrganizer::pin_check_box() {
    auto dlg = open(APPS, CHESS);
    QVERIFY(!dlg->pinCheckBox()->isChecked());
    click_box(dlg->pinCheckBox());
    QVERIFY(Programs::is_pinned_app(CHESS));
    QVERIFY(controller_->pinned_dirty);
    click_box(dlg->pinCheckBox());
    QVERIFY(!Programs::is_pinned_app(CHESS));
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_record().pinned_apps, QStringList({SAFARI}));

    // Without a current app the box stays unchecked and nothing is pinned.
    auto none = open(CATEGORIES, "");
    QVERIFY(!none->appPaneAppKey());
    click_box(none->pinCheckBox());
    QVERIFY(!none->pinCheckBox()->isChecked());
    QCOMPARE(Programs::app_record().pinned_apps, QStringList({SAFARI}));
}

void TestOrganizer::escape_clears_search_then_closes() {
    auto dlg = open(CATEGORIES, "Internet");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    SearchBox* search = dlg->searchBox(CATEGORIES);
    search->field()->setFocus();
    QTest::keyClicks(search->field(), "ches");
    QCOMPARE(dlg->appCheckList()->count(), 1);
    QTest::keyClick(search->field(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QCOMPARE(search->text(), QString());
    QCOMPARE(dlg->appCheckList()->count(), 5);
    QTest::keyClick(search->field(), Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QVERIFY(!dlg->isReady());
}

// Each setting reaches the file as it changes: the back end may end with
// the organizer still open (Quit from the menu, the update's hand-off).
void TestOrganizer::settings_reach_the_file_as_they_change() {
    Prefs::Dict stored = PrefsFile::read();
    stored.insert("MaxRecentApps", 7); // not one of the choices
    PrefsFile::write(stored);

    auto dlg = open(SETTINGS, "");
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::pref_changed);
    QCOMPARE(dlg->recentAppsChoice()->currentText(), QString("15"));
    dlg->recentAppsChoice()->setCurrentIndex(dlg->recentAppsChoice()->findText("10"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toString(), QString("MaxRecentApps"));
    QCOMPARE(changes[0][1].toLongLong(), 10);
    QCOMPARE(changes[0][2].toLongLong(), 7);
    QCOMPARE(PrefsFile::read().value("MaxRecentApps").toLongLong(), 10);

    // Meanwhile another writer changes a key the pane does not show: the
    // next setting keeps it.
    PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, 1234.5);
    click_box(dlg->saveLastMenuBox());
    Prefs::Dict now = PrefsFile::read();
    QCOMPARE(Prefs::get(now, Prefs::SAVE_LAST_MENU), false);
    QCOMPARE(now.value("MaxRecentApps").toLongLong(), 10);
    QCOMPARE(Prefs::get(now, Prefs::APP_FOLDER_LAST_MOD_TS), 1234.5);
    QTest::mouseClick(dlg->densityButton(1), Qt::LeftButton);
    QCOMPARE(PrefsFile::read().value("MenuDensity").toLongLong(), 1);

    // Closing writes nothing more; it reloads the catalogue once.
    const QByteArray written = read_file(Paths::prefs_file());
    const int rebuilds = controller_->rebuilds;
    dlg->close();
    QCOMPARE(read_file(Paths::prefs_file()), written);
    QCOMPARE(controller_->rebuilds, rebuilds + 1);

    // Opening and closing without a change writes nothing.
    auto unchanged = open(SETTINGS, "");
    unchanged->close();
    QCOMPARE(read_file(Paths::prefs_file()), written);
}

void TestOrganizer::settings_controls_report_their_preference_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Small") << "Small"
                           << "MenuDensity" << QVariant(qint64(1));
    QTest::newRow("confirm") << "confirm"
                             << "ConfirmDeleteAppCat" << QVariant(false);
    QTest::newRow("one expanded") << "one"
                                  << "OneExpAppCat" << QVariant(true);
    QTest::newRow("remember expanded") << "expanded"
                                       << "SaveExpAppCats" << QVariant(false);
    QTest::newRow("remember menu") << "menu"
                                   << "SaveLastMenu" << QVariant(false);
    QTest::newRow("updates") << "updates"
                             << "CheckForUpdates" << QVariant(false);
}

void TestOrganizer::settings_controls_report_their_preference() {
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    auto dlg = open(SETTINGS, "");
    const QMap<QString, QAbstractButton*> controls = {
        {"Small", dlg->densityButton(1)}, {"confirm", dlg->confirmDeleteBox()},
        {"one", dlg->oneExpandedBox()},   {"expanded", dlg->saveExpandedBox()},
        {"menu", dlg->saveLastMenuBox()}, {"updates", dlg->checkUpdatesBox()}};
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::pref_changed);
    const QVariant old_value = PrefsFile::read().value(key);
    click_box(controls.value(control));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toString(), key);
    QCOMPARE(changes[0][1], value);
    QCOMPARE(changes[0][2], old_value);
    QCOMPARE(dlg->prefs().value(key), value);
    QVERIFY(dlg->prefsChanged());

    // "Confirm delete app categories" counts at once in the same organizer.
    if (key == "ConfirmDeleteAppCat") {
        dlg->setDlgMode(CATEGORIES);
        dlg->selectAppCategory("Work");
        QTest::mouseClick(dlg->removeButton(CATEGORIES), Qt::LeftButton);
        QVERIFY(!dlg->pendingQuestion());
        QVERIFY(!Programs::app_category_exists("Work"));
    }
}

void TestOrganizer::start_at_login_follows_the_launch_agent_file() {
    // Deleted while the back end runs: the pane shows the file and corrects
    // the preference at once.
    QVERIFY(LoginItem::set(true));
    PrefsFile::write_one(Prefs::LAUNCH_STARTUP, true);
    QVERIFY(LoginItem::set(false));
    auto dlg = open(SETTINGS, "");
    QVERIFY(!dlg->startAtLoginBox()->isChecked());
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::LAUNCH_STARTUP), false);
    QVERIFY(!dlg->prefsChanged());

    // Checking writes the file (and the desktop's autostart entry) at once.
    const QString autostart = home_->file(".config/autostart/Ombrix.desktop");
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::pref_changed);
    click_box(dlg->startAtLoginBox());
    QVERIFY(LoginItem::is_on());
    QVERIFY(QFileInfo(autostart).isFile());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][1], QVariant(true));
    click_box(dlg->startAtLoginBox());
    QVERIFY(!LoginItem::is_on());
    QVERIFY(!QFileInfo::exists(autostart));
    dlg->close();
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::LAUNCH_STARTUP), false);
}

// "Clear Recent Apps" acts at once and shows that it did: the button is
// disabled with "Cleared" beside it until apps are launched again.
void TestOrganizer::clear_recent_apps_acts_at_once() {
    auto dlg = open(SETTINGS, "");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QPushButton* clear = dlg->clearRecentButton();
    QVERIFY(clear->isEnabled());
    QVERIFY(!dlg->clearRecentNote()->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(Programs::app_record().recent.isEmpty());
    QVERIFY(controller_->recent_dirty);
    QVERIFY(!dlg->prefsChanged()); // not a setting
    QVERIFY(!clear->isEnabled());
    QVERIFY(dlg->clearRecentNote()->isVisible());
    QCOMPARE(dlg->clearRecentNote()->text(), QString("Cleared"));
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().recent.isEmpty());

    // An app launched from the menu meanwhile: shown when the window comes
    // back to the front, or when the pane is shown again.
    Programs::add_recent_app(MAIL);
    auto other = open(CATEGORIES, "");
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other.get()));
    QVERIFY(!clear->isEnabled());
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QTRY_VERIFY(clear->isEnabled());
    QVERIFY(!dlg->clearRecentNote()->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!clear->isEnabled());
    Programs::add_recent_app(CHESS);
    dlg->setDlgMode(CATEGORIES);
    dlg->setDlgMode(SETTINGS);
    QVERIFY(clear->isEnabled());
    QVERIFY(!dlg->clearRecentNote()->isVisible());
    other.reset();

    // Opened with no recent apps: nothing to clear, nothing cleared.
    Programs::clear_recent_apps();
    auto empty = open(SETTINGS, "");
    QVERIFY(QTest::qWaitForWindowExposed(empty.get()));
    QVERIFY(!empty->clearRecentButton()->isEnabled());
    QVERIFY(!empty->clearRecentNote()->isVisible());

    QTest::mouseClick(dlg->checkForUpdatesButton(), Qt::LeftButton);
    QCOMPARE(controller_->update_checks, QList<QWidget*>({dlg.get()}));
}

void TestOrganizer::style_follows_appearance_version_and_accent() {
    const struct {
        const char* colour;
        const char* suffix;
    } accents[] = {{"#0a60ff", ""},        {"#868686", "-graphite"}, {"#797979", "-graphite"},
                   {"#923796", "-purple"}, {"#F2318D", "-pink"},     {"#d62130", "-red"},
                   {"#fc3846", "-red"},    {"#f26d17", "-orange"},   {"#febc09", "-yellow"},
                   {"#53b036", "-green"},  {"#123456", ""}};
    for (const auto& accent : accents) {
        QCOMPARE(OrganizerStyle::accent_suffix(QColor(accent.colour)),
                 QString::fromLatin1(accent.suffix));
    }

    using OrganizerStyle::style_sheet;
    const QString old_light = style_sheet({false, "15.0", QColor("#53b036")});
    QVERIFY(old_light.contains("background: #F6F6F6"));
    QVERIFY(!old_light.contains("chkbox"));
    const QString tahoe_light = style_sheet({false, "26.0", QColor("#53b036")});
    QVERIFY(!tahoe_light.contains("#F6F6F6"));
    QVERIFY(!tahoe_light.contains("chkbox"));
    const QString light_27 = style_sheet({false, "27.0", QColor("#53b036")});
    QVERIFY(light_27.contains("chkbox/chkbox-green.png"));
    QVERIFY(light_27.contains("chkbox/chkbox-unchk.png"));
    const QString dark_27 = style_sheet({true, "27.1", QColor("#0a60ff")});
    QVERIFY(dark_27.contains("chkbox/chkbox.png"));
    QVERIFY(dark_27.contains("chkbox/chkbox-unchk-dk.png"));
    QVERIFY(dark_27.contains("#0f87ff")); // checked toolbar text in dark
    QVERIFY(QFileInfo::exists(
        QString(light_27).section("url(\"", 1, 1).section("\")", 0, 0))); // the image is built

    // The window takes the appearance when it changes.
    auto dlg = open(CATEGORIES, "");
    QVERIFY(!dlg->styleSheet().contains("#0f87ff"));
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor("#1e1e1e"));
    QApplication::setPalette(dark);
    Visual::detect_ui_theme_change();
    QVERIFY(dlg->styleSheet().contains("#0f87ff"));
    QApplication::setPalette(QPalette());
}

void TestOrganizer::rows_show_icon_files_or_the_default() {
    const QString icons = Paths::menu_icons();
    QDir().mkpath(icons);
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(icons + "/" + SAFARI + ".png"));
    QImage blue(128, 128, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(icons + "/" + SAFARI + "@2x.png"));
    auto dlg = open(APPS, "");
    const auto colour_at = [&](const QString& key, int size) {
        return row_of(dlg->appList(), key)
            ->icon()
            .pixmap(size, size)
            .toImage()
            .pixelColor(size / 2, size / 2);
    };
    QCOMPARE(colour_at(SAFARI, 32), QColor(Qt::red));
    QCOMPARE(colour_at(SAFARI, 128), QColor(Qt::blue)); // the large file for a large icon
    // No icon files: the default picture, not an empty one.
    const QImage fallback = QImage(Programs::get_default_icon_path())
                                .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QVERIFY(!fallback.isNull());
    QCOMPARE(colour_at(MAIL, 32), fallback.pixelColor(16, 16));
}

// What the controller does with the organizer when the front end asks for
// it again while it is open.
void TestOrganizer::controller_reuses_a_visible_organizer() {
    QWidget front;
    DialogHost host(front);
    UserPrefSignals* signals_of = controller_->userPrefSignals();
    host.openOrganizer(controller_.get(), signals_of, 0, "Internet");
    const QPointer<OrganizerDlg> dlg = host.organizer();
    QVERIFY(dlg && dlg->isVisible());
    QVERIFY(host.isOrganizerOpen());
    QCOMPARE(current_key(dlg->categoryList()), QString("Internet"));

    // Pane 1 with an app key: the same window switches and shows the app.
    host.openOrganizer(controller_.get(), signals_of, 1, CHESS);
    QCOMPARE(host.organizer(), dlg.data());
    QCOMPARE(dlg->getDlgMode(), APPS);
    QCOMPARE(dlg->windowTitle(), QString("Organize Apps"));
    QVERIFY(dlg->paneButton(APPS)->isChecked());
    QVERIFY(!dlg->paneButton(CATEGORIES)->isChecked());
    QCOMPARE(current_key(dlg->appList()), CHESS);
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({"Games"}));

    // "Add to New Category..." for another app: that app, a new category
    // holding it, its name open for editing.
    controller_->appcats_dirty = false;
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, MAIL));
    QCOMPARE(host.organizer(), dlg.data());
    QCOMPARE(current_key(dlg->appList()), MAIL);
    QCOMPARE(members("New App Category"), QStringList({MAIL}));
    QCOMPARE(checked_keys(dlg->categoryCheckList()), QStringList({"Internet", "New App Category"}));
    QCOMPARE(edited_text(dlg->categoryCheckList()), QString("New App Category"));
    QVERIFY(controller_->appcats_dirty);
    type_into_editor(dlg->categoryCheckList(), "Mailers");
    QCOMPARE(members("Mailers"), QStringList({MAIL}));
    QCOMPARE(controller_->renamed,
             (QList<std::pair<QString, QString>>{{"New App Category", "Mailers"}}));

    // While a question waits for the user, a request changes nothing in it.
    dlg->setDlgMode(CATEGORIES);
    dlg->selectAppCategory("Work");
    QTest::mouseClick(dlg->removeButton(CATEGORIES), Qt::LeftButton);
    QVERIFY(dlg->isBusy());
    host.openOrganizer(controller_.get(), signals_of, 1, SAFARI);
    QCOMPARE(dlg->getDlgMode(), CATEGORIES);
    QCOMPARE(current_key(dlg->categoryList()), QString("Work"));
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, SAFARI));
    QVERIFY(!Programs::app_category_exists("New App Category"));
    QTest::mouseClick(qobject_cast<ConfirmDelete*>(dlg->pendingQuestion())->keepButton(),
                      Qt::LeftButton);
    QVERIFY(Programs::app_category_exists("Work"));

    // An app the list does not have: no category is made for the app
    // that happens to be current.
    QVERIFY(host.createAppCategoryInOrganizer(controller_.get(), signals_of, "Nope#x"));
    QCOMPARE(current_key(dlg->appList()), MAIL);
    QVERIFY(!Programs::app_category_exists("New App Category"));

    // A pane that does not exist: nothing happens.
    host.openOrganizer(controller_.get(), signals_of, 7, "");
    QCOMPARE(host.organizer(), dlg.data());
    QCOMPARE(dlg->getDlgMode(), APPS);
}

void TestOrganizer::controller_replaces_a_hidden_organizer() {
    QWidget front;
    DialogHost host(front);
    UserPrefSignals* signals_of = controller_->userPrefSignals();
    host.openOrganizer(controller_.get(), signals_of, 0, "");
    const QPointer<OrganizerDlg> first = host.organizer();
    first->close();
    QVERIFY(!host.isOrganizerOpen());
    // Without a visible organizer, the menu's "Add to New Category..." is not its to do.
    QVERIFY(!host.createAppCategoryInOrganizer(controller_.get(), signals_of, MAIL));
    QCOMPARE(Programs::get_app_categories().size(), 3);

    // Changed meanwhile: the next opening reads the catalogue afresh, sorted.
    Programs::create_app_category("Audio");
    Programs::save_app_data();
    host.openOrganizer(controller_.get(), signals_of, 2, "");
    QVERIFY(!first);
    QVERIFY(host.organizer()->isVisible());
    QCOMPARE(host.organizer()->getDlgMode(), SETTINGS);
    QCOMPARE(texts(host.organizer()->categoryList()),
             QStringList({"Audio", "Games", "Internet", "Work"}));
}

QTEST_MAIN(TestOrganizer)
#include "tst_organizer.moc"
