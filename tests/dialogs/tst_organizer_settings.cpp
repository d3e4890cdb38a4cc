// The organizer's settings pane and its look: each control writes its
// preference as it changes and reports it, the launch agent follows "Start
// at login", the two actions act at once, and the style sheet follows the
// appearance, the system version and the accent colour.

#include "OrganizerFixture.h"
#include "core/Application.h"
#include "core/LoginItem.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/OrganizerSettingsPane.h"
#include "dialogs/OrganizerStyle.h"
#include "dialogs/UserPrefSignals.h"
#include "dialogs/Visual.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace OrganizerFixture;
using namespace TestSupport;

class TestOrganizerSettings : public QObject, public OrganizerTest {
    Q_OBJECT
private slots:
    void init() { setUpCatalogue(); }
    void cleanup() { tearDownCatalogue(); }

    void settings_reach_the_file_as_they_change();
    void settings_controls_report_their_preference_data();
    void settings_controls_report_their_preference();
    void start_at_login_follows_the_launch_agent_file();
    void global_shortcut_is_one_combination_data();
    void global_shortcut_is_one_combination();
    void global_shortcut_can_be_none();
    void clear_recent_apps_acts_at_once();
    void style_follows_appearance_version_and_accent();
};

// The shortcut field takes one combination, as the user presses it, and
// stores it in portable form; one that would take a plain key from every
// other program is refused, and the stored one stays.
void TestOrganizerSettings::global_shortcut_is_one_combination_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Ctrl+Alt+F9") << int(Qt::Key_F9) << int(Qt::ControlModifier | Qt::AltModifier)
                                 << "Ctrl+Alt+F9";
    QTest::newRow("Meta+Space") << int(Qt::Key_Space) << int(Qt::MetaModifier) << "Meta+Space";
    QTest::newRow("a function key alone") << int(Qt::Key_F5) << int(Qt::NoModifier) << "F5";
    QTest::newRow("Shift+A refused")
        << int(Qt::Key_A) << int(Qt::ShiftModifier) << "Ctrl+Alt+Space";
    QTest::newRow("a letter alone refused")
        << int(Qt::Key_Q) << int(Qt::NoModifier) << "Ctrl+Alt+Space";
}

void TestOrganizerSettings::global_shortcut_is_one_combination() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, stored);
    auto dlg = open(SETTINGS, "");
    auto* field = named<QKeySequenceEdit>(*dlg, "settings-global-shortcut");
    QCOMPARE(field->keySequence().toString(QKeySequence::PortableText), QString("Ctrl+Alt+Space"));
    auto* note = named<QLabel>(*dlg, "settings-shortcut-note");
    QCOMPARE(note->text(), QString("Opens the menu from any app."));
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::prefChanged);

    field->setFocus();
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Taken from the event loop, once the edit has recorded it.
    QTRY_COMPARE(field->keySequence().toString(QKeySequence::PortableText), stored);
    QTRY_COMPARE(Prefs::get(PrefsFile::read(), Prefs::GLOBAL_SHORTCUT), stored);
    QVERIFY(!field->hasFocus()); // a second key starts anew, not a sequence of two
    const bool refused = stored == "Ctrl+Alt+Space";
    QCOMPARE(changes.size(), refused ? 0 : 1);
    QCOMPARE(note->text(), refused ? QString("Combine the key with Ctrl, Alt or Meta.")
                                   : QString("Opens the menu from any app."));
    if (!refused) {
        QCOMPARE(changes[0][0].toString(), QString("GlobalShortcut"));
        QCOMPARE(changes[0][1].toString(), stored);
        QCOMPARE(changes[0][2].toString(), QString("Ctrl+Alt+Space"));
    }
}

// "None" stores the empty text, and the field says so when the pane opens again.
void TestOrganizerSettings::global_shortcut_can_be_none() {
    auto dlg = open(SETTINGS, "");
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::prefChanged);
    QTest::mouseClick(named<QPushButton>(*dlg, "settings-no-shortcut"), Qt::LeftButton);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][1].toString(), QString());
    const Prefs::Dict stored = PrefsFile::read();
    QVERIFY(stored.contains("GlobalShortcut"));
    QCOMPARE(Prefs::get(stored, Prefs::GLOBAL_SHORTCUT), QString());
    dlg->close();

    auto again = open(SETTINGS, "");
    auto* field = named<QKeySequenceEdit>(*again, "settings-global-shortcut");
    QVERIFY(field->keySequence().isEmpty());
    auto* text = field->findChild<QLineEdit*>();
    QVERIFY(text);
    QCOMPARE(text->placeholderText(), QString("None"));
}

