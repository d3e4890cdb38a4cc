// The organizer window: its toolbar, the pane switching, and what reaches
// all panes at once (keys, the appearance, changes made elsewhere, closing).

#include "dialogs/OrganizerDlg.h"

#include "core/Application.h"
#include "dialogs/CatalogueSignals.h"
#include "dialogs/DialogController.h"
#include "dialogs/OrganizerAppsPane.h"
#include "dialogs/OrganizerCategoriesPane.h"
#include "dialogs/OrganizerCategoryEditor.h"
#include "dialogs/OrganizerContext.h"
#include "dialogs/OrganizerParts.h"
#include "dialogs/OrganizerSettingsPane.h"
#include "dialogs/OrganizerStyle.h"
#include "dialogs/PreferencesDialogToolbar.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "translation/Translation.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* pane_title(int pane) {
    switch (pane) {
    case 0:
        return "Organize Categories";
    case 1:
        return "Organize Apps";
    default:
        return "Settings";
    }
}

} // namespace

OrganizerDlg::OrganizerDlg(DialogController* controller, UserPrefSignals* usrpref_sigs,
                           OrganizerDlgMode mode, const QString& item_key, QWidget* parent)
    : QDialog(parent), ctx_(std::make_unique<OrganizerContext>(controller)) {
    autoselect_item_onshow_ = !item_key.isEmpty();
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    // The toolbar continues the title bar (macOS; other systems ignore it).
    setWindowFlag(Qt::NoTitleBarBackgroundHint);
#endif
    setFixedSize(dlgwidth, dlgheight);
    setModal(false);

    toolbar_ = new PreferencesDialogToolbar(this);
    pane_group_ = new QButtonGroup(this);
    pane_group_->setExclusive(true);
    auto* toolbar_row = new QHBoxLayout(toolbar_);
    toolbar_row->setContentsMargins(0, 4, 0, 4);
    toolbar_row->setSpacing(0);
    toolbar_row->addStretch();
    const struct {
        const char* text;
        const char* name;
        const char* icon;
    } panes[] = {{"Categories", "dlgpane-categories", "orgzcats"},
                 {"Apps", "dlgpane-apps", "orgzapps"},
                 {"Settings", "dlgpane-settings", "settings"}};
    for (int id = 0; id < 3; ++id) {
        auto* button = new QToolButton(toolbar_);
        button->setText(Translation::text(panes[id].text));
        button->setObjectName(QLatin1String(panes[id].name));
        button->setProperty("iconname", QLatin1String(panes[id].icon));
        button->setIcon(Visual::create_icon_20(QLatin1String(panes[id].icon)));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setMinimumSize(56, 44);
        button->setFocusPolicy(Qt::NoFocus);
        pane_group_->addButton(button, id);
        toolbar_row->addWidget(button);
    }
    toolbar_row->addStretch();

    stack_holder_ = new QWidget(this);
    panes_ = new QStackedLayout(stack_holder_);
    stack_holder_->setContentsMargins(20, 18, 20, 20);
    categories_ = new OrganizerCategoriesPane(ctx_.get(), this);
    panes_->addWidget(categories_);
    apps_ = new OrganizerAppsPane(ctx_.get(), this);
    panes_->addWidget(apps_);
    settings_ = new OrganizerSettingsPane(controller, usrpref_sigs, dlgwidth, this);
    panes_->addWidget(settings_);
    editor_ = new OrganizerCategoryEditor(ctx_.get(), categories_, apps_, settings_, this);

    // The pane whose toolbar button is checked is the one a strip's button
    // acts on; a key acts on the list it was pressed on.
    const auto strip_clicked = [this](int action) { editor_->act(action, checkedPane()); };
    connect(categories_, &OrganizerCategoriesPane::categoryActionClicked, this, strip_clicked);
    connect(apps_, &OrganizerAppsPane::categoryActionClicked, this, strip_clicked);
    connect(categories_, &OrganizerCategoriesPane::removeKeyPressed, this, [this] {
        editor_->act(OrganizerParts::REMOVE, OrganizerDlgMode::ORGANIZE_CATEGORIES);
    });
    connect(apps_, &OrganizerAppsPane::removeKeyPressed, this,
            [this] { editor_->act(OrganizerParts::REMOVE, OrganizerDlgMode::ORGANIZE_APPS); });
    connect(categories_, &OrganizerCategoriesPane::categoryTextEdited, editor_,
            &OrganizerCategoryEditor::rename);
    connect(apps_, &OrganizerAppsPane::categoryTextEdited, editor_,
            &OrganizerCategoryEditor::rename);
    // A check mark set in one pane shows in the other at once.
    connect(categories_, &OrganizerCategoriesPane::membershipChanged, apps_,
            &OrganizerAppsPane::showMembership);
    connect(apps_, &OrganizerAppsPane::membershipChanged, categories_,
            &OrganizerCategoriesPane::showMembership);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(stack_holder_, 1);

    // The first category is current; the item named by the key, when there
    // is one, instead.
    categories_->selectFirstCategory();
    if (!item_key.isEmpty()) {
        selectAppCategory(item_key);
        selectApp(item_key);
    }
    connect(pane_group_, &QButtonGroup::idClicked, this, &OrganizerDlg::switchPane);
    pane_group_->button(static_cast<int>(mode))->click();

    applyStyle();
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] { applyStyle(); });
    // Changes made elsewhere while the window is open (the menu, a property
    // sheet, a folder change): the lists and check marks follow them.
    connect(controller->catalogueSignals(), &CatalogueSignals::catalogueChanged, this,
            &OrganizerDlg::followCatalogue);
    isready_ = true;
}

