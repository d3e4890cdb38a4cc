/*
 * Drives the welcome, about, document and progress windows as live widgets, then checks what they
 * leave in the preferences, the login item and the recorded calls of a fake open tool. Before each
 * test, init makes a new BackEndHome and tools folder and runs the application's start-up; cleanup
 * restores the palette, resets Visual and drops those objects. Tests that need dark colours
 * replace the palette of the whole QApplication and rely on cleanup to undo it.
 */
#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/LoginItem.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/BuildOmbrixProgressDlg.h"
#include "dialogs/DocViewer.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "dialogs/WelcomeDlg.h"
#include "plist/PropertyList.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace TestSupport;

class TestWindows : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<QTemporaryDir> tools_;
    // Names the folder held by tools_, so cleanup ends this before it deletes the folder.
    std::unique_ptr<ScopedEnv> tools_env_;
    // Taken once before the first init, while no test has changed the application's palette yet.
    QPalette light_;

    // Comparing this whole list, not just looking for one entry, also catches a call too many or
    // in the wrong order.
    QStringList opened() const { return tool_calls(tools_->path(), "open"); }

private slots:
    void initTestCase() { light_ = QApplication::palette(); }
    void init() {
        home_ = std::make_unique<BackEndHome>();
        tools_ = std::make_unique<QTemporaryDir>();
        tools_env_ = std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools_->path().toUtf8());
        write_fake_tool(tools_->path(), "open");
        capture_stdout([] { Application::init(); });
    }
    void cleanup() {
        QApplication::setPalette(light_);
        Visual::reset();
        tools_env_.reset();
        tools_.reset();
        home_.reset();
    }

    void welcome_writes_launch_agent_when_built();
    void welcome_check_box_acts_at_once_preference_on_continue();
    void welcome_continue_keeps_changes_made_meanwhile();
    void welcome_license_link_opens_document();
    void welcome_follows_appearance();
    void about_window_layout_and_links();
    void documents_open_where_nothing_else_opens_them();
    void progress_window_layout();
    void progress_window_in_dark_and_centred();
};

// Merely building the dialog switches the login item on when the map it gets says so; with the
// preference off, building it must leave the item off.
void TestWindows::welcome_writes_launch_agent_when_built() {
    QVERIFY(!LoginItem::is_on());
    WelcomeDlg welcome(PrefsFile::read()); // the defaults say "start at login"
    QVERIFY(welcome.launchAtLoginBox()->isChecked());
    QVERIFY(LoginItem::is_on());
    QCOMPARE(welcome.size(), QSize(550, 510));
    QCOMPARE(welcome.windowTitle(), Application::get_app_name());

    QVariantMap off = PrefsFile::read();
    off.insert("LaunchStartup", false);
    // The first dialog left the login item on. Clearing it makes the last check show that an
    // unticked dialog does not switch it on again.
    QVERIFY(LoginItem::set(false));
    WelcomeDlg unchecked(off);
    QVERIFY(!unchecked.launchAtLoginBox()->isChecked());
    QVERIFY(!LoginItem::is_on());
}

// The box switches the login item at once, while the saved preference is checked after the dialog
// is left. Three dialogs are left by Escape, by close() and by the button; each must emit accepted
// once and save false, true and false in turn.
void TestWindows::welcome_check_box_acts_at_once_preference_on_continue() {
    WelcomeDlg welcome(PrefsFile::read());
    // A spy counts only what is emitted after it is built, so it has to exist before the window is
    // dismissed.
    QSignalSpy accepted(&welcome, &QDialog::accepted);
    welcome.launchAtLoginBox()->setChecked(false);
    QVERIFY(!LoginItem::is_on());
    // Escape (or the close button) is Continue with the choice shown: the back
    // end must not wait for a window that is gone.
    welcome.show();
    QTest::keyClick(&welcome, Qt::Key_Escape);
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!welcome.isVisible());
    QCOMPARE(PrefsFile::read().value("LaunchStartup"), QVariant(false));
    // The preferences are read again, so this box starts unticked and ticking it is a real change;
    // setting a box to the state it already has emits no signal.
    WelcomeDlg closed(PrefsFile::read());
    QSignalSpy accepted_closed(&closed, &QDialog::accepted);
    closed.launchAtLoginBox()->setChecked(true);
    closed.show();
    QVERIFY(closed.close());
    QCOMPARE(accepted_closed.size(), 1);
    QCOMPARE(PrefsFile::read().value("LaunchStartup"), QVariant(true));

    WelcomeDlg again(PrefsFile::read());
    QSignalSpy accepted_again(&again, &QDialog::accepted);
    again.launchAtLoginBox()->setChecked(false);
    again.show();
    QTest::mouseClick(again.continueButton(), Qt::LeftButton);
    QCOMPARE(accepted_again.size(), 1);
    QCOMPARE(PrefsFile::read().value("LaunchStartup"), QVariant(false));
    QVERIFY(!LoginItem::is_on());
}

