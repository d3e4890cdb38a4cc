/*
 * Builds the catalogue that the organizer's tests run on, opens the dialog over it, and reads and
 * drives its widgets. The list helpers identify a row by the app or category key in its
 * Qt::UserRole data, not by its text. setUpCatalogue has to run before open, which hands the
 * dialog the controller made there; tearDownCatalogue undoes the set-up once the test has let go
 * of the dialog.
 */
#include "OrganizerFixture.h"

#include "core/Application.h"
#include "dialogs/Visual.h"
#include "programs/Icons.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace TestSupport;

namespace OrganizerFixture {

// Modes other than APPS, SETTINGS among them, give the categories prefix.
QString pane_prefix(OrganizerDlgMode pane) {
    return pane == APPS ? QStringLiteral("app-pane") : QStringLiteral("cat-pane");
}

// The bundle id is what follows the first # of the key: Mail#com.example.mail gives
// com.example.mail. The path comes from the name, so a key with an escaped name still gets a
// readable path.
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

// The first row with the key, or null; the item still belongs to the list.
QListWidgetItem* row_of(const QListWidget* list, const QString& key) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == key) {
            return list->item(row);
        }
    }
    return nullptr;
}

QString current_key(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
}

QStringList members(const QString& category) {
    const QStringList* list = Programs::app_record().apps.find(category);
    // The marker keeps a category that does not exist apart from one that is empty, so a test
    // expecting an empty list fails on a missing category.
    return list ? *list : QStringList{"(no such category)"};
}

QLineEdit* open_editor(const QListWidget* list) {
    // Item views make their editors children of the viewport. isVisible also needs the ancestors
    // to be shown, so a list on a hidden pane gives null.
    for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

void type_into_editor(QListWidget* list, const QString& text) {
    QLineEdit* editor = open_editor(list);
    // On failure this returns from the helper only: the test is marked as failed, but its caller
    // runs on.
    QVERIFY2(editor, "an in-place editor is open");
    editor->selectAll();
    if (text.isEmpty()) {
        // keyClicks sends nothing for an empty text, which would leave the old name in place;
        // Backspace deletes the selection.
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(editor, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the edit once back in the loop
}

QString edited_text(const QListWidget* list) {
    const QLineEdit* editor = open_editor(list);
    return editor ? editor->text() : QString();
}

void click_box(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The dialog must hold a button box with an Ok button.
void click_ok(QDialog* box) {
    QPushButton* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

QDialog* waiting_question(const QWidget& organizer) {
    // An answered one is deleted later; until then it is hidden.
    for (QDialog* question : organizer.findChildren<QDialog*>()) {
        if (question->isVisible()) {
            return question;
        }
    }
    return nullptr;
}

void OrganizerTest::setUpCatalogue() {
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
    // An empty list, not an absent one, so that members gives no marker for Work.
    data.apps.insert_or_assign("Work", QStringList{});
    data.pinned_apps = {SAFARI};
    data.hidden_apps = {SECRET};
    data.recent = {MAIL, CHESS};
    Programs::set_app_data(std::move(data));
    QVERIFY(Programs::save_app_data());
    // Made last: QVERIFY returns early when the save fails, and controller_ then stays null.
    controller_ = std::make_unique<RecordingController>();
}

// Takes things down in roughly the reverse order of setUpCatalogue. The home goes last, so that it
// still exists while icons are waited for and the shared state is reset.
void OrganizerTest::tearDownCatalogue() {
    controller_.reset();
    Programs::wait_for_icons(); // the lists asked for icons of apps that have none
    Programs::reset();
    Visual::reset();
    home_.reset();
}

// The caller owns the dialog, which holds a plain pointer to the controller, so it should be
// destroyed before tearDownCatalogue. It is shown at once, since open_editor and waiting_question
// find visible widgets only.
std::unique_ptr<OrganizerDlg> OrganizerTest::open(OrganizerDlgMode mode, const QString& key) {
    auto dlg = std::make_unique<OrganizerDlg>(controller_.get(), controller_->userPrefSignals(),
                                              mode, key);
    dlg->show();
    return dlg;
}

} // namespace OrganizerFixture
