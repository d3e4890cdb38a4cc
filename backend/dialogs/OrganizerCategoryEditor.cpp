/*
 * Creates, renames and deletes app categories, and keeps the category lists of both panes in step
 * with the catalogue. act() takes the button actions: a new category goes to create(), a rename
 * opens the row's editor, and a delete goes to deleteCategory(), after a question if the
 * preference asks for one. rename() takes the text the user typed, stores it or puts the old name
 * back. A row's key holds the stored name while its text may hold an unfinished edit, so rows are
 * found by key. The shared edit state in the context records which category is being edited, from
 * which pane, and whether a dialog is open.
 */
#include "dialogs/OrganizerCategoryEditor.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Prefs.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/DialogController.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OrganizerAppsPane.h"
#include "dialogs/OrganizerCategoriesPane.h"
#include "dialogs/OrganizerContext.h"
#include "dialogs/OrganizerParts.h"
#include "dialogs/OrganizerSettingsPane.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "translation/Translation.h"

#include <QListWidget>

using namespace OrganizerParts;

OrganizerCategoryEditor::OrganizerCategoryEditor(OrganizerContext* context,
                                                 OrganizerCategoriesPane* categories,
                                                 OrganizerAppsPane* apps,
                                                 const OrganizerSettingsPane* settings,
                                                 QWidget* window)
    : QObject(window), ctx_(context), categories_(categories), apps_(apps), settings_(settings),
      window_(window) {}

// Any pane other than ORGANIZE_CATEGORIES gets the apps pane's list, so act() turns SETTINGS away
// before it asks.
QListWidget* OrganizerCategoryEditor::categoryList(OrganizerDlgMode pane) const {
    return pane == OrganizerDlgMode::ORGANIZE_CATEGORIES ? categories_->categoryList()
                                                         : apps_->categoryList();
}

// Adding needs no current row, while the other actions work on the current category and do nothing
// without one. An action that is neither ADD nor RENAME is treated as a delete.
void OrganizerCategoryEditor::act(int action, OrganizerDlgMode pane) {
    if (pane == OrganizerDlgMode::SETTINGS) {
        return;
    }
    QListWidget* list = categoryList(pane);
    if (action == ADD) {
        // An empty category in either pane; the apps pane's check box puts
        // its app in (the menu's "Add to New Category..." makes one holding
        // its app).
        create(pane, false);
        return;
    }
    QListWidgetItem* item = list->currentItem();
    if (!item) {
        return;
    }
    const QString name = key_of(item);
    if (action == RENAME) {
        // Recorded before the editor opens. The typed name comes back later, through the list's
        // itemChanged signal.
        ctx_->edit.appcat_name = item->text();
        ctx_->edit.editfrompane = pane;
        Application::log(QStringLiteral("OrganizerDlg.manageAppCatBtnClicked(): Start editing app "
                                        "category '%1' from pane %2 (0=Categories, 1=Apps)")
                             .arg(name)
                             .arg(static_cast<int>(pane)));
        list->editItem(item);
        return;
    }
    if (!Prefs::get(settings_->prefs(), Prefs::CONFIRM_DELETE_APPCAT)) {
        deleteCategory(name);
        return;
    }
    // Stays set while the question is open; deleteCategory() clears it on yes, the else branch
    // below on no.
    ctx_->edit.isbusy = true;
    auto* confirm = new ConfirmDelete(
        window_, Translation::text("Are you sure you want to delete the app category ") +
                     QStringLiteral("\"%1\"?").arg(name));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer arrives here later. The name is captured by value, as
    // the current row may be another one by then.
    connect(confirm, &QDialog::finished, this, [this, name](int result) {
        if (result == QDialog::Accepted) {
            deleteCategory(name);
        } else {
            ctx_->edit.isbusy = false;
        }
    });
    confirm->open();
}

// Deletes a category without asking and takes its row out of both lists.
void OrganizerCategoryEditor::deleteCategory(const QString& name) {
    // Changes marks only; the record is left to the edit below.
    categories_->uncheckAllApps();
    try {
        const OrganizerContext::OwnChange own(*ctx_);
        Edits::delete_category(name);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.deleteAppCategory(): ") + error.message());
    }
    // Each list moves its current row as lists do; each pane follows it.
    for (QListWidget* list : {categories_->categoryList(), apps_->categoryList()}) {
        if (QListWidgetItem* item = row_with_key(list, name)) {
            // takeItem() hands the row over to the caller, so it has to be deleted here.
            delete list->takeItem(list->row(item));
        }
    }
    // The panes are redrawn once both rows are gone, so the marks and buttons belong to the
    // categories that are current now.
    categories_->refreshChecks();
    apps_->refresh();
    ctx_->edit.isbusy = false;
}

