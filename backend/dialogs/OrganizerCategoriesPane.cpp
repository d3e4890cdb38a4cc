/*
 * Shows the categories beside a checkable app list and lets the user tick the apps that the
 * current category holds. The category being worked on is the current row of list_; no separate
 * field keeps it. refreshChecks() reads that category's members from the app data and sets the
 * marks, and it has to run after each refill, because refilled rows start unchecked. User ticks
 * and the Select and Deselect buttons go through changeMembership() on the shared context, and a
 * change that took is announced with membershipChanged. Marks set by code are set under
 * OrganizerContext::Suppress, so they aren't taken for the user's.
 */
#include "dialogs/OrganizerCategoriesPane.h"

#include "dialogs/AppMatching.h"
#include "dialogs/DialogController.h"
#include "dialogs/MatchedLetters.h"
#include "dialogs/OrganizerContext.h"
#include "dialogs/OrganizerParts.h"
#include "dialogs/SearchBox.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using namespace OrganizerParts;

OrganizerCategoriesPane::OrganizerCategoriesPane(OrganizerContext* context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName("categories-pane");
    const QStringList categories = ctx_->controller()->getAppCategories();

    list_ = list_widget("cat-pane-appcats", 190, this);
    // Double clicks are handled by the itemDoubleClicked connection below, which has to record the
    // category and pane before the editor opens.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->installEventFilter(this);
    for (const QString& name : categories) {
        list_->addItem(new_category_row(name, false));
    }
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(Translation::text("Categories:"), this));
    left->addWidget(list_, 1);
    left->addWidget(category_actions(QStringLiteral("cat-pane"), this,
                                     [this](int action) { emit categoryActionClicked(action); }));

    search_ = new SearchBox(
        QStringLiteral("apps-srch"), Translation::text("Search apps"),
        [this](const QString& text) { searchChanged(text); }, [this] { searchReset(); }, this);
    apps_ = list_widget("cat-pane-apps", 290, this);
    apps_->setItemDelegate(new MatchedLetters::Delegate(apps_)); // a search's letters bold
    apps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows start unchecked; the marks come with refreshChecks(), once a category is current.
    ctx_->fillAppList(apps_, {AppMatching::listed_apps(ctx_->appdata()), {}}, true);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(new QLabel(Translation::text("Apps:"), this));
    middle->addWidget(search_);
    middle->addWidget(apps_, 1);

    select_ = side_button(Translation::text("Select"), this);
    select_->setObjectName("cat-pane-select");
    deselect_ = side_button(Translation::text("Deselect"), this);
    deselect_->setObjectName("cat-pane-deselect");
    lay_out_pane(this, left, middle, select_, deselect_, 48);

    // Runs under suppression too, so the app marks also follow when code moves the current
    // category, for instance after a row was removed.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        ctx_->edit.appcat_name = current ? current->text() : QString();
        refreshChecks();
    });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (ctx_->suppressed()) {
            return;
        }
        // The key keeps the name from before the edit, so a difference means a rename: key "Games"
        // with text "Play" emits categoryTextEdited. Other item changes, such as a new icon, leave
        // the two equal and are ignored.
        const QString old_name = key_of(item);
        if (item->text() != old_name) {
            emit categoryTextEdited(item, old_name, item->text());
        }
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ctx_->edit.appcat_name = item->text();
        ctx_->edit.editfrompane = OrganizerDlgMode::ORGANIZE_CATEGORIES;
        list_->editItem(item);
    });
    connect(apps_, &QListWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(apps_, &QListWidget::itemChanged, this, &OrganizerCategoriesPane::appCheckChanged);
    connect(select_, &QPushButton::clicked, this, [this] { select(true); });
    connect(deselect_, &QPushButton::clicked, this, [this] { select(false); });
}

