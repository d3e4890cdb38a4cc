// The search window, the property sheets and the new-category dialog,
// driven with keys and clicks against a small catalogue of real bundles.

#include "BackEndSupport.h"
#include "RecordingController.h"
#include "Windows.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "dialogs/CreateAppCategoryDlg.h"
#include "dialogs/MessageBox.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SearchAppDlg.h"
#include "dialogs/Visual.h"
#include "model/AppFilter.h"
#include "model/MenuDecoding.h"
#include "programs/AppInfo.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "service/DialogHost.h"
#include "service/MenuDocs.h"
#include "translation/Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>

using namespace TestSupport;

namespace {

// A key is the app's name, a '#' and its bundle identifier. init() cuts the identifier off at the
// '#', so a key added here must keep that shape. SECRET has '+' where the shown name, "Secret
// Tool", has a space, so the key cannot stand in for the name.
const QString CALC = "Calculator#com.example.calculator";
const QString SAFARI = "Safari#com.example.safari";
const QString MAIL = "Mail#com.example.mail";
const QString STRASSE = "Straßenkarte#com.example.maps";
const QString SECRET = "Secret+Tool#com.example.secret"; // hidden

// Gives an empty string when no row is current, which lets a table row or menu.value(0) express
// "nothing chosen" as an empty text.
QString current_name(const QTreeWidget* list) {
    return list->currentItem() ? list->currentItem()->text(0) : QString();
}

// Presses the box's own OK button, so the box closes along the same path as for a user. The box
// must contain a QDialogButtonBox with an OK button, since neither pointer is checked.
void click_ok(QDialog* box) {
    QTest::mouseClick(box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

// Whether a value shows its whole text: nothing scrolled out of sight at
// the side, no line cut off at the bottom.
bool shows_whole(QWidget* value, const QString& text) {
    // A line edit cannot wrap, so its text is whole only if its full advance in the field's font
    // fits between the margins.
    if (auto* line = qobject_cast<QLineEdit*>(value)) {
        return line->text() == text &&
               line->fontMetrics().horizontalAdvance(text) <= line->contentsRect().width();
    }
    if (auto* edit = qobject_cast<QTextEdit*>(value)) {
        // The document's size is that of the laid-out text, in fractions of a pixel, while the
        // viewport is measured in whole ones. The half pixel allows for that rounding without
        // letting a cut-off line pass.
        const QSizeF laid_out = edit->document()->size();
        return edit->toPlainText() == text && laid_out.width() <= edit->viewport()->width() + 0.5 &&
               laid_out.height() <= edit->viewport()->height() + 0.5;
    }
    // Other widgets, and a null pointer, come here, because qobject_cast gives null for both. A
    // missing row therefore fails the check instead of crashing the test.
    return false;
}

// Where each line a value shows begins, as a position in its text.
QList<int> line_starts(QWidget* value) {
    QList<int> starts;
    if (auto* edit = qobject_cast<QTextEdit*>(value)) {
        // textStart() counts from the start of its block, so it is a position in the whole text
        // for the first block alone. That is enough for names and paths, which hold no line break
        // and so form one block.
        const QTextLayout* layout = edit->document()->firstBlock().layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            starts.append(layout->lineAt(i).textStart());
        }
    } else {
        // A line edit shows one line, which begins at position 0. The caller skips position 0, as
        // nothing stands before it.
        starts.append(0);
    }
    return starts;
}

} // namespace

// Drives the dialogs and looks for the effect in three places: the widgets, what controller_
// recorded, and the Programs catalogue, often after loading it again from disk. QtTest runs init()
// and cleanup() around each test and each row of its _data table, so no row sees what another one
// changed.
class TestSearchAndSheets : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<QTemporaryDir> apps_;
    std::unique_ptr<QTemporaryDir> tools_;
    // Points OMBRIX_TOOLS_DIR at the folder of tools_, so it must be set after that folder exists
    // and be dropped before the folder goes.
    std::unique_ptr<ScopedEnv> tools_env_;
    std::unique_ptr<RecordingController> controller_;

