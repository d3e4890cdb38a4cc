// The real front end on an X server with a window manager (openbox), as on a
// desktop: where the menu and the notes open, and what a second start does.
// Everything is driven and read through the X server (xdotool).

#include "FrontEndProcess.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "app/Supervision.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace RealInput;
using namespace TestSupport;

namespace {

// A front end started as a user starts it, on this display.
class FrontEnd : public FrontEndProcess {
public:
    FrontEnd(const TestMachine& machine, const QStringList& args = {})
        : FrontEndProcess(OMBRIX_FRONTEND, args, machine.port(), on_this_display(machine)) {}

private:
    static QProcessEnvironment on_this_display(const TestMachine& machine) {
        QProcessEnvironment env = machine.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }
};

// The icon window that stands in for the menu bar, and the menu window.
const QString ICON = QStringLiteral("Ombrix menu bar");
const QString MENU = QStringLiteral("Ombrix");

QString shown(const QString& title) {
    const QStringList found = visible_windows(title);
    return found.size() == 1 ? found.first() : QString();
}

QString describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestFrontendDesktop : public QObject {
    Q_OBJECT
private:
    RealInput::WindowManager wm_;
    QRect screen_;
    TestMachine machine_;
    std::unique_ptr<FrontEnd> running_;

    void save_screen(const QString& name) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::tempPath() + "/" + name);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void menu_opens_under_its_icon();
    void note_shows_under_its_icon();
    void second_start_opens_the_running_menu_data();
    void second_start_opens_the_running_menu();
    void typed_letters_launch_the_app_meant_data();
    void typed_letters_launch_the_app_meant();
};

void TestFrontendDesktop::initTestCase() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    if (RealInput::WindowManager::program().isEmpty()) {
        QSKIP("openbox is missing (scripts/deps installs it)");
    }
    QVERIFY(wm_.start());
    screen_ = QGuiApplication::primaryScreen()->geometry();
}

void TestFrontendDesktop::cleanupTestCase() {
    running_.reset();
    wm_.stop();
}

// Start after start, the menu opens under the icon, wherever the window
// manager put the icon window, and the icon is where it is meant to be: at
// the top-right of the screen.
void TestFrontendDesktop::menu_opens_under_its_icon() {
    for (int start = 1; start <= 6; ++start) {
        FrontEnd front(machine_);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(ICON).isEmpty(), 30000);
        const QRect icon = window_geometry(shown(ICON));
        QVERIFY(screen_.contains(icon));
        QVERIFY2(icon.right() > screen_.right() - 80 && icon.top() < screen_.top() + 40,
                 qPrintable(describe(icon)));

        click_at(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU).isEmpty(), 10000);
        const QRect menu = window_geometry(shown(MENU));
        const QString where = QString("start %1: icon at %2, menu at %3")
                                  .arg(start)
                                  .arg(describe(icon), describe(menu));
        QVERIFY2(screen_.contains(menu), qPrintable(where));
        QVERIFY2(menu.top() >= icon.bottom() && menu.top() <= icon.bottom() + 12,
                 qPrintable(where));
        QVERIFY2(menu.left() <= icon.center().x() && icon.center().x() <= menu.right(),
                 qPrintable(where));
        if (start == 1) {
            QTest::qWait(300); // painted
            save_screen("ombrix-openbox-menu.png");
        }

        // Quit from the menu: both programs end, and the next start is a new one.
        key("ctrl+q");
        QVERIFY(front.process.waitForFinished(10000));
        QCOMPARE(front.process.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(listener_pid(machine_.port()) < 0, 10000);
    }
}

// The note that the back end was started again shows under the icon, on
// the screen.
void TestFrontendDesktop::note_shows_under_its_icon() {
    FrontEnd front(machine_);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(ICON).isEmpty(), 30000);
    const QRect icon = window_geometry(shown(ICON));
    qint64 backend = -1;
    QTRY_VERIFY_WITH_TIMEOUT((backend = listener_pid(machine_.port())) > 0, 30000);
    ::kill(static_cast<pid_t>(backend), SIGKILL);

    QTRY_VERIFY_WITH_TIMEOUT(!shown("Ombrix Restarted").isEmpty(), 30000);
    const QRect note = window_geometry(shown("Ombrix Restarted"));
    const QString where = QString("icon at %1, note at %2").arg(describe(icon), describe(note));
    QVERIFY2(screen_.contains(note), qPrintable(where));
    QVERIFY2(note.top() >= icon.bottom() && note.top() <= icon.bottom() + 20, qPrintable(where));
    QVERIFY2(std::abs(note.right() - icon.right()) <= 8, qPrintable(where));
    QTest::qWait(300); // painted
    save_screen("ombrix-openbox-note.png");
}

