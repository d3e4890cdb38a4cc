// The search window under a real X server with real keys (xdotool), as a
// user meets it: the keys stay in the field, Up and Down choose the row,
// letters typed in the list go on into the field, an empty result says so,
// and hidden apps are found and marked.

#include "BackEndSupport.h"
#include "RealInput.h"
#include "RecordingController.h"
#include "Windows.h"
#include "core/Application.h"
#include "dialogs/SearchAppDlg.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

using namespace RealInput;
using namespace TestSupport;

namespace {

const QString KEYNOTE = "Keynote#com.example.keynote";
const QString NOTES = "Notes#com.example.notes";
const QString NOVA = "Nova#com.example.nova";
const QString CALC = "Calculator#com.example.calculator";
const QString SECRET = "Secret+Tool#com.example.secret"; // hidden

int current_row(const QTreeWidget* list) {
    return list->indexOfTopLevelItem(list->currentItem());
}

} // namespace

class TestSearchXvfb : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<RecordingController> controller_;
    std::unique_ptr<SearchAppDlg> dlg_;

    QLineEdit* field() const { return dlg_->searchBox()->field(); }
    QTreeWidget* results() const { return dlg_->results(); }

private slots:
    void init();
    void cleanup();

    void down_chooses_the_next_row_and_return_launches_it();
    void letters_typed_in_the_list_go_into_the_field();
    void an_empty_result_says_so();
    void hidden_apps_are_found_and_marked();
};

void TestSearchXvfb::init() {
    home_ = std::make_unique<BackEndHome>();
    capture_stdout([] { Application::init(); });
    Programs::reset();
    AppData data;
    for (const auto& [key, name] :
         {std::pair{KEYNOTE, "Keynote"}, std::pair{NOTES, "Notes"}, std::pair{NOVA, "Nova"},
          std::pair{CALC, "Calculator"}, std::pair{SECRET, "Secret Tool"}}) {
        AppEntry entry;
        entry.appkey = key;
        entry.name = name;
        entry.path = "/Applications/" + QString(name) + ".app";
        data.appinfo.insert_or_assign(key, entry);
    }
    data.hidden_apps = {SECRET};
    Programs::set_app_data(std::move(data));
    QVERIFY(Programs::save_app_data());
    controller_ = std::make_unique<RecordingController>();
    dlg_ = std::make_unique<SearchAppDlg>(controller_.get());
    dlg_->show();
    Visual::centre_on_screen(dlg_.get());
    dlg_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    QTRY_VERIFY(field()->hasFocus());
}

void TestSearchXvfb::cleanup() {
    dlg_.reset();
    controller_.reset();
    Programs::wait_for_icons();
    Programs::reset();
    Visual::reset();
    home_.reset();
}

// "no" finds Notes and Nova (a word starts with it) before Keynote; the
// first is current; Down takes the next row at once, shown as chosen while
// the keys stay in the field; Return launches that row.
void TestSearchXvfb::down_chooses_the_next_row_and_return_launches_it() {
    type("no");
    QTRY_COMPARE(field()->text(), QString("no"));
    QTRY_COMPARE(shown_names(results()), QStringList({"Notes", "Nova", "Keynote"}));
    QCOMPARE(current_row(results()), 0);

    key("Down");
    QTRY_COMPARE(current_row(results()), 1);
    QVERIFY(field()->hasFocus());
    QTreeWidgetItem* chosen = results()->currentItem();
    QVERIFY(chosen->isSelected());
    // Drawn in the highlight colour, though the list has no focus.
    const QRect row = results()->visualItemRect(chosen);
    QVERIFY(results()->viewport()->rect().contains(row));
    const QColor highlight = results()->palette().color(QPalette::Active, QPalette::Highlight);
    QTRY_COMPARE(
        results()->viewport()->grab().toImage().pixelColor(row.right() - 3, row.center().y()),
        highlight);

    key("Down");
    QTRY_COMPARE(current_row(results()), 2);
    // Down on the last row stays there: Up after it (the keys come in
    // order) leads to the row before the last, from nowhere else.
    key("Down");
    key("Up");
    QTRY_COMPARE(current_row(results()), 1);
    QVERIFY(field()->hasFocus());
    key("Return");
    QTRY_COMPARE(controller_->launched, QStringList({NOVA}));
    QTRY_VERIFY(!dlg_->isVisible());
}

// The list may get the keys (Tab); what is typed there still refines the
// search.
void TestSearchXvfb::letters_typed_in_the_list_go_into_the_field() {
    type("n");
    QTRY_VERIFY(results()->isVisible());
    key("Tab");
    QTRY_VERIFY(results()->hasFocus());
    type("ot");
    QTRY_COMPARE(field()->text(), QString("not"));
    QTRY_COMPARE(shown_names(results()), QStringList({"Notes", "Keynote"}));
    QVERIFY(field()->hasFocus());
    key("Tab");
    QTRY_VERIFY(results()->hasFocus());
    key("BackSpace");
    QTRY_COMPARE(field()->text(), QString("no"));
    key("Return");
    QTRY_COMPARE(controller_->launched, QStringList({NOTES}));
}

// Nothing found: the window says so, as the menu's filter does, and
// Return launches nothing; Escape clears.
void TestSearchXvfb::an_empty_result_says_so() {
    type("zqx");
    QTRY_COMPARE(field()->text(), QString("zqx"));
    auto* note = dlg_->findChild<QLabel*>("search-no-match");
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), QString("No apps match"));
    QVERIFY(!results()->isVisible());
    QVERIFY(note->geometry().bottom() <= dlg_->height());
    // Return, then Escape: once the field is cleared, Return has been
    // taken, and it launched nothing and closed nothing.
    key("Return");
    key("Escape");
    QTRY_COMPARE(field()->text(), QString());
    QVERIFY(controller_->launched.isEmpty());
    QVERIFY(dlg_->isVisible());
    QVERIFY(!note->isVisible());
    type("calc");
    QTRY_VERIFY(results()->isVisible());
    QVERIFY(!note->isVisible());
}

// A hidden app is found, as the menu's filter finds it, marked as hidden,
// and can be launched.
void TestSearchXvfb::hidden_apps_are_found_and_marked() {
    type("secret");
    QTRY_COMPARE(shown_names(results()), QStringList({"Secret Tool (hidden)"}));
    key("Return");
    QTRY_COMPARE(controller_->launched, QStringList({SECRET}));
}

QTEST_MAIN(TestSearchXvfb)
#include "tst_search_xvfb.moc"