OrganizerDlg::~OrganizerDlg() {
    // The panes and the editor use the context: they go before it does.
    delete editor_;
    delete stack_holder_;
    editor_ = nullptr;
    stack_holder_ = nullptr;
    categories_ = nullptr;
    apps_ = nullptr;
    settings_ = nullptr;
}

void OrganizerDlg::applyStyle() {
    setStyleSheet(OrganizerStyle::style_sheet(
        {Visual::is_dark(), Application::get_os_ver(), Visual::accent_color()}));
    for (QAbstractButton* button : pane_group_->buttons()) {
        button->setIcon(Visual::create_icon_20(button->property("iconname").toString()));
    }
    for (auto* button : findChildren<QToolButton*>()) {
        const QString icon = button->property("iconname").toString();
        if (!icon.isEmpty() && !pane_group_->buttons().contains(button)) {
            button->setIcon(Visual::create_icon_12(icon));
        }
    }
    categories_->applyStyle();
    apps_->applyStyle();
    settings_->applyStyle();
}

// Panes

OrganizerDlgMode OrganizerDlg::getDlgMode() const {
    return static_cast<OrganizerDlgMode>(panes_->currentIndex());
}

OrganizerDlgMode OrganizerDlg::checkedPane() const {
    const int id = pane_group_->checkedId();
    return id < 0 ? getDlgMode() : static_cast<OrganizerDlgMode>(id);
}

void OrganizerDlg::setDlgMode(OrganizerDlgMode mode) {
    switchPane(static_cast<int>(mode));
}

void OrganizerDlg::switchPane(int id) {
    if (id < 0 || id > 2) {
        return;
    }
    setWindowTitle(Translation::text(pane_title(id)));
    panes_->setCurrentIndex(id);
    pane_group_->button(id)->setChecked(true);
    update(); // the whole window: toolbar and pane change together
    if (!isready_ && !autoselect_item_onshow_) {
        if (id == 0) {
            categories_->selectFirstCategory();
        } else if (id == 1) {
            apps_->selectFirstApp();
        }
    }
    if (id != static_cast<int>(OrganizerDlgMode::SETTINGS)) {
        ctx_->controller()->setAppCatsDirty();
    } else {
        settings_->followRecentApps(); // apps launched from the menu meanwhile
    }
}

void OrganizerDlg::selectAppCategory(const QString& name) {
    categories_->selectCategory(name);
}

void OrganizerDlg::selectApp(const QString& appkey) {
    apps_->selectApp(appkey);
}

void OrganizerDlg::renameAppCategory(const QString& name) {
    if (getDlgMode() != OrganizerDlgMode::ORGANIZE_CATEGORIES) {
        setDlgMode(OrganizerDlgMode::ORGANIZE_CATEGORIES);
    }
    selectAppCategory(name);
    editor_->act(OrganizerParts::RENAME, OrganizerDlgMode::ORGANIZE_CATEGORIES);
}

void OrganizerDlg::createNewAppCategory(OrganizerDlgMode mode, bool checked) {
    editor_->create(mode, checked);
}

bool OrganizerDlg::isBusy() const {
    return ctx_->edit.isbusy;
}

std::optional<QString> OrganizerDlg::appPaneAppKey() const {
    return apps_->currentApp();
}

// A change made elsewhere while the window is open: the categories, the app
// lists (an app installed or removed, as the current search finds them)
// and every check mark follow the catalogue as it is now.
void OrganizerDlg::followCatalogue() {
    if (ctx_->reloading() || closed_) {
        return;
    }
    editor_->followCategories();
    categories_->followApps();
    apps_->followApps();
    settings_->followRecentApps();
    categories_->refreshChecks();
    apps_->followCurrentApp();
}

// Closing and keys

void OrganizerDlg::changeEvent(QEvent* event) {
    // Back in front after the menu launched an app: the recent list may
    // hold it now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && settings_) {
        settings_->followRecentApps();
    }
    QDialog::changeEvent(event);
}

void OrganizerDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (categories_->clearSearch() || apps_->clearSearch())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OrganizerDlg::done(int result) {
    if (!closed_) {
        closed_ = true;
        ctx_->edit.isbusy = false;
        isready_ = false;
        ctx_->edit.appcat_name.clear();
        ctx_->edit.editfrompane.reset();
        if (settings_->prefsChanged()) {
            ctx_->reload(); // the settings were written as they changed
        }
    }
    QDialog::done(result);
}
