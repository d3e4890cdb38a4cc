/*
 * Checks the dialogs' pictures, style sheets, sizes and buttons in light and dark appearance, and
 * the signal sent when the appearance changes. A test goes dark by setting the application
 * palette, then calls the code again and compares. That palette and the state behind Visual belong
 * to the whole process, so the light palette is saved before the first test, and cleanup()
 * restores it and resets Visual after each one. Sizes are mostly compared with the layout's own
 * size hint plus a fixed extra, so they hold whatever the font.
 */
#include "TestSupport.h"
#include "core/Application.h"
#include "dialogs/CommonDlg.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/Divider.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace TestSupport;

namespace {

// Sets just six roles, with near-black surfaces under near-white text. Callers hand it to
// QApplication::setPalette() and leave the way back to cleanup(), unless they need light again
// within the test.
QPalette dark_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor("#1e1e22"));
    palette.setColor(QPalette::WindowText, QColor("#f0f0f0"));
    palette.setColor(QPalette::Base, QColor("#2a2a2e"));
    palette.setColor(QPalette::Text, QColor("#f0f0f0"));
    palette.setColor(QPalette::Button, QColor("#3a3a3e"));
    palette.setColor(QPalette::ButtonText, QColor("#f0f0f0"));
    return palette;
}

// Long enough to wrap in a dialog 260 wide, which the height tests rely on: they expect a label of
// 32 or more.
const QString LONG_TEXT = "The app category \"Developer Tools\" and everything in it will be "
                          "removed from all of your menus";

} // namespace

// Catches links the dialogs open, instead of the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival and compared as a whole list, so a link opened twice would fail the
    // test too.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it must stay a slot
    // called "handle" that takes one QUrl.
    void handle(const QUrl& url) { opened.append(url); }
};

class TestVisual : public QObject {
    Q_OBJECT
private:
    // The palette in force before any test changed it; tests also build on it or return to it
    // midway.
    QPalette light_palette_;

private slots:
    void initTestCase() { light_palette_ = QApplication::palette(); }
    // Qt Test runs this after each test and each data row, even when a check failed and the test
    // returned early, so a dark palette can't leak into the next one.
    void cleanup() {
        QApplication::setPalette(light_palette_);
        Visual::reset();
    }

    // Qt Test pairs a function ending in _data with the test of the same name and runs that test
    // once per row.
    void image_names_data();
    void image_names();
    void pixmaps_and_icons_load_from_image_folder();
    void appearance_changes_are_signalled();
    void appearance_timer_notices_change();
    void default_button_colors();
    void button_shape_follows_macos_version_data();
    void button_shape_follows_macos_version();
    void context_menu_style_per_appearance();
    void message_box_parts();
    void message_box_popup_height_data();
    void message_box_popup_height();
    void message_box_link_opens_and_closes();
    void show_modal_is_free_standing_and_deletes_itself();
    void confirm_delete_buttons_and_height();
    void divider();
};

void TestVisual::image_names_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("retina");
    QTest::addColumn<QString>("file");
    QTest::newRow("light") << false << false << "alert.png";
    QTest::newRow("light @2x") << false << true << "alert@2x.png";
    QTest::newRow("dark") << true << false << "alert-dk.png";
    QTest::newRow("dark @2x") << true << true << "alert-dk@2x.png";
}

void TestVisual::image_names() {
    QFETCH(bool, dark);
    QFETCH(bool, retina);
    QFETCH(QString, file);
    QCOMPARE(Visual::image_file_name("alert", dark, retina), file);
}

void TestVisual::pixmaps_and_icons_load_from_image_folder() {
    const QPixmap icon = Visual::create_pixmap("icon64");
    QCOMPARE(icon.size(), QSize(64, 64));
    // has_dark_icon only matters in dark appearance.
    QVERIFY(!Visual::create_pixmap("icon64", true).isNull());
    QApplication::setPalette(dark_palette());
    // With the flag set, dark appearance asks for the dark picture and gives a null pixmap if it
    // is missing, with no fall back to the light one. Without the flag the plain picture serves
    // both.
    QVERIFY(Visual::create_pixmap("icon64", true).isNull()); // there is no "icon64-dk"
    QVERIFY(!Visual::create_pixmap("icon64").isNull());
    QVERIFY(Visual::create_pixmap("no-such-image").isNull());
    QApplication::setPalette(light_palette_);
    // The picture is 64 by 64, yet the icon must offer one size only, 16 by 16.
    QCOMPARE(Visual::create_icon_16("icon64").availableSizes(), QList<QSize>({QSize(16, 16)}));
}

