// The organizer's check marks, searches and pins, driven as a user drives
// them: both panes agree on each membership, follow changes made elsewhere,
// and search the catalogue as it is.

#include "OrganizerFixture.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "dialogs/MatchedLetters.h"
#include "dialogs/SearchBox.h"
#include "programs/Icons.h"
#include "service/MenuRequests.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPoint>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

using namespace OrganizerFixture;
using namespace TestSupport;

namespace {

// A list's row as its delegate paints it, on white.
QImage painted_row(const QListWidget& list, int row) {
    QImage image(300, 28, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.widget = &list;
    option.font = list.font();
    option.fontMetrics = QFontMetrics(list.font());
    option.palette = list.palette();
    option.state = QStyle::State_Enabled;
    list.itemDelegate()->paint(&painter, option, list.model()->index(row, 0));
    return image;
}

} // namespace

class TestOrganizerApps : public QObject, public OrganizerTest {
    Q_OBJECT
private slots:
    void init() { setUpCatalogue(); }
    void cleanup() { tearDownCatalogue(); }

    void check_marks_agree_across_panes();
    void follows_changes_made_elsewhere();
    void search_finds_apps_installed_meanwhile();
    void search_finds_hidden_apps_and_reset_drops_them();
    void apps_pane_search_keeps_or_drops_current_app();
    void pin_check_box();
    void escape_clears_search_then_closes();
    void rows_show_icon_files_or_the_default();
};

// A category's check mark on an app, set in either pane, is the catalogue's
// membership and shows in the other pane at once.
void TestOrganizerApps::check_marks_agree_across_panes() {
    auto dlg = open(CATEGORIES, "Games");
    dlg->selectApp(CHESS);
    auto* apps = named<QListWidget>(*dlg, "cat-pane-apps");
    auto* cats = named<QListWidget>(*dlg, "app-pane-appcats");
    auto* select = named<QPushButton>(*dlg, "cat-pane-select");
    auto* deselect = named<QPushButton>(*dlg, "cat-pane-deselect");
    QCOMPARE(checked_keys(cats), QStringList({"Games"}));

    // Unchecking Chess in the categories pane (what a click on its box does).
    apps->setCurrentItem(row_of(apps, CHESS));
    QVERIFY(deselect->isEnabled());
    controller_->appcats_dirty = false;
    row_of(apps, CHESS)->setCheckState(Qt::Unchecked);
    QCOMPARE(members("Games"), QStringList());
    QVERIFY(controller_->appcats_dirty);
    QCOMPARE(checked_keys(cats), QStringList());
    QVERIFY(select->isEnabled());
    QVERIFY(!deselect->isEnabled());

    // "Select" puts it back, in both panes.
    QTest::mouseClick(select, Qt::LeftButton);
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
    auto* app_pane_deselect = named<QPushButton>(*dlg, "app-pane-deselect");
    QVERIFY(app_pane_deselect->isEnabled());
    QTest::mouseClick(app_pane_deselect, Qt::LeftButton);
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
void TestOrganizerApps::follows_changes_made_elsewhere() {
    ChangeFlags flags;
    MenuRequests menu(
        flags, [this] { controller_->rebuildAppMenu(); }, [](const QString&, const QString&) {});
    auto dlg = open(CATEGORIES, "Games");
    dlg->selectApp(CHESS);
    auto* categories = named<QListWidget>(*dlg, "cat-pane-appcats");
    auto* apps = named<QListWidget>(*dlg, "cat-pane-apps");
    auto* select = named<QPushButton>(*dlg, "cat-pane-select");
    auto* deselect = named<QPushButton>(*dlg, "cat-pane-deselect");
    auto* app_list = named<QListWidget>(*dlg, "app-pane-apps");
    auto* app_categories = named<QListWidget>(*dlg, "app-pane-appcats");
    auto* pin = named<QCheckBox>(*dlg, "app-pane-pin");
    apps->setCurrentItem(row_of(apps, CHESS));
    QVERIFY(deselect->isEnabled());

    // The menu takes Chess out of Games: both panes show it, and Select
    // puts it back.
    menu.toggleSetAppCategory(CHESS, "Games");
    QCOMPARE(members("Games"), QStringList());
    QCOMPARE(checked_keys(apps), QStringList());
    QCOMPARE(checked_keys(app_categories), QStringList());
    QVERIFY(select->isEnabled());
    QVERIFY(!deselect->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(members("Games"), QStringList({CHESS}));
    QCOMPARE(checked_keys(app_categories), QStringList({"Games"}));

    // ... puts Mail into Games, and pins Chess.
    menu.toggleSetAppCategory(MAIL, "Games");
    QCOMPARE(checked_keys(apps), QStringList({CHESS, MAIL}));
    QVERIFY(!pin->isChecked());
    menu.togglePinApp(CHESS);
    QVERIFY(pin->isChecked());

    // A category made elsewhere joins both lists at its place; the current
    // rows stay.
    Programs::create_app_category("Audio");
    Programs::save_app_data();
    controller_->rebuildAppMenu();
    const QStringList with_audio = {"Audio", "Games", "Internet", "Work"};
    QCOMPARE(texts(categories), with_audio);
    QCOMPARE(texts(app_categories), with_audio);
    QCOMPARE(current_key(categories), QString("Games"));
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
    QCOMPARE(texts(app_list), listed);
    QCOMPARE(checked_keys(apps), QStringList({MAIL}));
    QVERIFY(!dlg->appPaneAppKey());
    QCOMPARE(checked_keys(app_categories), QStringList());
    QVERIFY(!pin->isChecked());

    // Its own changes are not taken for another's: a rename keeps its
    // editor's result and is reported once.
    dlg->selectAppCategory("Audio");
    QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-rename-cat"), Qt::LeftButton);
    type_into_editor(categories, "Music");
    QTRY_COMPARE(texts(categories), QStringList({"Games", "Internet", "Music", "Work"}));
    QCOMPARE(controller_->renamed, (QList<std::pair<QString, QString>>{{"Audio", "Music"}}));
}

// A search typed before an app was installed finds it afterwards, and the
// lists show it without a new key.
void TestOrganizerApps::search_finds_apps_installed_meanwhile() {
    auto dlg = open(APPS, "");
    auto* search = named<SearchBox>(*dlg, "applist-srch-cntr");
    auto* app_list = named<QListWidget>(*dlg, "app-pane-apps");
    auto* app_check_list = named<QListWidget>(*dlg, "cat-pane-apps");
    QTest::keyClicks(search->field(), "tlas");
    QCOMPARE(app_list->count(), 0);
    QTest::keyClicks(named<SearchBox>(*dlg, "apps-srch-cntr")->field(), "atl");
    QCOMPARE(app_check_list->count(), 0);
    // Said where the apps would be, in both lists.
    const auto says_none = [](QListWidget* list) {
        const auto* note = list->viewport()->findChild<QLabel*>("organizer-no-match");
        return note && !note->isHidden() && note->text() == QString("No apps match");
    };
    QVERIFY(says_none(app_list));
    QVERIFY(says_none(app_check_list));

    Programs::app_data().appinfo.insert_or_assign("Atlas#com.example.atlas",
                                                  entry("Atlas#com.example.atlas", "Atlas"));
    Programs::save_app_data();
    controller_->rebuildAppMenu();
    QCOMPARE(texts(app_list), QStringList({"Atlas"}));
    QCOMPARE(texts(app_check_list), QStringList({"Atlas"}));
    QVERIFY(!says_none(app_list));
    QVERIFY(!says_none(app_check_list));
    // The letters each search found are painted bold, by each list's own
    // delegate: "tlas" inside the name, "atl" its start.
    const std::pair<QListWidget*, QPoint> found[] = {{app_list, QPoint(1, 4)},
                                                     {app_check_list, QPoint(0, 3)}};
    for (const auto& [list, letters] : found) {
        QListWidgetItem* row = list->item(0);
        QCOMPARE(row->data(MatchedLetters::ROLE).toList(), QVariantList({letters}));
        const QImage bold = painted_row(*list, 0);
        row->setData(MatchedLetters::ROLE, QVariant());
        const QImage plain = painted_row(*list, 0);
        QVERIFY(plain != QImage(plain.size(), plain.format())); // text was painted
        QVERIFY(bold != plain);
        row->setData(MatchedLetters::ROLE, QVariantList({letters}));
    }
    search->field()->clear();
    QTest::keyClicks(search->field(), "atla");
    QCOMPARE(texts(app_list), QStringList({"Atlas"}));
}

void TestOrganizerApps::search_finds_hidden_apps_and_reset_drops_them() {
    auto dlg = open(CATEGORIES, "Internet");
    auto* search = named<QWidget>(*dlg, "categories-pane")->findChild<SearchBox*>();
    QVERIFY(search);
    auto* apps = named<QListWidget>(*dlg, "cat-pane-apps");
    QCOMPARE(search->objectName(), QString("apps-srch-cntr"));
    QCOMPARE(search->field()->placeholderText(), QString("Search apps"));
    QVERIFY(search->resetButton()->isHidden());

    QTest::keyClicks(search->field(), "ECRE"); // inside the name, other letter case
    QCOMPARE(texts(apps), QStringList({"Secret Tool (hidden)"}));
    QVERIFY(!search->resetButton()->isHidden());

    search->field()->clear();
    QTest::keyClicks(search->field(), "a");
    QCOMPARE(texts(apps), QStringList({"Calculator", "Mail", "Safari", "Terminal"}));
    QCOMPARE(checked_keys(apps), QStringList({MAIL, SAFARI}));

    search->field()->clear();
    QTest::keyClicks(search->field(), "secret");
    QTest::mouseClick(search->resetButton(), Qt::LeftButton);
    QCOMPARE(search->text(), QString());
    QVERIFY(search->resetButton()->isHidden());
    QCOMPARE(texts(apps), QStringList({"Calculator", "Chess", "Mail", "Safari", "Terminal"}));
    QCOMPARE(checked_keys(apps), QStringList({MAIL, SAFARI}));
}

void TestOrganizerApps::apps_pane_search_keeps_or_drops_current_app() {
    auto dlg = open(APPS, SAFARI);
    auto* search = named<QWidget>(*dlg, "apps-pane")->findChild<SearchBox*>();
    QVERIFY(search);
    auto* apps = named<QListWidget>(*dlg, "app-pane-apps");
    auto* categories = named<QListWidget>(*dlg, "app-pane-appcats");
    auto* pin = named<QCheckBox>(*dlg, "app-pane-pin");
    QCOMPARE(search->objectName(), QString("applist-srch-cntr"));
    QTest::keyClicks(search->field(), "af");
    QCOMPARE(texts(apps), QStringList({"Safari"}));
    QCOMPARE(current_key(apps), SAFARI);
    QCOMPARE(checked_keys(categories), QStringList({"Internet"}));
    QVERIFY(pin->isChecked());

    QTest::keyClicks(search->field(), "x"); // "afx": nothing
    QCOMPARE(apps->count(), 0);
    QVERIFY(!dlg->appPaneAppKey());
    QCOMPARE(checked_keys(categories), QStringList());
    QVERIFY(!pin->isChecked());
    QVERIFY(!named<QPushButton>(*dlg, "app-pane-select")->isEnabled());
    QVERIFY(!named<QPushButton>(*dlg, "app-pane-deselect")->isEnabled());

    // A hidden app can be chosen and given a category from the results.
    search->field()->clear();
    QTest::keyClicks(search->field(), "tool");
    apps->setCurrentRow(0);
    QCOMPARE(dlg->appPaneAppKey().value_or(QString()), SECRET);
    row_of(categories, "Work")->setCheckState(Qt::Checked);
    QCOMPARE(members("Work"), QStringList({SECRET}));
    QTest::mouseClick(search->resetButton(), Qt::LeftButton);
    QVERIFY(!row_of(apps, SECRET));
    QVERIFY(!dlg->appPaneAppKey());
}

void TestOrganizerApps::pin_check_box() {
    auto dlg = open(APPS, CHESS);
    auto* pin = named<QCheckBox>(*dlg, "app-pane-pin");
    QVERIFY(!pin->isChecked());
    click_box(pin);
    QVERIFY(Programs::is_pinned_app(CHESS));
    QVERIFY(controller_->pinned_dirty);
    click_box(pin);
    QVERIFY(!Programs::is_pinned_app(CHESS));
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::app_record().pinned_apps, QStringList({SAFARI}));

    // Without a current app the box stays unchecked and nothing is pinned.
    auto none = open(CATEGORIES, "");
    QVERIFY(!none->appPaneAppKey());
    auto* unusable = named<QCheckBox>(*none, "app-pane-pin");
    click_box(unusable);
    QVERIFY(!unusable->isChecked());
    QCOMPARE(Programs::app_record().pinned_apps, QStringList({SAFARI}));
}

void TestOrganizerApps::escape_clears_search_then_closes() {
    auto dlg = open(CATEGORIES, "Internet");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    auto* search = named<SearchBox>(*dlg, "apps-srch-cntr");
    auto* apps = named<QListWidget>(*dlg, "cat-pane-apps");
    search->field()->setFocus();
    QTest::keyClicks(search->field(), "ches");
    QCOMPARE(apps->count(), 1);
    QTest::keyClick(search->field(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QCOMPARE(search->text(), QString());
    QCOMPARE(apps->count(), 5);
    QTest::keyClick(search->field(), Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QVERIFY(!dlg->isReady());
}

void TestOrganizerApps::rows_show_icon_files_or_the_default() {
    const QString icons = Paths::menu_icons();
    QDir().mkpath(icons);
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(icons + "/" + SAFARI + ".png"));
    QImage blue(128, 128, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(icons + "/" + SAFARI + "@2x.png"));
    auto dlg = open(APPS, "");
    auto* apps = named<QListWidget>(*dlg, "app-pane-apps");
    const auto colour_at = [&](const QString& key, int size) {
        return row_of(apps, key)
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

QTEST_MAIN(TestOrganizerApps)
#include "tst_organizer_apps.moc"