bool OrganizerCategoriesPane::eventFilter(QObject* watched, QEvent* event) {
    // Delete (or Backspace) on the category list removes its current
    // category, as the remove button does.
    if (event->type() == QEvent::KeyPress && watched == list_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            emit removeKeyPressed();
            // Consumes the key, so the list doesn't handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An empty name picks the first category and leaves the focus where it is; a given name also takes
// the focus. A name without a row keeps the current category.
void OrganizerCategoriesPane::selectCategory(const QString& name) {
    if (list_->count() == 0) {
        return;
    }
    if (name.isEmpty()) {
        list_->setCurrentRow(0);
    } else if (QListWidgetItem* item = row_with_key(list_, name)) {
        list_->setCurrentItem(item);
        list_->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
    // Called directly because setting a row that is already current raises no signal, and the
    // marks may still be out of date.
    refreshChecks();
    if (!name.isEmpty()) {
        list_->setFocus();
    }
}

void OrganizerCategoriesPane::selectFirstCategory() {
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
}

// Makes the app marks match the current category. Without a category, or with one the app data
// doesn't know, the member set is empty and the rows end up unchecked.
void OrganizerCategoriesPane::refreshChecks() {
    const QString category = key_of(list_->currentItem());
    const QStringList* list = category.isEmpty() ? nullptr : ctx_->appdata().apps.find(category);
    // Copied into a set so that each row needs one hash lookup instead of a walk through the
    // member list.
    const QSet<QString> members =
        list ? QSet<QString>(list->cbegin(), list->cend()) : QSet<QString>();
    {
        // Without this, appCheckChanged() would take each changed mark for the user's and try to
        // apply it to the category.
        const OrganizerContext::Suppress suppress(*ctx_);
        for (int row = 0; row < apps_->count(); ++row) {
            QListWidgetItem* item = apps_->item(row);
            const Qt::CheckState state =
                members.contains(key_of(item)) ? Qt::Checked : Qt::Unchecked;
            // Rows that already show the right mark are left alone. With members a and c, and
            // marks on a and b, row a is skipped, b is cleared and c is checked.
            if (item->checkState() != state) {
                item->setCheckState(state);
            }
        }
    }
    updateButtons();
}

// Sets the mark alone; neither the record nor the buttons change, so a caller that needs the
// buttons right calls updateButtons() afterwards. An app without a row, such as one a search
// leaves out, is skipped.
void OrganizerCategoriesPane::setAppChecked(const QString& appkey, bool checked) {
    if (QListWidgetItem* row = row_with_key(apps_, appkey)) {
        const OrganizerContext::Suppress suppress(*ctx_);
        row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Clears the marks and leaves the record alone. Unsuppressed, clearing them would take the apps
// out of the current category one by one.
void OrganizerCategoriesPane::uncheckAllApps() {
    const OrganizerContext::Suppress suppress(*ctx_);
    for (int row = 0; row < apps_->count(); ++row) {
        apps_->item(row)->setCheckState(Qt::Unchecked);
    }
}

void OrganizerCategoriesPane::showMembership(const QString& appkey, const QString& category,
                                             bool member) {
    // The list shows one category's members at a time. A change to another category needs nothing
    // here, as refreshChecks() reads the record when that category becomes current.
    if (key_of(list_->currentItem()) != category) {
        return;
    }
    setAppChecked(appkey, member);
    updateButtons();
}

// Brings the rows in line with the app data while keeping the search. If the list is refilled its
// marks are blank until refreshChecks() runs.
void OrganizerCategoriesPane::followApps() {
    ctx_->followApps(apps_, search_->text(), true);
}

// Clears the search when its field has the focus and holds text; false tells the caller there was
// nothing to clear.
bool OrganizerCategoriesPane::clearSearch() {
    if (!search_->hasFocus() || search_->text().isEmpty()) {
        return false;
    }
    search_->clear();
    searchReset();
    return true;
}

void OrganizerCategoriesPane::applyStyle() {
    const QIcon folder = Visual::create_icon_16(QStringLiteral("appcat16"));
    const OrganizerContext::Suppress suppress(*ctx_);
    for (int row = 0; row < list_->count(); ++row) {
        list_->item(row)->setIcon(folder);
    }
    search_->reloadStyleSheet();
}

// Needs a current app and a current category. A checked app offers Deselect, an unchecked one
// Select.
void OrganizerCategoriesPane::updateButtons() {
    const QListWidgetItem* app = apps_->currentItem();
    if (!app || !list_->currentItem()) {
        select_->setEnabled(false);
        deselect_->setEnabled(false);
        return;
    }
    const bool checked = app->checkState() == Qt::Checked;
    select_->setEnabled(!checked);
    deselect_->setEnabled(checked);
}

// Applies the check mark the user just set on an app row to the current
// category, and tells the apps pane.
void OrganizerCategoriesPane::appCheckChanged(QListWidgetItem* item) {
    // Marks set by code already match the record or are applied by the code that set them.
    if (ctx_->suppressed()) {
        return;
    }
    const QString category = key_of(list_->currentItem());
    const QString appkey = key_of(item);
    const bool checked = item->checkState() == Qt::Checked;
    if (category.isEmpty() || !ctx_->changeMembership(appkey, category, checked)) {
        // No category to apply it to, or nothing changed: the mark shows the record.
        const OrganizerContext::Suppress suppress(*ctx_);
        // The click has already flipped the mark, so it is set again from the record: a tick made
        // with no current category goes back to unchecked.
        item->setCheckState(
            !category.isEmpty() && ctx_->isMember(appkey, category) ? Qt::Checked : Qt::Unchecked);
        updateButtons();
        return;
    }
    emit membershipChanged(appkey, category, checked);
    updateButtons();
}

// Does for the current app what a click on its check box does. The record is changed first, so if
// the change doesn't take the mark stays as it was.
void OrganizerCategoriesPane::select(bool select) {
    QListWidgetItem* item = apps_->currentItem();
    const QString category = key_of(list_->currentItem());
    if (!item || category.isEmpty()) {
        return;
    }
    if (!ctx_->changeMembership(key_of(item), category, select)) {
        return;
    }
    {
        // Otherwise appCheckChanged() would run for this mark and apply the same change again.
        const OrganizerContext::Suppress suppress(*ctx_);
        item->setCheckState(select ? Qt::Checked : Qt::Unchecked);
    }
    emit membershipChanged(key_of(item), category, select);
    updateButtons();
}

// Refills the app list for the search text. The current category stays, so its marks can be set
// again on the new rows.
void OrganizerCategoriesPane::searchChanged(const QString& text) {
    const OrganizerContext::ShownApps shown = ctx_->shownApps(text);
    const QStringList& keys = shown.keys;
    ctx_->fillAppList(apps_, shown, true);
    // Text of blanks alone doesn't bring up the note.
    ctx_->showNoMatch(apps_, keys.isEmpty() && !text.trimmed().isEmpty());
    // Has to come after the refill, which leaves each row unchecked.
    refreshChecks();
}

void OrganizerCategoriesPane::searchReset() {
    ctx_->fillAppList(apps_, {AppMatching::listed_apps(ctx_->appdata()), {}}, true);
    ctx_->showNoMatch(apps_, false);
    refreshChecks();
}