    // Reads the path from the live catalogue. The key must be in it, because the result of find()
    // is used unchecked; after Programs::reset() the data has to be loaded first.
    QString bundle(const QString& key) const {
        return Programs::app_record().appinfo.find(key)->path;
    }

private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void search_escape_and_down();
    void search_click_launches();
    void search_agrees_with_the_menus_filter_data();
    void search_agrees_with_the_menus_filter();
    void app_sheet_shows_the_app();
    void app_sheet_shows_long_names_and_paths_whole_data();
    void app_sheet_shows_long_names_and_paths_whole();
    void app_versions_data();
    void app_versions();
    void app_sheet_stores_pin_and_options();
    void option_stored_through_escape_reaches_the_next_launch();
    void category_sheet();
    void new_category_names_data();
    void new_category_names();
    void new_category_cancel_and_escape_create_nothing();
    void new_category_for_an_app_gone_meanwhile_makes_nothing();
    void controller_opens_and_replaces_them();
};

// Builds the world in order of dependence: the home, the application, the temporary folders, the
// catalogue and last the controller. The tests rely on the exact names, categories and hidden app
// set up here, so a further app may change the expected search results.
void TestSearchAndSheets::init() {
    home_ = std::make_unique<BackEndHome>();
    capture_stdout([] { Application::init(); });
    apps_ = std::make_unique<QTemporaryDir>();
    tools_ = std::make_unique<QTemporaryDir>();
    tools_env_ = std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools_->path().toUtf8());
    write_fake_tool(tools_->path(), "open");
    // The catalogue is shared by the whole process, so what an earlier test left in it is dropped
    // before the new data goes in.
    Programs::reset();
    AppData data;
    for (const auto& [key, name] :
         {std::pair{SAFARI, "Safari"}, std::pair{MAIL, "Mail"}, std::pair{CALC, "Calculator"},
          std::pair{STRASSE, "Straßenkarte"}, std::pair{SECRET, "Secret Tool"}}) {
        // section('#', 1) takes what follows the '#': "Mail#com.example.mail" gives
        // "com.example.mail".
        const QString folder = make_bundle(apps_->path(), name,
                                           {{"CFBundleIdentifier", key.section('#', 1)},
                                            {"CFBundleName", name},
                                            {"CFBundleShortVersionString", "2.4.1"},
                                            {"CFBundleExecutable", name}});
        // The file's name equals CFBundleExecutable, so the bundle's entry leads to a program that
        // exists.
        write_script(folder + "/Contents/MacOS/" + name, "exit 0\n");
        AppEntry entry;
        entry.appkey = key;
        entry.name = name;
        entry.bundleid = key.section('#', 1);
        entry.path = folder;
        data.appinfo.insert_or_assign(key, entry);
    }
    // Mail is in both categories, Safari in one, and the other three apps in none. The sheets'
    // expected values follow from this: "Internet, Work" for Mail, "(none)" for Calculator, 2 apps
    // in Internet and 1 in Work.
    data.categories = {"Internet", "Work"};
    data.apps.insert_or_assign("Internet", QStringList{SAFARI, MAIL});
    data.apps.insert_or_assign("Work", QStringList{MAIL});
    data.hidden_apps = {SECRET};
    Programs::set_app_data(std::move(data));
    // Written to disk as well, because several tests empty the catalogue and load it again to see
    // what was really stored.
    QVERIFY(Programs::save_app_data());
    controller_ = std::make_unique<RecordingController>();
}

// Takes things down roughly in reverse. The icon work is waited for while the catalogue and the
// folders still exist; the environment variable is put back before its folder is removed, and the
// home goes last.
void TestSearchAndSheets::cleanup() {
    controller_.reset();
    Programs::wait_for_icons();
    Programs::reset();
    Visual::reset();
    tools_env_.reset();
    tools_.reset();
    apps_.reset();
    home_.reset();
}

// "names" and "current" hold the texts as shown, with the mark for a hidden app, while "launched"
// holds the app's key.
void TestSearchAndSheets::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("launched"); // empty: Return launches nothing

    // The typed text may start inside a word: "lcul" stands at position 2 of "Calculator".
    QTest::newRow("middle of a name")
        << "lcul" << QStringList{"Calculator"} << "Calculator" << CALC;
    QTest::newRow("other letter case") << "SAF" << QStringList{"Safari"} << "Safari" << SAFARI;
    // No word here starts with "a", so the place of the first "a" decides: position 1 in
    // Calculator, Mail and Safari, which then follow the alphabet, and position 3 in Straßenkarte.
    // Secret Tool has no "a".
    QTest::newRow("several, in order")
        << "a" << QStringList{"Calculator", "Mail", "Safari", "Straßenkarte"} << "Calculator"
        << CALC;
    QTest::newRow("no match") << "xyz" << QStringList{} << ""
                              << "";
    QTest::newRow("hidden app, marked")
        << "secret" << QStringList{"Secret Tool (hidden)"} << "Secret Tool (hidden)" << SECRET;
    // The typed words are looked up separately: "karte" stands at position 7 and "stra" at 0, in
    // the opposite order to the typing.
    QTest::newRow("every word, any order")
        << "karte stra" << QStringList{"Straßenkarte"} << "Straßenkarte" << STRASSE;
    // "Tool" starts with "t", which puts Secret Tool ahead although that word comes late in the
    // name. The others go by position, 1 in Straßenkarte and 7 in Calculator, against the
    // alphabet.
    QTest::newRow("a word starting with it first, then the earlier place")
        << "t" << QStringList{"Secret Tool (hidden)", "Straßenkarte", "Calculator"}
        << "Secret Tool (hidden)" << SECRET;
    // Folding turns "ß" into "ss", so seven typed letters match six in the name. Comparing
    // lower-case forms would miss this, as "ß" is already lower case.
    QTest::newRow("full case folding")
        << "STRASSE" << QStringList{"Straßenkarte"} << "Straßenkarte" << STRASSE;
}

