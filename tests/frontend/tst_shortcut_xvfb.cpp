// The global shortcut of the real front end on an X server with a window
// manager (openbox): the keys pressed through the X server (xdotool) open
// and close the menu whatever window has the keyboard, a combination another
// client holds is told to the user, and a changed preference is grabbed
// anew. Who holds a combination is asked of the X server itself: this test
// tries to grab it on the root window, which fails while another client
// (Ombrix) holds it.

#include "FrontEndProcess.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "plist/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace RealInput;
using namespace TestSupport;

namespace {

class FrontEnd : public FrontEndProcess {
public:
    explicit FrontEnd(const TestMachine& machine)
        : FrontEndProcess(OMBRIX_FRONTEND, {}, machine.port(), on_this_display(machine)) {}

private:
    static QProcessEnvironment on_this_display(const TestMachine& machine) {
        QProcessEnvironment env = machine.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }
};

const QString ICON = QStringLiteral("Ombrix menu bar");
const QString MENU = QStringLiteral("Ombrix");
const QString NOTE = QStringLiteral("Shortcut Not Available");

bool shown(const QString& title) {
    return !visible_windows(title).isEmpty();
}

// A combination as the X server has it: one keysym and its modifiers.
struct Combination {
    xcb_keysym_t keysym;
    uint16_t modifiers;
};
const Combination CTRL_ALT_SPACE{0x0020, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1};
const Combination CTRL_SHIFT_F9{0xffc6, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT};

// This test's own client of the X server, apart from Qt's, so that its grabs
// are its own.
class XClient {
public:
    XClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~XClient() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // Grabs the combination (with the extra modifiers of a lock key); false
    // when another client holds it.
    bool grab(const Combination& combination, uint16_t locks = 0) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection_, 1, root_, combination.modifiers | locks, keycode(combination.keysym),
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrab(const Combination& combination, uint16_t locks = 0) {
        xcb_ungrab_key(connection_, keycode(combination.keysym), root_,
                       combination.modifiers | locks);
        xcb_flush(connection_);
    }
    // Whether another client holds the combination now; the test's own try
    // is undone at once.
    bool heldElsewhere(const Combination& combination) {
        if (!grab(combination)) {
            return true;
        }
        ungrab(combination);
        return false;
    }