// A second start asks the running front end to open its menu, as "--show"
// does; help and the version are answered as by a first start, without it.
void TestFrontendDesktop::second_start_opens_the_running_menu_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain") << QStringList() << true << QString();
    QTest::newRow("--show") << QStringList({"--show"}) << true << QString();
    QTest::newRow("--refresh") << QStringList({"--refresh"}) << true
                               << QString("To apply --refresh, quit Ombrix and start it with "
                                          "--refresh again.");
    QTest::newRow("--help") << QStringList({"--help"}) << false
                            << QString("Ombrix for Mac: the customizable app launcher for macOS");
    QTest::newRow("--version") << QStringList({"--version"}) << false
                               << QString("Ombrix for Mac version 1.0");
}

void TestFrontendDesktop::second_start_opens_the_running_menu() {
    QFETCH(QStringList, args);
    QFETCH(bool, opens);
    QFETCH(QString, says);
    if (!running_) {
        running_ = std::make_unique<FrontEnd>(machine_);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!shown(ICON).isEmpty(), 30000);
    QVERIFY(shown(MENU).isEmpty());

    FrontEnd second(machine_, args);
    QVERIFY(second.process.waitForFinished(10000));
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY2(second.output().contains(says.toUtf8()), second.output().constData());
    if (opens) {
        QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU).isEmpty(), 10000);
        const QRect icon = window_geometry(shown(ICON));
        const QRect menu = window_geometry(shown(MENU));
        QVERIFY2(menu.top() >= icon.bottom() && menu.top() <= icon.bottom() + 12,
                 qPrintable(describe(menu)));
        QTest::qWait(300); // painted
        save_screen("ombrix-second-start.png");
        key("Escape");
        QTRY_VERIFY(shown(MENU).isEmpty());
    } else {
        // Nothing is asked of the running one: a signal would have opened
        // its menu within a moment.
        QTest::qWait(1000);
        QVERIFY(shown(MENU).isEmpty());
    }
    QCOMPARE(running_->process.state(), QProcess::Running); // asked, not ended
}

// "Ombrix --show", a few letters and Return launch the app the user means,
// in the menu's filter and in the search window it opens with Ctrl+F: keys
// through the X server, focus given by the window manager.
void TestFrontendDesktop::typed_letters_launch_the_app_meant_data() {
    QTest::addColumn<bool>("search"); // in the search window
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("bundle");
    QTest::newRow("word starts") << false << "vsc"
                                 << "Visual Studio Code.app";
    QTest::newRow("a prefix before a word inside") << false << "no"
                                                   << "Notes.app"; // not Keynote
    QTest::newRow("letters apart") << false << "ntes"
                                   << "Notes.app";
    QTest::newRow("camel case") << false << "gb"
                                << "GarageBand.app";
    QTest::newRow("search window") << true << "no"
                                   << "Notes.app";
}

void TestFrontendDesktop::typed_letters_launch_the_app_meant() {
    QFETCH(bool, search);
    QFETCH(QString, typed);
    QFETCH(QString, bundle);
    if (!running_) {
        running_ = std::make_unique<FrontEnd>(machine_);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!shown(ICON).isEmpty(), 30000);
    QTRY_VERIFY(shown(MENU).isEmpty());
    const qsizetype before = machine_.launches().size();

    FrontEnd show(machine_, {"--show"});
    QVERIFY(show.process.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!shown(MENU).isEmpty(), 10000);
    const auto active = [] { return xdotool({"getactivewindow", "getwindowname"}).trimmed(); };
    // The menu is a popup: it holds the keyboard while it is open, whatever
    // window the window manager calls active.
    QTest::qWait(300);
    if (search) {
        key("ctrl+f");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("search").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), QString("search"), 10000);
    }
    type(typed, 40);
    QTest::qWait(300); // painted
    save_screen(QString("ombrix-typed-%1%2.png").arg(search ? "search-" : "", typed));
    key("Return");
    QTRY_COMPARE_WITH_TIMEOUT(machine_.launches().size(), before + 1, 10000);
    QVERIFY2(machine_.launches().last().contains("/" + bundle),
             qPrintable(machine_.launches().last()));
    QTRY_VERIFY(shown(MENU).isEmpty());
    QTRY_VERIFY(shown("search").isEmpty());
}

QTEST_MAIN(TestFrontendDesktop)
#include "tst_frontend_desktop.moc"