// The file changes after the dialog got its map. Continue must put its one answer into the file as
// it is now; writing the old map back would turn FirstRun true again and lose the new timestamp.
void TestWindows::welcome_continue_keeps_changes_made_meanwhile() {
    QVariantMap handed = PrefsFile::read(); // FirstRun still true here
    WelcomeDlg welcome(handed);
    QVariantMap now = PrefsFile::read();
    now.insert("FirstRun", false);
    now.insert("AppFolderLastModTS", 1765000000.25);
    PrefsFile::write(now);
    welcome.continueButton()->click();
    const QVariantMap after = PrefsFile::read();
    QCOMPARE(after.value("FirstRun"), QVariant(false));
    // QCOMPARE lets doubles differ by about one part in 10^12, under 0.002 for this value, so a
    // lost .25 would still fail.
    QCOMPARE(after.value("AppFolderLastModTS").toDouble(), 1765000000.25);
    QCOMPARE(after.value("LaunchStartup"), QVariant(true));
}

void TestWindows::welcome_license_link_opens_document() {
    WelcomeDlg welcome(PrefsFile::read());
    auto* eula = welcome.findChild<QLabel*>("eula");
    QVERIFY(eula->text().contains("href=\"about:license\""));
    // Emitting the signal stands in for a click, so the test does not depend on where the link is
    // drawn; the check above ties this string to the label's text.
    emit eula->linkActivated("about:license");
    QCOMPARE(opened(), QStringList({Paths::base("LICENSE.pdf")}));
    // The open tool is a fake and reads nothing, so the document is checked here by its size and
    // its PDF signature.
    QVERIFY(QFileInfo(Paths::base("LICENSE.pdf")).size() > 1000);
    QVERIFY(read_file(Paths::base("LICENSE.pdf")).startsWith("%PDF"));
}

void TestWindows::welcome_follows_appearance() {
    Visual::init_dark_mode_detection();
    WelcomeDlg welcome(PrefsFile::read());
    // Must be taken before the palette changes, as the last check compares against it. The index
    // relies on the order in which findChildren returns the labels.
    const QImage light_picture = welcome.findChildren<QLabel*>().at(1)->pixmap().toImage();
    QVERIFY(welcome.styleSheet().contains("rgb(108, 108, 112)"));
    QVERIFY(welcome.styleSheet().contains("#fefefe"));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor("#1e1e22"));
    dark.setColor(QPalette::WindowText, QColor("#f0f0f0"));
    QApplication::setPalette(dark);
    // Called directly, so the open window must have its new style sheet when this returns, with no
    // event loop run in between.
    Visual::detect_ui_theme_change();
    QVERIFY(welcome.styleSheet().contains("rgb(174, 174, 178)"));
    // The dark grey of every other window, not black.
    welcome.show();
    QCOMPARE(welcome.grab().toImage().pixelColor(3, 3), QColor("#1e1e22"));
    QList<QImage> pictures;
    for (QLabel* label : welcome.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            pictures.append(label->pixmap().toImage());
        }
    }
    QCOMPARE(pictures.size(), 3);
    QCOMPARE(pictures.first().size(), QSize(64, 64));
    // Images compare by content, so one label still showing the light picture is enough to fail.
    QVERIFY(!pictures.contains(light_picture)); // the "-dk" variants
}

void TestWindows::about_window_layout_and_links() {
    AboutDlg about;
    QCOMPARE(about.size(), QSize(290, 204));
    QCOMPARE(about.findChild<QLabel*>("appname")->text(), Application::get_app_name());
    QCOMPARE(about.findChild<QLabel*>("appver")->text(), "Version " + Application::get_app_ver());
    QVERIFY(!about.findChild<QLabel*>("app-icon")->pixmap().isNull());
    // Exactly two links, licence first.
    QStringList links;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().contains("<a href")) {
            links.append(label->objectName());
        }
    }
    QCOMPARE(links, QStringList({"eula", "opensrc"}));
    QVERIFY(about.findChild<QLabel*>("eula")->text().contains("text-decoration:none"));

    // Followed in the reverse of their order in the window, so the recorded list shows that each
    // link leads to its own document.
    emit about.findChild<QLabel*>("opensrc")->linkActivated("about:notices");
    emit about.findChild<QLabel*>("eula")->linkActivated("about:license");
    QCOMPARE(opened(), QStringList({Paths::base("NOTICES.pdf"), Paths::base("LICENSE.pdf")}));
    QVERIFY(read_file(Paths::base("NOTICES.pdf")).startsWith("%PDF"));
}

