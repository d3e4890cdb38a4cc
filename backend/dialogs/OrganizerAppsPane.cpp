/*
 * Shows the app list beside the category list and lets the user tick which categories hold the
 * current app, or pin that app. The app being worked on is kept in appkey_, apart from the list's
 * own current row, so that a refill of the list doesn't lose it. refresh() redraws the check
 * marks, the buttons and the pin box from appkey_ and the stored membership. User ticks go through
 * changeMembership() on the shared context, and a change that took is announced with
 * membershipChanged. Because code and user changes raise the same list signals, code that sets
 * rows holds an OrganizerContext::Suppress while it does so.
 */
#include "dialogs/OrganizerAppsPane.h"

#include "core/Application.h"
#include "core/Error.h"
#include "dialogs/AppMatching.h"
#include "dialogs/DialogController.h"
#include "dialogs/MatchedLetters.h"
#include "dialogs/OrganizerContext.h"
#include "dialogs/OrganizerParts.h"
#include "dialogs/SearchBox.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "translation/Translation.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace OrganizerParts;

OrganizerAppsPane::OrganizerAppsPane(OrganizerContext* context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName("apps-pane");

    search_ = new SearchBox(
        QStringLiteral("applist-srch"), Translation::text("Search apps"),
        [this](const QString& text) { searchChanged(text); }, [this] { searchReset(); }, this);
    apps_ = list_widget("app-pane-apps", 266, this);
    apps_->setItemDelegate(new MatchedLetters::Delegate(apps_)); // a search's letters bold
    apps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctx_->fillAppList(apps_, {AppMatching::listed_apps(ctx_->appdata()), {}}, false);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(Translation::text("Apps:"), this));
    left->addWidget(search_);
    left->addWidget(apps_, 1);

    cats_ = list_widget("app-pane-appcats", 214, this);
    // Double clicks are left out of the edit triggers: the itemDoubleClicked handler below records
    // the category and pane first, then opens the editor itself.
    cats_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    cats_->installEventFilter(this);
    for (const QString& name : ctx_->controller()->getAppCategories()) {
        const OrganizerContext::Suppress suppress(*ctx_);
        cats_->addItem(new_category_row(name, true));
    }
    pin_box_ = new QCheckBox(Translation::text("Pin to My Apps"), this);
    pin_box_->setObjectName("app-pane-pin");
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(new QLabel(Translation::text("Categories:"), this));
    middle->addWidget(cats_, 1);
    middle->addWidget(category_actions(QStringLiteral("app-pane"), this,
                                       [this](int action) { emit categoryActionClicked(action); }));
    middle->addWidget(pin_box_);

    select_ = side_button(Translation::text("Select"), this);
    select_->setObjectName("app-pane-select");
    deselect_ = side_button(Translation::text("Deselect"), this);
    deselect_->setObjectName("app-pane-deselect");
    lay_out_pane(this, left, middle, select_, deselect_, 22);

    // A null current row is ignored, so losing the row doesn't forget the app; reset() does that
    // on purpose.
    connect(apps_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (!ctx_->suppressed() && current) {
            appkey_ = key_of(current);
            refresh();
        }
    });
    // Not held back by suppression: edit.appcat_name and the buttons have to follow the current
    // category even when code moves it.
    connect(cats_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        ctx_->edit.appcat_name = current ? current->text() : QString();
        updateButtons();
    });
    connect(cats_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (ctx_->suppressed()) {
            return;
        }
        // One signal reports both text edits and check marks. The key still holds the name from
        // before an edit, so comparing tells them apart: key "Games" with text "Games 2" is a
        // rename, while key and text both "Games" is taken as a check mark.
        const QString old_name = key_of(item);
        if (item->text() != old_name) {
            emit categoryTextEdited(item, old_name, item->text());
        } else {
            categoryCheckChanged(item);
        }
    });
    connect(cats_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ctx_->edit.appcat_name = item->text();
        ctx_->edit.editfrompane = OrganizerDlgMode::ORGANIZE_APPS;
        cats_->editItem(item);
    });
    connect(select_, &QPushButton::clicked, this, [this] { select(true); });
    connect(deselect_, &QPushButton::clicked, this, [this] { select(false); });
    // clicked fires for the user's own clicks but not for setChecked(), so refresh() can set the
    // box without writing the pin back.
    connect(pin_box_, &QCheckBox::clicked, this, &OrganizerAppsPane::pinClicked);
}