    // Moves the key of the keysym to a keycode that had none, as a switch of
    // the keyboard layout moves keys; false when the map has no free keycode.
    bool moveKey(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!map) {
            return false;
        }
        const int per = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        int from = -1;
        int to = -1;
        for (int i = 0; i < count; ++i) {
            bool empty = true;
            for (int j = 0; j < per; ++j) {
                empty = empty && syms[i * per + j] == 0;
                if (from < 0 && syms[i * per + j] == keysym) {
                    from = i;
                }
            }
            if (empty) {
                to = i;
            }
        }
        if (from >= 0 && to >= 0) {
            saved_ = QList<xcb_keysym_t>(syms + from * per, syms + (from + 1) * per);
            saved_from_ = static_cast<xcb_keycode_t>(first + from);
            saved_to_ = static_cast<xcb_keycode_t>(first + to);
            saved_per_ = static_cast<uint8_t>(per);
            setRow(saved_to_, saved_);
            setRow(saved_from_, QList<xcb_keysym_t>(per, 0));
        }
        std::free(map);
        return from >= 0 && to >= 0;
    }
    // Puts the moved key back.
    void restoreKey() {
        if (saved_.isEmpty()) {
            return;
        }
        setRow(saved_from_, saved_);
        setRow(saved_to_, QList<xcb_keysym_t>(saved_per_, 0));
        saved_.clear();
    }

private:
    void setRow(xcb_keycode_t code, const QList<xcb_keysym_t>& row) {
        xcb_change_keyboard_mapping(connection_, 1, code, static_cast<uint8_t>(row.size()),
                                    row.constData());
        sync();
        // The cache of the map is stale now.
        xcb_key_symbols_free(symbols_);
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    // Waits until the server has done what was sent (a round trip).
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    QList<xcb_keysym_t> saved_;
    xcb_keycode_t saved_from_ = 0;
    xcb_keycode_t saved_to_ = 0;
    uint8_t saved_per_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

// A lock key (Caps Lock, Num Lock) switched on for the scope, and off again
// however the scope ends: the next case starts with the locks off.
class LockOn {
public:
    explicit LockOn(const QString& name) : name_(name) {
        if (!name_.isEmpty()) {
            key(name_);
        }
    }
    ~LockOn() {
        if (!name_.isEmpty()) {
            key(name_);
        }
    }
    LockOn(const LockOn&) = delete;
    LockOn& operator=(const LockOn&) = delete;

private:
    QString name_;
};

// Writes the preferences file whole, as the back end does (the back end
// reads it again when it changed).
void store_shortcut(const TestMachine& machine, const QVariant& shortcut) {
    QVariantMap prefs = machine.prefs();
    prefs.insert("GlobalShortcut", shortcut);
    QSaveFile file(machine.prefsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::to_xml(prefs));
    QVERIFY(file.commit());
}

} // namespace

class TestShortcutXvfb : public QObject {
    Q_OBJECT
private:
    RealInput::WindowManager wm_;
    std::unique_ptr<XClient> x_;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shortcut_opens_and_closes_the_menu_data();
    void shortcut_opens_and_closes_the_menu();
    void shortcut_held_by_another_client_is_told();
    void shortcut_follows_a_changed_keyboard_map();
    void changed_setting_is_grabbed_anew_data();
    void changed_setting_is_grabbed_anew();
};

void TestShortcutXvfb::initTestCase() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    if (RealInput::WindowManager::program().isEmpty()) {
        QSKIP("openbox is missing (scripts/deps installs it)");
    }
    QVERIFY(wm_.start());
    x_ = std::make_unique<XClient>();
}

void TestShortcutXvfb::cleanupTestCase() {
    x_.reset();
    wm_.stop();
}

// The combination of the preferences (the delivered one when the file has
// none) opens the menu and closes it again, with the lock keys on or off:
// the server matches a grab's modifiers exactly, lock keys included.
void TestShortcutXvfb::shortcut_opens_and_closes_the_menu_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: no GlobalShortcut in the file
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("lock");
    QTest::newRow("delivered Ctrl+Alt+Space") << QVariant() << "ctrl+alt+space" << QString();
    QTest::newRow("Caps Lock on") << QVariant() << "ctrl+alt+space"
                                  << "Caps_Lock";
    QTest::newRow("stored Ctrl+Shift+F9, Num Lock on")
        << QVariant("Ctrl+Shift+F9") << "ctrl+shift+F9"
        << "Num_Lock";
}

void TestShortcutXvfb::shortcut_opens_and_closes_the_menu() {
    QFETCH(QVariant, stored);
    QFETCH(QString, keys);
    QFETCH(QString, lock);
    TestMachine machine;
    if (stored.isValid()) {
        machine.seedPrefs({{"GlobalShortcut", stored}});
    }
    const Combination combination = stored.isValid() ? CTRL_SHIFT_F9 : CTRL_ALT_SPACE;
    QVERIFY(!x_->heldElsewhere(combination));
    FrontEnd front(machine);
    QTRY_VERIFY_WITH_TIMEOUT(shown(ICON), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(x_->heldElsewhere(combination), 30000);
    const LockOn locked(lock);

    // The keyboard is with another program's window (this test's): the
    // key reaches Ombrix all the same.
    QLineEdit other;
    other.setWindowTitle("Another program");
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    xdotool({"windowfocus", "--sync", QString::number(other.winId())});
    QTRY_VERIFY(other.hasFocus());
    key(keys);
    QTRY_VERIFY_WITH_TIMEOUT(shown(MENU), 10000);
    // Pressed again while the menu holds the keyboard: it closes.
    key(keys);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU), 10000);
    key(keys);
    QTRY_VERIFY_WITH_TIMEOUT(shown(MENU), 10000);
    key("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU), 10000);
    QVERIFY(!shown(NOTE));
}