void TestSearchAndSheets::search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QFETCH(QString, launched);
    SearchAppDlg dlg(controller_.get());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The size is checked before anything is typed, while the list is still hidden.
    QCOMPARE(dlg.size(), QSize(600, 220));
    QCOMPARE(dlg.windowTitle(), QString("search"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!dlg.results()->isVisible());

    QTest::keyClicks(dlg.searchBox()->field(), typed);
    QCOMPARE(shown_names(dlg.results()), names);
    // The list is visible exactly when it has rows, so a search without a match leaves no empty
    // frame.
    QCOMPARE(dlg.results()->isVisible(), !names.isEmpty());
    // QTEST reads the "current" column itself, which is why that column is not fetched above.
    QTEST(current_name(dlg.results()), "current");
    // The first row carries the letters to paint bold: where the typed
    // text's first letter stands in the name, at least.
    if (!names.isEmpty()) {
        // The ranges lie under Qt::UserRole + 1 as points, x being the start and y the length. For
        // "lcul" in "Calculator", (2, 4) would pass, as 2 + 4 is no more than 10. For a hidden app
        // the bound includes the " (hidden)" mark, so it is looser there.
        const QVariantList bold =
            dlg.results()->topLevelItem(0)->data(0, Qt::UserRole + 1).toList();
        QVERIFY2(!bold.isEmpty(), qPrintable(names.first()));
        const QPoint first = bold.first().toPoint();
        QVERIFY(first.x() >= 0 && first.y() > 0 && first.x() + first.y() <= names.first().size());
    }

    // Return is sent to the field, not the list: the current row must be launched without moving
    // the focus.
    QTest::keyClick(dlg.searchBox()->field(), Qt::Key_Return);
    if (launched.isEmpty()) {
        // With no row to launch, Return must also leave the window open, so that the user can
        // correct the text.
        QVERIFY(controller_->launched.isEmpty());
        QVERIFY(dlg.isVisible());
    } else {
        // Comparing the whole list also shows that the app was launched once and not twice.
        QCOMPARE(controller_->launched, QStringList({launched}));
        QVERIFY(controller_->recent_dirty);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
}

// Goes through one dialog in three stages, showing it again after it was closed. The order
// matters: the recorded launches must still be empty when the last stage begins, since it expects
// exactly one.
void TestSearchAndSheets::search_escape_and_down() {
    SearchAppDlg dlg(controller_.get());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QLineEdit* field = dlg.searchBox()->field();

    // Escape with text clears it; a second Escape closes.
    QTest::keyClicks(field, "ma");
    QVERIFY(dlg.results()->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QVERIFY(!dlg.results()->isVisible());
    QVERIFY(dlg.isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QVERIFY(controller_->launched.isEmpty());

    // In the list (Tab), Escape brings the focus back to an empty field
    // and hides the list.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    field->setFocus();
    QTest::keyClicks(field, "a");
    // Moves the focus directly, so the stage does not depend on the tab order. The Escape below
    // then reaches the list's own key handling, not the field's.
    dlg.results()->setFocus();
    QTest::keyClick(dlg.results(), Qt::Key_Escape);
    QVERIFY(field->hasFocus());
    QCOMPARE(field->text(), QString());
    QVERIFY(!dlg.results()->isVisible());
    QVERIFY(dlg.isVisible());

    // Down in the field chooses the second row at once; Return launches it.
    QTest::keyClicks(field, "a");
    // "a" lists Calculator, Mail, Safari and Straßenkarte with Calculator current, so a single
    // Down must give Mail. If the first Down merely entered the list, Calculator would still be
    // current.
    QTest::keyClick(field, Qt::Key_Down);
    QVERIFY(field->hasFocus());
    QCOMPARE(current_name(dlg.results()), QString("Mail"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(controller_->launched, QStringList({MAIL}));
    QVERIFY(!dlg.isVisible());
}

void TestSearchAndSheets::search_click_launches() {
    SearchAppDlg dlg(controller_.get());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClicks(dlg.searchBox()->field(), "a");
    QTreeWidget* list = dlg.results();
    // visualItemRect() answers in the viewport's coordinates, so the click has to go to the
    // viewport. Sent to the list itself, it could land beside the row. Row 2 for "a" is Safari,
    // and one single click must be enough.
    const QRect third = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(controller_->launched, QStringList({SAFARI}));
    QVERIFY(!dlg.isVisible());
}

void TestSearchAndSheets::search_agrees_with_the_menus_filter_data() {
    QTest::addColumn<QString>("typed");
    // The texts cover accents in another case, "ß" against "ss", several words, surrounding spaces
    // and a search without a match. They are UTF-8 bytes, hence fromUtf8() below; the plain
    // pointer serves as the row's tag.
    for (const char* typed : {"a", "t", "te", "edi", "ÉDI", "text edit", "strasse", "tool sec",
                              "no", "  mail ", "zqx"}) {
        QTest::newRow(typed) << QString::fromUtf8(typed);
    }
}

// The search window and the menu's filter find the same apps in the same
// order, hidden ones too and marked as such: the menu filters the rows of
// the all-apps document the back end writes, as the front end reads it.
void TestSearchAndSheets::search_agrees_with_the_menus_filter() {
    QFETCH(QString, typed);
    // These names give the order something to decide: "no" starts Notes but lies inside Keynote,
    // and "edi" matches "Éditeur" only if accents are ignored. They are added in memory and their
    // bundles do not exist, which is enough for a search by name.
    for (const auto& [key, name] : {std::pair{"Editeur#com.example.editeur", "Éditeur de texte"},
                                    std::pair{"TextEdit#com.example.textedit", "TextEdit"},
                                    std::pair{"Notes#com.example.notes", "Notes"},
                                    std::pair{"Keynote#com.example.keynote", "Keynote"}}) {
        AppEntry entry;
        entry.appkey = key;
        entry.name = QString::fromUtf8(name);
        entry.path = "/Applications/" + entry.name + ".app";
        Programs::app_data().appinfo.insert_or_assign(entry.appkey, entry);
    }
    // Icons play no part in the comparison, so the callback hands out an empty one for whatever it
    // is asked.
    const QByteArray document =
        MenuDocs::all_apps_text(Programs::app_record(), [](const QString&) { return AppIcon{}; });
    const QList<TreeItem> rows = MenuDecoding::appRows(QJsonDocument::fromJson(document).array());
    QStringList menu;
    for (const TreeItem& row : AppFilter::matches(rows, typed)) {
        // The menu's row keeps the hidden state as a flag, while the search window writes it into
        // the text. The mark is added here so that both lists compare as plain strings.
        menu.append(row.isHidden ? row.name + " (hidden)" : row.name);
    }

    SearchAppDlg dlg(controller_.get());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClicks(dlg.searchBox()->field(), typed);
    QCOMPARE(shown_names(dlg.results()), menu);
    // value(0) gives an empty string for an empty list, as current_name() does without a current
    // row, so "zqx" needs no case of its own.
    QCOMPARE(current_name(dlg.results()), menu.value(0));
}

void TestSearchAndSheets::app_sheet_shows_the_app() {
    const AppInfo info = Programs::get_app_info(MAIL);
    PropertySheet sheet(controller_.get(), info);
    QCOMPARE(sheet.windowTitle(), QString("Info"));
    QCOMPARE(sheet.size(), QSize(400, 280));
    QCOMPARE(sheet.nameField()->text(), QString("Mail"));
    QCOMPARE(sheet.value("Kind:")->text(), QString("Application")); // a script, not Mach-O
    QCOMPARE(sheet.value("Where:")->text(), bundle(MAIL));
    QCOMPARE(sheet.value("Version:")->text(), QString("2.4.1"));
    QCOMPARE(sheet.value("App Categories:")->text(), QString("Internet, Work"));
    // A row that does not apply to an app is absent, and value() then returns null, not a field
    // with an empty text.
    QVERIFY(!sheet.value("Number of apps:"));
    // Values can be selected and copied, not changed.
    auto* where = sheet.value("Where:");
    QVERIFY(where->isReadOnly());
    where->selectAll();
    QCOMPARE(where->selectedText(), bundle(MAIL));

    // No icon files: the default image. No category: "(none)".
    QVERIFY(!QFileInfo::exists(info.iconpath));
    const QImage shown = sheet.iconLabel()->pixmap().toImage();
    QVERIFY(!shown.isNull());
    // The default image is brought to the size the label really shows, with the same smooth
    // scaling, so that the two can be compared pixel by pixel.
    const QImage fallback = Visual::create_pixmap("macwnd").toImage().scaled(
        shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // QImage's comparison also looks at the pixel format, so both are converted to one format
    // first. Otherwise equal pictures could count as different.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             fallback.convertToFormat(QImage::Format_ARGB32));
    const AppInfo calc = Programs::get_app_info(CALC);
    PropertySheet lonely(controller_.get(), calc);
    QCOMPARE(lonely.value("App Categories:")->text(), QString("(none)"));

    // With its icon file, the app's own picture.
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The picture is saved at the path that the app's info already names, so the folder must exist
    // first. The sheet is built after the file is written, and the pixel at (32, 32) is from the
    // middle of the 64 by 64 picture.
    QDir().mkpath(QFileInfo(calc.iconpath).path());
    QVERIFY(red.save(calc.iconpath));
    PropertySheet drawn(controller_.get(), calc);
    QCOMPARE(drawn.iconLabel()->pixmap().toImage().pixelColor(32, 32), QColor(Qt::red));
}

void TestSearchAndSheets::app_sheet_shows_long_names_and_paths_whole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder"); // where the bundle lies
    const QString long_name =
        "Professional Audio Waveform Inspector and Restoration Suite Deluxe Edition";
    const QString deep = "/Applications/Vendor Tools/Audio Production/Restoration and Repair";
    QTest::newRow("long name") << "en_US" << long_name << "";
    QTest::newRow("deep path") << "en_US"
                               << "Sound Mender" << deep;
    // Other labels may leave the values a different width, so wrapping is also tried with a
    // translation.
    QTest::newRow("both, in German") << "de_DE" << long_name << deep;
    QTest::newRow("a word longer than a line")
        << "en_US"
        << "SupercalifragilisticexpialidociousAudioEnhancementPro"
        << "";
}

// A long name or path shows whole: the sheet keeps its width, breaks lines
// between words (inside a word only when the word alone is wider), and
// grows as high as the lines need.
void TestSearchAndSheets::app_sheet_shows_long_names_and_paths_whole() {
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    // The language must be set before the sheet is built, as its labels are looked up by their
    // translated text further down.
    Translation::init(Paths::catalogues(), locale);
    // A folder in the table begins with a slash, so plain joining gives a path. An empty one puts
    // the bundle straight into the temporary folder.
    const QString parent = apps_->path() + folder;
    QDir().mkpath(parent);
    const QString path = make_bundle(parent, name, {{"CFBundleIdentifier", "com.example.long"}});
    AppEntry entry;
    entry.appkey = "Long#com.example.long";
    entry.name = name;
    entry.path = path;
    Programs::app_data().appinfo.insert_or_assign(entry.appkey, entry);
    Programs::set_app_category(entry.appkey, "Internet");
    Programs::set_app_category(entry.appkey, "Work");

    PropertySheet sheet(controller_.get(), Programs::get_app_info(entry.appkey));
    sheet.show();
    // The sizes and line breaks below are read from the finished layout, so the sheet must be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.width(), 400);
    QVERIFY(sheet.height() >= 280);
    const QString where = Translation::text("Where:");
    // Both fields are cast to QWidget* so that the two pairs have one type, which the braced list
    // needs. The path goes through the same checks as the name.
    for (auto [value, text] : {std::pair{static_cast<QWidget*>(sheet.nameField()), name},
                               std::pair{static_cast<QWidget*>(sheet.value(where)), path}}) {
        QVERIFY2(shows_whole(value, text), qPrintable(text));
        QVERIFY(sheet.rect().contains(value->geometry()));
        // A line begins after a space or a slash, unless its word is too long.
        for (const int start : line_starts(value)) {
            // Looks at the character before the break: if "Sound Mender" broke at 6, position 5
            // would hold the space. Position 0 has none before it, and the overlong word has to
            // break inside itself, so both are left out.
            if (start > 0 && !text.contains("Supercali")) {
                const QChar before = text.at(start - 1);
                QVERIFY2(
                    before == ' ' || before == '/',
                    qPrintable(QString("%1: a line begins at \"%2\"").arg(text, text.mid(start))));
            }
        }
    }
    // The rows below are still inside the sheet.
    QVERIFY(sheet.rect().contains(sheet.launchOption("hideapp")->geometry()));
    // The language is shared by the process and cleanup() does not touch it, while other tests
    // compare English texts.
    Translation::reset();
}

void TestSearchAndSheets::app_versions_data() {
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("version");
    QTest::newRow("short version first")
        << QVariantMap{{"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "3101"}} << "3.1";
    QTest::newRow("bundle version") << QVariantMap{{"CFBundleVersion", "3101"}} << "3101";
    // An empty short version counts as absent, so the bundle version 7 is used and the result is
    // not an empty text.
    QTest::newRow("empty short version")
        << QVariantMap{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", "7"}} << "7";
    QTest::newRow("neither") << QVariantMap{{"CFBundleName", "X"}} << "";
    // A number where a text belongs gives an empty version; the 4 is not turned into "4".
    QTest::newRow("not a text") << QVariantMap{{"CFBundleShortVersionString", 4}} << "";
    QTest::newRow("no Info.plist") << QVariantMap{} << "";
}

void TestSearchAndSheets::app_versions() {
    QFETCH(QVariantMap, info);
    // The version is read from the bundle's folder, so no catalogue entry is needed. The rows can
    // share the name "Versioned" because init() makes a new parent folder for each.
    const QString folder = make_bundle(apps_->path(), "Versioned", info);
    QTEST(Programs::get_app_version(folder), "version");
}

// A pin and a launch option set before the sheet closes are both stored.
void TestSearchAndSheets::app_sheet_stores_pin_and_options() {
    // Held by pointer, as is the second sheet below, which has to be destroyed in the middle of
    // the test.
    auto sheet = std::make_unique<PropertySheet>(controller_.get(), Programs::get_app_info(SAFARI));
    sheet->show();
    QToolButton* pin = sheet->pinButton();
    QCOMPARE(pin->toolTip(), QString("Pin to Ombrix"));
    QTest::mouseClick(pin, Qt::LeftButton);
    QCOMPARE(pin->toolTip(), QString("Unpin from Ombrix"));
    QVERIFY(controller_->pinned_dirty);
    QCheckBox* background = sheet->launchOption("runbkgd");
    QVERIFY(!background->isChecked());
    background->click();
    sheet->close();

    // Emptying the catalogue and loading it again proves that the values reached the disk. Without
    // this the checks would pass on what was still in memory.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::is_pinned_app(SAFARI));
    const AppEntry* entry = Programs::app_record().appinfo.find(SAFARI);
    // The two options that were not clicked must stay off, so storing one does not spill over into
    // its neighbours.
    QVERIFY(entry->runbkgd && !entry->newinstc && !entry->hideapp);

    // A sheet replaced while open (deleted without closing) keeps its options too.
    auto replaced =
        std::make_unique<PropertySheet>(controller_.get(), Programs::get_app_info(MAIL));
    replaced->show();
    replaced->launchOption("hideapp")->click();
    // Destroys the sheet without a close(), so the destructor's path alone has to store the
    // option.
    replaced.reset();
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_record().appinfo.find(MAIL)->hideapp);

    // The next sheet shows them; unpinning flips the button back.
    PropertySheet again(controller_.get(), Programs::get_app_info(SAFARI));
    QVERIFY(again.launchOption("runbkgd")->isChecked());
    QCOMPARE(again.pinButton()->toolTip(), QString("Unpin from Ombrix"));
    QTest::mouseClick(again.pinButton(), Qt::LeftButton);
    QCOMPARE(again.pinButton()->toolTip(), QString("Pin to Ombrix"));
    // Unpinning takes effect in the catalogue at the click: the sheet is still open and nothing
    // has been loaded again.
    QVERIFY(!Programs::is_pinned_app(SAFARI));
}

void TestSearchAndSheets::option_stored_through_escape_reaches_the_next_launch() {
    PropertySheet sheet(controller_.get(), Programs::get_app_info(CALC));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    sheet.launchOption("newinstc")->click();
    sheet.launchOption("hideapp")->click();
    // Escape is a third way out of the sheet, beside close() and destruction, and must store the
    // options too.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QVERIFY(!sheet.isVisible());

    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QCOMPARE(Programs::launch(CALC), LaunchOutcome::STARTED);
    // The call is recorded with its arguments joined by '|': "-n" comes from newinstc, "-j" from
    // hideapp, and the bundle's path is last. Comparing the whole list also shows that "open" ran
    // once.
    QCOMPARE(tool_calls(tools_->path(), "open"), QStringList({"-n|-j|" + bundle(CALC)}));
}

void TestSearchAndSheets::category_sheet() {
    PropertySheet sheet(controller_.get(), Programs::get_app_category_info("Internet"));
    QCOMPARE(sheet.nameField()->text(), QString("Internet"));
    QCOMPARE(sheet.value("Kind:")->text(), QString("Application Category"));
    QCOMPARE(sheet.value("Number of apps:")->text(), QString("2"));
    // A category cannot be pinned here and has no launch options, so these accessors return null
    // and callers must check them before use.
    QVERIFY(!sheet.pinButton());
    QVERIFY(!sheet.launchOption("runbkgd"));
    QVERIFY(!sheet.iconLabel()->pixmap().isNull());
}

void TestSearchAndSheets::new_category_names_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<bool>("accepted");

    QTest::newRow("free name") << "Reading"
                               << "" << true;
    // An empty name is refused without a message, unlike the other refusals in this table.
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("taken") << "Work"
                           << "The app category name is already taken." << false;
    // Names are compared with regard to case, so "work" is free although "Work" exists.
    QTest::newRow("other letter case") << "work"
                                       << "" << true;
    QTest::newRow("single quote") << "Tom's"
                                  << "The app category name is invalid." << false;
    QTest::newRow("backslash") << "A\\B"
                               << "The app category name is invalid." << false;
    // The two rows stand on either side of the limit: 64 characters are accepted, 65 are not.
    QTest::newRow("64 characters") << QString(64, 'n') << "" << true;
    QTest::newRow("65 characters")
        << QString(65, 'n') << "The app category name is invalid." << false;
}

void TestSearchAndSheets::new_category_names() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, accepted);
    // Takes the plain default name, so the dialog has to offer the next one, "New App Category 1".
    Programs::create_app_category("New App Category");
    CreateAppCategoryDlg dlg(controller_.get(), CALC);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.windowTitle(), QString("New App Category"));
    QLineEdit* field = dlg.nameField();
    QCOMPARE(field->text(), QString("New App Category 1")); // the next free one
    QCOMPARE(field->selectedText(), field->text());
    QSignalSpy accepts(&dlg, &QDialog::accepted);

    // Typing replaces the selected default name.
    if (typed.isEmpty()) {
        // keyClicks() with an empty text would press nothing and leave the default name in place,
        // so the selection is deleted with Backspace.
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, typed);
    }
    QCOMPARE(field->text(), typed);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    if (!message.isEmpty()) {
        // The click has already returned while the message is still open, so the box can be
        // fetched from the dialog and answered from here.
        auto* box = qobject_cast<MessageBox*>(dlg.pendingQuestion());
        QVERIFY(box);
        QCOMPARE(box->textLabel()->text(), message);
        click_ok(box);
    }
    // The spy was set up before the click and counts the signal, so a refused name must give none
    // and an accepted one no more than one.
    QCOMPARE(accepts.size(), accepted ? 1 : 0);
    QCOMPARE(dlg.isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(dlg.getResults(), QVariantMap({{"appkey", CALC}, {"new_appcat", typed}}));
    } else {
        // A fresh default name, selected, ready to be typed over.
        QCOMPARE(field->text(), QString("New App Category 1"));
        QCOMPARE(field->selectedText(), field->text());
    }
}

void TestSearchAndSheets::new_category_cancel_and_escape_create_nothing() {
    const QStringList before = Programs::get_app_categories();
    // Both ways out get a fresh dialog with a name already typed, so there is something that could
    // wrongly be created. The categories are compared once, after both.
    for (const bool escape : {false, true}) {
        CreateAppCategoryDlg dlg(controller_.get(), CALC);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClicks(dlg.nameField(), "Never");
        if (escape) {
            QTest::keyClick(dlg.nameField(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        }
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    QCOMPARE(Programs::get_app_categories(), before);
}

// The app went away (a folder change the menu saw) while the dialog was
// open: accepting it tells so and makes no category, not an empty one.
void TestSearchAndSheets::new_category_for_an_app_gone_meanwhile_makes_nothing() {
    QWidget front;
    DialogHost host(front);
    host.createCategoryForApp(controller_.get(), controller_->userPrefSignals(), CALC);
    const QPointer<CreateAppCategoryDlg> dlg = host.newAppCategoryDlg();
    QVERIFY(dlg && dlg->isVisible());
    // The app is removed behind the open dialog's back, then the change is saved and the menu
    // rebuilt. The dialog still holds the key CALC, which no longer leads to an entry.
    QVERIFY(Programs::app_data().appinfo.erase(CALC));
    QVERIFY(Programs::save_app_data());
    controller_->rebuildAppMenu();
    // Taken after the removal, so the later comparison shows what accepting the dialog did and
    // nothing else.
    const QStringList before = Programs::get_app_categories();

    dlg->nameField()->setText("Numbers");
    QTest::keyClick(dlg->nameField(), Qt::Key_Return);
    auto* box = qobject_cast<MessageBox*>(dlg->pendingQuestion());
    QVERIFY(box);
    QCOMPARE(box->textLabel()->text(), QString("“Calculator” is no longer installed."));
    QCOMPARE(box->informativeLabel()->text(), QString("No app category was created."));
    click_ok(box);
    // The host may have deleted the dialog by now or just hidden it. The QPointer is tested first,
    // because it turns null on deletion and must not be followed then.
    QTRY_VERIFY(!dlg || !dlg->isVisible());
    QCOMPARE(Programs::get_app_categories(), before);
    QVERIFY(!controller_->appcats_dirty);
    // The stored data is checked as well as the memory, so a category saved by mistake would be
    // found.
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(!Programs::app_category_exists("Numbers"));
}

// The controller's side: "Add to New Category..." without an organizer, the
// search window and the sheets, each replacing the one before.
void TestSearchAndSheets::controller_opens_and_replaces_them() {
    QWidget front;
    DialogHost host(front);
    UserPrefSignals* signals_of = controller_->userPrefSignals();

    host.createCategoryForApp(controller_.get(), signals_of, CALC);
    const QPointer<CreateAppCategoryDlg> dlg = host.newAppCategoryDlg();
    QVERIFY(dlg && dlg->isVisible());
    // Asked again while it is open: the same dialog, for the app it was opened for.
    host.createCategoryForApp(controller_.get(), signals_of, MAIL);
    // The second request, for Mail, must not redirect the open dialog; otherwise the name being
    // typed would end up with the wrong app.
    QCOMPARE(host.newAppCategoryDlg(), dlg.data());
    QCOMPARE(dlg->appKey(), CALC);
    dlg->nameField()->setText("Numbers");
    QTest::keyClick(dlg->nameField(), Qt::Key_Return);
    // find() gives null if the category is missing. The empty list put in its place makes the
    // comparison fail with a readable message instead of crashing.
    QCOMPARE(Programs::app_record().apps.find("Numbers")
                 ? *Programs::app_record().apps.find("Numbers")
                 : QStringList(),
             QStringList({CALC}));
    QVERIFY(controller_->appcats_dirty);
    Programs::reset();
    QVERIFY(Programs::load_app_data());
    QVERIFY(Programs::app_category_exists("Numbers")); // stored
    // An app the catalogue does not know: nothing opens.
    QTRY_VERIFY(!dlg);
    host.createCategoryForApp(controller_.get(), signals_of, "Nope#x");
    QVERIFY(!host.newAppCategoryDlg());

    host.appSearch(controller_.get());
    const QPointer<SearchAppDlg> first_search = host.searchDlg();
    QVERIFY(first_search && first_search->isVisible());
    host.appSearch(controller_.get());
    // Checked without waiting: the earlier window must already be destroyed when appSearch()
    // returns, so two are not left open together.
    QVERIFY(!first_search);
    QVERIFY(host.searchDlg()->isVisible());

    capture_stdout([&] { host.openAppProperties(controller_.get(), MAIL); });
    const QPointer<PropertySheet> sheet = host.propertySheet();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
    QCOMPARE(sheet->nameField()->text(), QString("Mail"));
    host.openAppCatProperties(controller_.get(), "Work");
    QVERIFY(!sheet);
    // Work holds Mail alone, hence 1. An app's sheet and a category's sheet share one place in the
    // host, so opening either replaces the other.
    QCOMPARE(host.propertySheet()->value("Number of apps:")->text(), QString("1"));
    const QPointer<PropertySheet> category = host.propertySheet();
    host.openAppProperties(controller_.get(), "Nope#x");
    host.openAppCatProperties(controller_.get(), "Nope");
    QCOMPARE(host.propertySheet(), category.data()); // unknown: nothing replaced
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSearchAndSheets)
#include "tst_search_and_sheets.moc"