void TestVisual::appearance_changes_are_signalled() {
    Visual::init_dark_mode_detection();
    QCOMPARE(Visual::get_appearance(), QString("Light"));
    QSignalSpy spy(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed);
    // Nothing has changed since detection was started, so no signal may come.
    Visual::detect_ui_theme_change();
    QCOMPARE(spy.size(), 0);
    QApplication::setPalette(dark_palette());
    Visual::detect_ui_theme_change();
    // The second check in dark must stay silent: light, dark, dark, light has two changes, hence
    // two signals.
    Visual::detect_ui_theme_change();
    QApplication::setPalette(light_palette_);
    Visual::detect_ui_theme_change();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QString("Dark"));
    QCOMPARE(spy.at(1).at(0).toString(), QString("Light"));
}

void TestVisual::appearance_timer_notices_change() {
    Visual::init_dark_mode_detection(0); // a check at each turn of the event loop
    QSignalSpy spy(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed);
    QApplication::setPalette(dark_palette());
    // No check is called by hand here; waiting in QTRY_COMPARE turns the event loop, which lets
    // the timer fire.
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("Dark"));
}

void TestVisual::default_button_colors() {
    QPalette palette = light_palette_;
    palette.setColor(QPalette::Highlight, QColor("#3478f6"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The Accent role exists from Qt 6.6 on. It gets the same blue as Highlight, so the expected
    // colours hold whichever of the two is read.
    palette.setColor(QPalette::Accent, QColor("#3478f6"));
#endif
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    palette.setColor(QPalette::ButtonText, QColor("#101010"));
    QApplication::setPalette(palette);
    // QColor::lighter() scales the HSV value. The strongest channel here is 246, so lighter(120)
    // gives about 295; what passes 255 is taken off the saturation, and the blue turns paler.
    const QColor accent("#3478f6");
    // Runs from top to bottom. The result is compared as text, so spaces and the order of the
    // stops count.
    const auto gradient = [](const QColor& top, const QColor& bottom) {
        return QString("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
            .arg(top.name(), bottom.name());
    };
    // Holds the colours for both appearances at once, whatever the current palette is.
    const auto colors = get_default_button_colors();
    const auto light = colors.value("Light");
    const auto dark = colors.value("Dark");
    // BrightText and ButtonText were given different colours above to show which one each
    // appearance uses: light takes the first, dark the second.
    QCOMPARE(light.value("btn-default"), QString("#ffffff"));
    QCOMPARE(dark.value("btn-default"), QString("#101010"));
    QCOMPARE(light.value("tahoe-btn-default-bkgd"), accent.lighter(120).name());
    QCOMPARE(dark.value("tahoe-btn-default-bkgd"), accent.lighter(120).name());
    QCOMPARE(light.value("tahoe-btn-default-bkgd-pressed"), accent.lighter(110).name());
    // Pressing goes opposite ways: from 120 down to 110 in light, but up to 125 in dark.
    QCOMPARE(dark.value("tahoe-btn-default-bkgd-pressed"), accent.lighter(125).name());
    QCOMPARE(light.value("btn-default-bkgd"), gradient(accent.lighter(130), accent.lighter(110)));
    QCOMPARE(dark.value("btn-default-bkgd"), gradient(accent.lighter(120), accent.lighter(110)));
    QCOMPARE(light.value("btn-default-bkgd-pressed"),
             gradient(accent.lighter(110), accent.darker(110)));
    QCOMPARE(dark.value("btn-default-bkgd-pressed"),
             gradient(accent.lighter(140), accent.lighter(130)));
}

void TestVisual::button_shape_follows_macos_version_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<bool>("gradient");
    QTest::newRow("15.0") << QByteArray("15.0") << "border-radius: 6px" << true;
    // 25.9 and 26.0 sit on either side of the change, so they pin the limit exactly.
    QTest::newRow("25.9") << QByteArray("25.9") << "border-radius: 6px" << true;
    QTest::newRow("26.0") << QByteArray("26.0") << "border-radius: 14px" << false;
    QTest::newRow("26.1") << QByteArray("26.1") << "border-radius: 14px" << false;
}

void TestVisual::button_shape_follows_macos_version() {
    QFETCH(QByteArray, version);
    QFETCH(QString, radius);
    QFETCH(bool, gradient);
    // Must be set before the style and the two dialogs below are made, as they take their button
    // shape from it.
    ScopedEnv os("OMBRIX_OS_VERSION", version);
    const QString style = default_push_button_style(200);
    QVERIFY(style.contains(radius));
    // The width is fixed by equal minimum and maximum. At a height of 28, the radius of 14 gives
    // fully round ends.
    QVERIFY(style.contains("min-width: 200px; max-width: 200px; height: 28px"));
    QCOMPARE(style.contains("qlineargradient"), gradient);
    ConfirmDelete confirm(nullptr, "Delete?");
    QVERIFY(confirm.styleSheet().contains(radius));
    MessageBox box(nullptr, "Hello");
    QVERIFY(box.styleSheet().contains(radius));
}

void TestVisual::context_menu_style_per_appearance() {
    const QString light = Visual::get_basic_context_menu_style();
    QVERIFY(light.contains("background-color: #d7d7db"));
    QVERIFY(light.contains("rgba(0, 0, 0, 0.40)"));
    QVERIFY(light.contains("QMenu { padding: 4px; border-radius: 6px; }"));
    // The style is built from the palette at the time of the call, so it has to be fetched again
    // after the switch.
    QApplication::setPalette(dark_palette());
    const QString dark = Visual::get_basic_context_menu_style();
    QVERIFY(dark.contains("background-color: #4a4a4f"));
    QVERIFY(dark.contains("rgba(249, 249, 250, 0.4)"));
    QVERIFY(dark.contains("color: #ffffff"));
}

void TestVisual::message_box_parts() {
    MessageBox plain(nullptr, "Saved.");
    QCOMPARE(plain.width(), 260);
    QVERIFY(!plain.findChild<QLabel*>("app-icon")->pixmap().isNull());
    QCOMPARE(plain.findChild<QLabel*>("text")->text(), QString("Saved."));
    QVERIFY(!plain.findChild<QLabel*>("informative-text")); // no empty label at all
    QVERIFY(plain.styleSheet().contains("margin-top: 12px"));

    // Both flags are on here and off in the plain box, which is why the top margin is 0px against
    // 12px.
    MessageBox alert(nullptr, "Failed.", "Try again later.", true, true);
    QCOMPARE(alert.findChild<QLabel*>("informative-text")->text(), QString("Try again later."));
    QVERIFY(alert.styleSheet().contains("margin-top: 0px"));
    // The alert picture replaces the app icon.
    QCOMPARE(alert.findChild<QLabel*>("app-icon")->pixmap().toImage(),
             Visual::create_pixmap("alert").toImage());

    MessageBox fixed(nullptr, "Sized.", QString(), false, false, 150);
    QCOMPARE(fixed.height(), 150);
    QCOMPARE(fixed.minimumHeight(), 150);

    QSignalSpy accepted(&plain, &QDialog::accepted);
    plain.show();
    // Found without a name, so this clicks the first push button in the box.
    QTest::mouseClick(plain.findChild<QPushButton*>(), Qt::LeftButton);
    QCOMPARE(accepted.size(), 1);
}

void TestVisual::message_box_popup_height_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("grows");
    QTest::newRow("one line") << QString("Saved.") << false;
    QTest::newRow("several lines") << LONG_TEXT << true;
}

void TestVisual::message_box_popup_height() {
    QFETCH(QString, text);
    QFETCH(bool, grows);
    MessageBox box(nullptr, text, "Details", true);
    // Taken before show(), because showing the box changes its height.
    const int natural = box.sizeHint().height();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const int text_height = box.textLabel()->height();
    QCOMPARE(text_height >= 32, grows);
    // One line of text adds 14 to the natural height; a label of 32 or more adds 20 on top, 34 in
    // all.
    QCOMPARE(box.height(), natural + 14 + (grows ? 20 : 0));
    QCOMPARE(box.minimumHeight(), box.maximumHeight());
    QCOMPARE(box.width(), 260);

    // Without the popup flag even the long text adds nothing: the box is fixed at its size hint.
    MessageBox sheet(nullptr, text);
    sheet.show();
    QCOMPARE(sheet.minimumHeight(), sheet.maximumHeight()); // fixed at its height, no growth
    QCOMPARE(sheet.height(), sheet.sizeHint().height());
}

void TestVisual::message_box_link_opens_and_closes() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "handle");
    MessageBox box(nullptr, "Update available",
                   "See <a href=\"https://ombrix.app/notes\">the notes</a>.", true);
    box.show();
    QLabel* informative = box.informativeLabel();
    QVERIFY(informative->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    // Emitted directly, since the place to click would depend on how the text is laid out.
    emit informative->linkActivated("https://ombrix.app/notes");
    // The handler counts for the whole process and points to a local object, so it is removed
    // before the checks below, which return on failure.
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl("https://ombrix.app/notes")}));
    QVERIFY(!box.isVisible());
}