// Each setting reaches the file as it changes: the back end may end with
// the organizer still open (Quit from the menu, the update's hand-off).
void TestOrganizerSettings::settings_reach_the_file_as_they_change() {
    Prefs::Dict stored = PrefsFile::read();
    stored.insert("MaxRecentApps", 7); // not one of the choices
    PrefsFile::write(stored);

    auto dlg = open(SETTINGS, "");
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::prefChanged);
    auto* recent = named<QComboBox>(*dlg, "settings-recent-apps");
    QCOMPARE(recent->currentText(), QString("15"));
    recent->setCurrentIndex(recent->findText("10"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toString(), QString("MaxRecentApps"));
    QCOMPARE(changes[0][1].toLongLong(), 10);
    QCOMPARE(changes[0][2].toLongLong(), 7);
    QCOMPARE(PrefsFile::read().value("MaxRecentApps").toLongLong(), 10);

    // Meanwhile another writer changes a key the pane does not show: the
    // next setting keeps it.
    PrefsFile::write_one(Prefs::APP_FOLDER_LAST_MOD_TS, 1234.5);
    click_box(named<QCheckBox>(*dlg, "settings-save-last-menu"));
    Prefs::Dict now = PrefsFile::read();
    QCOMPARE(Prefs::get(now, Prefs::SAVE_LAST_MENU), false);
    QCOMPARE(now.value("MaxRecentApps").toLongLong(), 10);
    QCOMPARE(Prefs::get(now, Prefs::APP_FOLDER_LAST_MOD_TS), 1234.5);
    QTest::mouseClick(named<QRadioButton>(*dlg, "settings-small-icons"), Qt::LeftButton);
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

void TestOrganizerSettings::settings_controls_report_their_preference_data() {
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

void TestOrganizerSettings::settings_controls_report_their_preference() {
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    auto dlg = open(SETTINGS, "");
    const QMap<QString, QString> controls = {
        {"Small", "settings-small-icons"},   {"confirm", "settings-confirm-delete"},
        {"one", "settings-one-expanded"},    {"expanded", "settings-save-expanded"},
        {"menu", "settings-save-last-menu"}, {"updates", "settings-check-updates"}};
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::prefChanged);
    const QVariant old_value = PrefsFile::read().value(key);
    click_box(named<QAbstractButton>(*dlg, controls.value(control)));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toString(), key);
    QCOMPARE(changes[0][1], value);
    QCOMPARE(changes[0][2], old_value);
    auto* pane = named<OrganizerSettingsPane>(*dlg, "settings-pane");
    QCOMPARE(pane->prefs().value(key), value);
    QVERIFY(pane->prefsChanged());

    // "Confirm delete app categories" counts at once in the same organizer.
    if (key == "ConfirmDeleteAppCat") {
        dlg->setDlgMode(CATEGORIES);
        dlg->selectAppCategory("Work");
        QTest::mouseClick(named<QToolButton>(*dlg, "cat-pane-remove-cat"), Qt::LeftButton);
        QVERIFY(!waiting_question(*dlg));
        QVERIFY(!Programs::app_category_exists("Work"));
    }
}

void TestOrganizerSettings::start_at_login_follows_the_launch_agent_file() {
    // Deleted while the back end runs: the pane shows the file and corrects
    // the preference at once.
    QVERIFY(LoginItem::set(true));
    PrefsFile::write_one(Prefs::LAUNCH_STARTUP, true);
    QVERIFY(LoginItem::set(false));
    auto dlg = open(SETTINGS, "");
    auto* start_at_login = named<QCheckBox>(*dlg, "settings-start-at-login");
    QVERIFY(!start_at_login->isChecked());
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::LAUNCH_STARTUP), false);
    QVERIFY(!named<OrganizerSettingsPane>(*dlg, "settings-pane")->prefsChanged());

    // Checking writes the file (and the desktop's autostart entry) at once.
    const QString autostart = home_->file(".config/autostart/Ombrix.desktop");
    QSignalSpy changes(controller_->userPrefSignals(), &UserPrefSignals::prefChanged);
    click_box(start_at_login);
    QVERIFY(LoginItem::is_on());
    QVERIFY(QFileInfo(autostart).isFile());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][1], QVariant(true));
    click_box(start_at_login);
    QVERIFY(!LoginItem::is_on());
    QVERIFY(!QFileInfo::exists(autostart));
    dlg->close();
    QCOMPARE(Prefs::get(PrefsFile::read(), Prefs::LAUNCH_STARTUP), false);
}

// "Clear Recent Apps" acts at once and shows that it did: the button is
// disabled with "Cleared" beside it until apps are launched again.
void TestOrganizerSettings::clear_recent_apps_acts_at_once() {
    auto dlg = open(SETTINGS, "");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    auto* clear = named<QPushButton>(*dlg, "settings-clear-recent");
    auto* note = named<QLabel>(*dlg, "clear-recent-note");
    QVERIFY(clear->isEnabled());
    QVERIFY(!note->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(Programs::app_record().recent.isEmpty());
    QVERIFY(controller_->recent_dirty);
    QVERIFY(!named<OrganizerSettingsPane>(*dlg, "settings-pane")->prefsChanged()); // not a setting
    QVERIFY(!clear->isEnabled());
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QString("Cleared"));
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
    QVERIFY(!note->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!clear->isEnabled());
    Programs::add_recent_app(CHESS);
    dlg->setDlgMode(CATEGORIES);
    dlg->setDlgMode(SETTINGS);
    QVERIFY(clear->isEnabled());
    QVERIFY(!note->isVisible());
    other.reset();

    // Opened with no recent apps: nothing to clear, nothing cleared.
    Programs::clear_recent_apps();
    auto empty = open(SETTINGS, "");
    QVERIFY(QTest::qWaitForWindowExposed(empty.get()));
    QVERIFY(!named<QPushButton>(*empty, "settings-clear-recent")->isEnabled());
    QVERIFY(!named<QLabel>(*empty, "clear-recent-note")->isVisible());

    QTest::mouseClick(named<QPushButton>(*dlg, "settings-check-now"), Qt::LeftButton);
    QCOMPARE(controller_->update_checks, QList<QWidget*>({dlg.get()}));
}

void TestOrganizerSettings::style_follows_appearance_version_and_accent() {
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

QTEST_MAIN(TestOrganizerSettings)
#include "tst_organizer_settings.moc"