bool OrganizerAppsPane::eventFilter(QObject* watched, QEvent* event) {
    // Delete (or Backspace) on the category list removes its current
    // category, as the remove button does.
    if (event->type() == QEvent::KeyPress && watched == cats_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            emit removeKeyPressed();
            // Consumes the key, so the list doesn't handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes an app current from code. An app without a row leaves the pane as it was; otherwise the
// pane is refreshed and the app list takes the focus.
void OrganizerAppsPane::selectApp(const QString& appkey) {
    QListWidgetItem* item = row_with_key(apps_, appkey);
    if (!item) {
        return;
    }
    {
        // Suppressed so that the currentItemChanged handler doesn't refresh too; appkey_ is set
        // and refresh() called once, below.
        const OrganizerContext::Suppress suppress(*ctx_);
        apps_->setCurrentItem(item);
        apps_->clearSelection();
        item->setSelected(true);
    }
    // Scrolled once the list has laid out its rows.
    QTimer::singleShot(0, apps_, [list = apps_, appkey] {
        // Looked up again by key, because a refill before the timer fires would have deleted the
        // row found above.
        if (QListWidgetItem* row = row_with_key(list, appkey)) {
            list->scrollToItem(row, QAbstractItemView::PositionAtTop);
        }
    });
    appkey_ = appkey;
    refresh();
    apps_->setFocus();
}

// Not suppressed, so the currentItemChanged handler takes over the first row's app and refreshes
// the pane. An empty list changes nothing.
void OrganizerAppsPane::selectFirstApp() {
    if (apps_->count() > 0) {
        apps_->setCurrentRow(0);
    }
}

// Redraws what depends on the current app. Without one, each category is unchecked, both buttons
// are disabled and the pin box is cleared.
void OrganizerAppsPane::refresh() {
    {
        // Without this, each setCheckState() below that changes a mark would come back through
        // itemChanged as if the user had ticked it.
        const OrganizerContext::Suppress suppress(*ctx_);
        for (int row = 0; row < cats_->count(); ++row) {
            QListWidgetItem* item = cats_->item(row);
            const bool member = appkey_ && ctx_->isMember(*appkey_, key_of(item));
            item->setCheckState(member ? Qt::Checked : Qt::Unchecked);
        }
    }
    updateButtons();
    pin_box_->setChecked(appkey_ && Programs::is_pinned_app(*appkey_));
}

void OrganizerAppsPane::reset() {
    // Cleared before refresh(), which would otherwise redraw the marks of the old app.
    appkey_.reset();
    {
        const OrganizerContext::Suppress suppress(*ctx_);
        apps_->setCurrentItem(nullptr);
        apps_->clearSelection();
    }
    refresh();
}

// Needs both a current category and an app. The buttons are opposites: a checked category offers
// Deselect, an unchecked one Select.
void OrganizerAppsPane::updateButtons() {
    const QListWidgetItem* category = cats_->currentItem();
    if (!category || !appkey_) {
        select_->setEnabled(false);
        deselect_->setEnabled(false);
        return;
    }
    const bool checked = category->checkState() == Qt::Checked;
    select_->setEnabled(!checked);
    deselect_->setEnabled(checked);
}

// Takes over a membership change made elsewhere. The record is not touched here, just the mark on
// the row.
void OrganizerAppsPane::showMembership(const QString& appkey, const QString& category,
                                       bool member) {
    // An empty appkey_ is unequal to any key, so this also returns when no app is current.
    if (appkey_ != appkey) {
        return;
    }
    if (QListWidgetItem* row = row_with_key(cats_, category)) {
        const OrganizerContext::Suppress suppress(*ctx_);
        row->setCheckState(member ? Qt::Checked : Qt::Unchecked);
    }
    updateButtons();
}

void OrganizerAppsPane::followApps() {
    ctx_->followApps(apps_, search_->text(), false);
}

// Looks for the app among the rows now in the list, so the list has to be brought up to date with
// followApps() first. An app that a search leaves out counts as gone too.
void OrganizerAppsPane::followCurrentApp() {
    if (appkey_ && !row_with_key(apps_, *appkey_)) {
        reset(); // its app went away
    } else {
        refresh();
    }
}

// Clears the search when its field has the focus and holds text. The result tells the caller
// whether there was anything to clear.
bool OrganizerAppsPane::clearSearch() {
    if (!search_->hasFocus() || search_->text().isEmpty()) {
        return false;
    }
    search_->clear();
    searchReset();
    return true;
}

void OrganizerAppsPane::applyStyle() {
    const QIcon folder = Visual::create_icon_16(QStringLiteral("appcat16"));
    // A new icon raises itemChanged too, and with text and key equal the handler would take it for
    // a check mark.
    const OrganizerContext::Suppress suppress(*ctx_);
    for (int row = 0; row < cats_->count(); ++row) {
        cats_->item(row)->setIcon(folder);
    }
    search_->reloadStyleSheet();
}

// A check mark the user set on a category row: the current app joins or
// leaves that category.
void OrganizerAppsPane::categoryCheckChanged(QListWidgetItem* item) {
    const QString category = key_of(item);
    const bool checked = item->checkState() == Qt::Checked;
    // The widget has already flipped the mark by now. If there is no app, or the change didn't
    // take, the mark is put back to what the record says: a tick on "Games" with no current app
    // goes straight back to unchecked.
    if (!appkey_ || !ctx_->changeMembership(*appkey_, category, checked)) {
        const OrganizerContext::Suppress suppress(*ctx_);
        item->setCheckState(appkey_ && ctx_->isMember(*appkey_, category) ? Qt::Checked
                                                                          : Qt::Unchecked);
        updateButtons();
        return;
    }
    emit membershipChanged(*appkey_, category, checked);
    updateButtons();
}

void OrganizerAppsPane::select(bool select) {
    QListWidgetItem* item = cats_->currentItem();
    if (!item || !appkey_) {
        return;
    }
    {
        // Keeps categoryCheckChanged() from running for this mark, since the membership is changed
        // just below.
        const OrganizerContext::Suppress suppress(*ctx_);
        item->setCheckState(select ? Qt::Checked : Qt::Unchecked);
    }
    if (ctx_->changeMembership(*appkey_, key_of(item), select)) {
        emit membershipChanged(*appkey_, key_of(item), select);
    }
    updateButtons();
}

void OrganizerAppsPane::pinClicked(bool checked) {
    if (!appkey_) {
        // The click has already ticked the box, and there is no app to pin.
        pin_box_->setChecked(false);
        return;
    }
    try {
        const OrganizerContext::OwnChange own(*ctx_);
        Edits::set_pinned(*appkey_, checked);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.pinClicked(): ") + error.message());
        // The edit failed, so the box goes back to the stored pin state.
        pin_box_->setChecked(Programs::is_pinned_app(*appkey_));
        return;
    }
}

// Refills the list for the search text and tries to keep the current app. If that app is among the
// results it stays selected; if it isn't, or the text is empty, the pane is reset.
void OrganizerAppsPane::searchChanged(const QString& text) {
    const OrganizerContext::ShownApps shown = ctx_->shownApps(text);
    const QStringList& keys = shown.keys;
    ctx_->fillAppList(apps_, shown, false);
    // Text of blanks alone doesn't bring up the note, even when no app is listed.
    ctx_->showNoMatch(apps_, keys.isEmpty() && !text.trimmed().isEmpty());
    if (!text.isEmpty() && appkey_ && keys.contains(*appkey_)) {
        selectApp(*appkey_);
        // selectApp() gives the focus to the list; it goes back to the field so the user can keep
        // typing.
        search_->field()->setFocus();
    } else {
        reset();
    }
}

void OrganizerAppsPane::searchReset() {
    ctx_->fillAppList(apps_, {AppMatching::listed_apps(ctx_->appdata()), {}}, false);
    ctx_->showNoMatch(apps_, false);
    reset();
}