void TestVisual::show_modal_is_free_standing_and_deletes_itself() {
    // QPointer turns null when the box is deleted, which is how the end of the test can see it.
    QPointer<MessageBox> box = new MessageBox(nullptr, "Ombrix is up to date.", QString(), true);
    QSignalSpy accepted(box.data(), &QDialog::accepted);
    show_modal(box);
    QVERIFY(box->isVisible());
    // Despite the name, show_modal() returns at once and leaves the box non-modal, so the test can
    // go on and accept it.
    QVERIFY(!box->isModal());
    QVERIFY(!(box->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(box->windowFlags() & Qt::CustomizeWindowHint);
    box->accept();
    QCOMPARE(accepted.size(), 1);
    // The deletion may wait for the event loop, so this keeps trying.
    QTRY_VERIFY(box.isNull());
}

void TestVisual::confirm_delete_buttons_and_height() {
    ConfirmDelete confirm(nullptr, LONG_TEXT);
    // Return presses the default button, so it keeps the item instead of deleting it.
    QVERIFY(confirm.keepButton()->isDefault());
    QCOMPARE(confirm.keepButton()->objectName(), QString("abort-btn"));
    QCOMPARE(confirm.deleteButton()->objectName(), QString("delete-btn"));
    QCOMPARE(confirm.keepButton()->text(), QString("Keep"));
    QVERIFY(!confirm.findChild<QLabel*>("dlg-icon")->pixmap().isNull());
    QVERIFY(confirm.styleSheet().contains("#d70022"));
    QVERIFY(!confirm.styleSheet().contains("QMenu"));

    const int natural = confirm.layout()->sizeHint().height();
    confirm.show();
    QVERIFY(confirm.textLabel()->height() > 32);
    // Text higher than 32 adds 30 to the layout's height; the short question further down adds
    // nothing.
    QCOMPARE(confirm.height(), natural + 30);

    QSignalSpy rejected(&confirm, &QDialog::rejected);
    QTest::mouseClick(confirm.keepButton(), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    ConfirmDelete short_one(nullptr, "Delete?");
    QSignalSpy accepted(&short_one, &QDialog::accepted);
    const int short_natural = short_one.layout()->sizeHint().height();
    short_one.show();
    QCOMPARE(short_one.height(), short_natural);
    QTest::mouseClick(short_one.deleteButton(), Qt::LeftButton);
    QCOMPARE(accepted.size(), 1);

    // A theme change rebuilds the style for the new appearance.
    Visual::init_dark_mode_detection();
    // Detection was started while still light, so the check that follows sees a change. The dialog
    // is already accepted and hidden, but it still exists and must restyle itself.
    QApplication::setPalette(dark_palette());
    Visual::detect_ui_theme_change();
    QVERIFY(short_one.styleSheet().contains("#ffbdc5"));
}

void TestVisual::divider() {
    CommonDlg dlg;
    // Declared after its parent, so it is destroyed first and the dialog never tries to delete an
    // object on the stack.
    Divider divider(&dlg);
    QCOMPARE(divider.width(), 260);
    QCOMPARE(divider.height(), 2);
    QCOMPARE(divider.frameShape(), QFrame::HLine);
    QCOMPARE(divider.palette().color(QPalette::WindowText).name(), QString("#d7d7db"));
    QApplication::setPalette(dark_palette());
    // The colour is checked after an explicit refresh(), as no theme signal is sent here. Both
    // greys match the context menu backgrounds tested above.
    divider.refresh();
    QCOMPARE(divider.palette().color(QPalette::WindowText).name(), QString("#4a4a4f"));
}

// Creates the QApplication that palettes and widgets need. The moc file is included because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestVisual)
#include "tst_visual.moc"