void TestWindows::documents_open_where_nothing_else_opens_them() {
    // Replaces the tool from init with one that fails. Its calls are still recorded, which shows
    // below that the desktop was tried before the fallback.
    write_fake_tool(tools_->path(), "open", "exit 1\n");
    // Only visible windows count, because a closed one can stay among the top-level widgets until
    // it is deleted.
    const auto opened_windows = [] {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() &&
                (qobject_cast<DocumentWindow*>(widget) || qobject_cast<MessageBox*>(widget))) {
                found.append(widget);
            }
        }
        return found;
    };
    // The licence: the desktop cannot open it, the program shows it itself.
    const QString license = Paths::base("LICENSE.pdf");
    DocViewer::open_document(license);
    QCOMPARE(opened(), QStringList{license}); // tried first
    QList<QWidget*> windows = opened_windows();
    QCOMPARE(windows.size(), 1);
    auto* document = qobject_cast<DocumentWindow*>(windows.first());
    QVERIFY(document);
    QVERIFY(document->browser()->toPlainText().contains("End User License Agreement"));
    document->close();
    // A deferred delete waits for an event loop, and none is running here. Sending it now clears
    // away a window that deletes itself on close, so document must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A document without a text of its own: the user is told.
    DocViewer::open_document("/nowhere/LICENSE.pdf");
    windows = opened_windows();
    QCOMPARE(windows.size(), 1);
    auto* box = qobject_cast<MessageBox*>(windows.first());
    QVERIFY(box);
    QCOMPARE(box->textLabel()->text(), QString("The document could not be opened."));
    box->close();
}

void TestWindows::progress_window_layout() {
    BuildOmbrixProgressDlg dlg;
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dlg.size(), QSize(360, 200));
    QCOMPARE(dlg.windowTitle(), Application::get_app_name());
    auto* banner = dlg.findChild<QLabel*>("banner");
    QVERIFY(banner && !banner->pixmap().isNull());
    QCOMPARE(banner->size(), QSize(360, 88));
    auto* message = dlg.findChild<QLabel*>("progress-msg");
    QCOMPARE(message->text(), QString("Setting up Ombrix…"));
    QVERIFY(dlg.findChild<QWidget*>("dlg-body"));
    QCOMPARE(dlg.progressBar()->maximum(), 0); // busy
    // Ends the busy state, which QProgressBar shows while its minimum and maximum are both 0.
    dlg.initProgressBar(40);
    QCOMPARE(dlg.progressBar()->maximum(), 40);
    QCOMPARE(dlg.progressBar()->value(), 0);
    dlg.updateProgressBar(12);
    QCOMPARE(dlg.progressBar()->value(), 12);
}

// Here the palette is dark before the window is built, unlike the welcome test, which changes it
// under an open window.
void TestWindows::progress_window_in_dark_and_centred() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor("#26262a"));
    dark.setColor(QPalette::WindowText, QColor("#f2f2f5"));
    QApplication::setPalette(dark);
    BuildOmbrixProgressDlg dlg;
    dlg.initProgressBar(100);
    dlg.updateProgressBar(10);
    dlg.show();
    const QRect screen = dlg.screen()->availableGeometry();
    // One pixel of slack for rounding: QRect::center() of a 360 wide window at 0 is 179, not 180.
    QVERIFY(qAbs(dlg.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(dlg.frameGeometry().center().y() - screen.center().y()) <= 1);
    // The empty part of the bar stands out from the window's body.
    const QImage image = dlg.grab().toImage();
    QProgressBar* bar = dlg.progressBar();
    // At 10 of 100 only the first tenth is filled, so three quarters along lies on the empty
    // track. The second point is 6 pixels above the bar at the same x: a bar 300 wide and 8 high
    // gives (225, 4) and (225, -6).
    const QPoint track = bar->mapTo(&dlg, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    const QPoint body = bar->mapTo(&dlg, QPoint(bar->width() * 3 / 4, -6));
    const QColor a = image.pixelColor(track);
    const QColor b = image.pixelColor(body);
    // Lightness runs from 0 to 255, so 20 asks for a difference of about 8 percent.
    QVERIFY2(qAbs(a.lightness() - b.lightness()) >= 20, qPrintable(a.name() + " on " + b.name()));
}

// Supplies main and the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