// A combination another client grabbed first is told: the note says so,
// and no half of the grab is kept (with a lock key on, it would work and
// without it not).
void TestShortcutXvfb::shortcut_held_by_another_client_is_told() {
    TestMachine machine;
    QVERIFY(x_->grab(CTRL_ALT_SPACE));
    FrontEnd front(machine);
    QTRY_VERIFY_WITH_TIMEOUT(shown(ICON), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(shown(NOTE), 30000);
    QTest::qWait(300); // painted, for a look at the picture
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() +
                                                         "/ombrix-shortcut-taken.png");
    QVERIFY(x_->grab(CTRL_ALT_SPACE, XCB_MOD_MASK_LOCK));
    x_->ungrab(CTRL_ALT_SPACE, XCB_MOD_MASK_LOCK);
    x_->ungrab(CTRL_ALT_SPACE);
    QVERIFY2(front.output().contains("Ctrl+Alt+Space is used by another program"),
             front.output().constData());
    QCOMPARE(front.process.state(), QProcess::Running);
}

// A switch of the keyboard layout can move the key to another keycode:
// the grab moves with it.
void TestShortcutXvfb::shortcut_follows_a_changed_keyboard_map() {
    TestMachine machine;
    FrontEnd front(machine);
    QTRY_VERIFY_WITH_TIMEOUT(shown(ICON), 30000);
    // Grabbed once the back end has told the preferences: slow under the
    // sanitizers.
    QTRY_VERIFY_WITH_TIMEOUT(x_->heldElsewhere(CTRL_ALT_SPACE), 30000);
    const xcb_keycode_t before = x_->keycode(CTRL_ALT_SPACE.keysym);
    QVERIFY(x_->moveKey(CTRL_ALT_SPACE.keysym));
    const auto restore = qScopeGuard([this] { x_->restoreKey(); });
    QVERIFY(x_->keycode(CTRL_ALT_SPACE.keysym) != before);
    QTRY_VERIFY_WITH_TIMEOUT(x_->heldElsewhere(CTRL_ALT_SPACE), 10000);
    key("ctrl+alt+space");
    QTRY_VERIFY_WITH_TIMEOUT(shown(MENU), 10000);
    key("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU), 10000);
}

// The setting changed while the organizer is open (as its settings pane
// writes it) is grabbed within a moment, and the one before is let go:
// another combination, or none.
void TestShortcutXvfb::changed_setting_is_grabbed_anew_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("another combination") << "Ctrl+Shift+F9";
    QTest::newRow("none") << "";
}

void TestShortcutXvfb::changed_setting_is_grabbed_anew() {
    QFETCH(QString, stored);
    TestMachine machine;
    FrontEnd front(machine);
    QTRY_VERIFY_WITH_TIMEOUT(shown(ICON), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(x_->heldElsewhere(CTRL_ALT_SPACE), 30000);
    key("ctrl+alt+space");
    QTRY_VERIFY_WITH_TIMEOUT(shown(MENU), 10000);
    key("ctrl+comma");
    QTRY_VERIFY_WITH_TIMEOUT(shown("Settings"), 10000);

    store_shortcut(machine, stored);
    QTRY_VERIFY_WITH_TIMEOUT(!x_->heldElsewhere(CTRL_ALT_SPACE), 10000);
    if (stored.isEmpty()) {
        QVERIFY(!x_->heldElsewhere(CTRL_SHIFT_F9)); // nor took another
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(x_->heldElsewhere(CTRL_SHIFT_F9), 10000);
        key("ctrl+shift+F9");
        QTRY_VERIFY_WITH_TIMEOUT(shown(MENU), 10000);
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU), 10000);
    }
    QVERIFY2(!shown(NOTE), front.output().constData());
}

QTEST_MAIN(TestShortcutXvfb)
#include "tst_shortcut_xvfb.moc"