// Makes a category under a generated name and opens its row for editing, so the user can type the
// real name. With checked set in ORGANIZE_APPS mode, the current app is put into it as well; in
// ORGANIZE_CATEGORIES mode checked has no effect and the category starts empty.
void OrganizerCategoryEditor::create(OrganizerDlgMode mode, bool checked) {
    if (mode == OrganizerDlgMode::SETTINGS) {
        return;
    }
    ctx_->edit.editfrompane = mode;
    const QString name = Programs::get_new_app_category_name();
    QListWidget* cat_list = categories_->categoryList();
    QListWidget* app_cats = apps_->categoryList();
    QListWidgetItem* cat_row = nullptr;
    QListWidgetItem* app_pane_row = nullptr;
    {
        // Covers the new rows and the marks below. Unsuppressed, the check mark on the new row
        // would be applied as a user's tick on top of the membership change made here.
        const OrganizerContext::Suppress suppress(*ctx_);
        try {
            const OrganizerContext::OwnChange own(*ctx_);
            Edits::create_category(name);
        } catch (const OmbrixError& error) {
            Application::log(QStringLiteral("OrganizerDlg.createAppCategory(): ") +
                             error.message());
            ctx_->edit.editfrompane.reset();
            return;
        }

        // In both lists at its place in the menu's order.
        followCategories();
        // Looked up after both lists were updated, as followCategories() is what adds the rows.
        cat_row = row_with_key(cat_list, name);
        app_pane_row = row_with_key(app_cats, name);
        if (!cat_row || !app_pane_row) {
            return; // not a category the catalogue shows
        }
        cat_list->setCurrentItem(cat_row); // every app row unchecked: no members yet
        app_cats->setCurrentItem(app_pane_row);

        const std::optional<QString> appkey = apps_->currentApp();
        // The marks are set if the record really changed, so they never show a membership that was
        // refused.
        if (mode == OrganizerDlgMode::ORGANIZE_APPS && checked && appkey &&
            ctx_->changeMembership(*appkey, name, true)) {
            app_pane_row->setCheckState(Qt::Checked);
            categories_->setAppChecked(*appkey, true);
        }
    }
    categories_->refreshChecks();
    apps_->updateButtons();
    // Set before the editor opens, so the edit state already names the new category.
    ctx_->edit.appcat_name = name;
    QListWidget* list = mode == OrganizerDlgMode::ORGANIZE_CATEGORIES ? cat_list : app_cats;
    QListWidgetItem* row = mode == OrganizerDlgMode::ORGANIZE_CATEGORIES ? cat_row : app_pane_row;
    list->scrollToItem(row);
    list->editItem(row);
}

// Called with the typed text already in the row and the old name still in its key. A name that is
// taken or invalid is refused with a message; if storing it fails, the old text comes back without
// one.
void OrganizerCategoryEditor::rename(QListWidgetItem* item, const QString& old_name,
                                     const QString& new_name) {
    QListWidget* list = item->listWidget();
    QListWidget* cat_list = categories_->categoryList();
    ctx_->edit.editfrompane =
        list == cat_list ? OrganizerDlgMode::ORGANIZE_CATEGORIES : OrganizerDlgMode::ORGANIZE_APPS;
    if (Programs::app_category_exists(new_name)) {
        refuseName(item, old_name, Translation::text("The app category name is already taken."),
                   Translation::text("Please choose a different name."));
        return;
    }
    if (!Programs::is_valid_app_category_name(new_name)) {
        refuseName(item, old_name, Translation::text("The app category name is invalid."),
                   QString());
        return;
    }
    try {
        const OrganizerContext::OwnChange own(*ctx_);
        Edits::rename_category(old_name, new_name);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.renameCategory(): ") + error.message());
        // Putting the text back raises itemChanged again, and with text and key equal the apps
        // pane would read it as a check mark.
        const OrganizerContext::Suppress suppress(*ctx_);
        item->setText(old_name);
        return;
    }
    {
        const OrganizerContext::Suppress suppress(*ctx_);
        // The key moves to the new name only after the edit was stored. Left at the old one, the
        // next change to this row would look like another rename.
        item->setData(KEY_ROLE, new_name);
        QListWidget* other = list == cat_list ? apps_->categoryList() : cat_list;
        if (QListWidgetItem* row = row_with_key(other, old_name)) {
            // Between these two calls the text and key of the row differ, which its pane would
            // report as a user's rename if it weren't suppressed.
            row->setText(new_name);
            row->setData(KEY_ROLE, new_name);
        }
    }
    ctx_->edit.appcat_name = new_name;
    ctx_->edit.editfrompane.reset();
    categories_->refreshChecks();
    // The renamed row moves to its place in the menu's order once the edit
    // that renamed it has ended (the view still holds its editor now).
    QMetaObject::invokeMethod(this, &OrganizerCategoryEditor::followCategories,
                              Qt::QueuedConnection);
}

// Explains why a name was refused and puts the old one back once the box is closed. Until then the
// row keeps the typed text and isbusy stays set.
void OrganizerCategoryEditor::refuseName(QListWidgetItem* item, const QString& old_name,
                                         const QString& text, const QString& informative) {
    ctx_->edit.isbusy = true;
    auto* box = new MessageBox(window_, text, informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Found again when the box is answered: the row still carries the old
    // name as its key, wherever it has moved meanwhile.
    QListWidget* list = item->listWidget();
    connect(box, &QDialog::finished, this, [this, list, old_name] {
        if (QListWidgetItem* edited = row_with_key(list, old_name)) {
            const OrganizerContext::Suppress suppress(*ctx_);
            edited->setText(old_name);
        }
        ctx_->edit.isbusy = false;
    });
    box->open();
}

// Gives both lists the same names in the same order. Rows new to the apps pane are made with a
// check box, those of the categories pane without.
void OrganizerCategoryEditor::followCategories() {
    const QStringList names = ctx_->controller()->getAppCategories();
    ctx_->followCategories(categories_->categoryList(), names, false);
    ctx_->followCategories(apps_->categoryList(), names, true);
}
