// The organizer window: its toolbar and panes, the categories pane and the
// apps pane. The settings pane is in OrganizerSettings.cpp.

#include "dialogs/OrganizerDlg.h"

#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/Prefs.h"
#include "dialogs/AppMatching.h"
#include "dialogs/CatalogueSignals.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/DialogController.h"
#include "dialogs/Divider.h"
#include "dialogs/FileIcon.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OrganizerStyle.h"
#include "dialogs/SearchBox.h"
#include "dialogs/UserPrefSignals.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "translation/Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedLayout>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int KEY_ROLE = Qt::UserRole; // app key or category name of a row

enum CategoryAction { ADD = 0, REMOVE = 1, RENAME = 2 };

// While alive, the organizer's own changes to list rows are not taken for
// the user's.
class Suppress {
public:
    explicit Suppress(int& depth) : depth_(depth) { ++depth_; }
    ~Suppress() { --depth_; }
    Suppress(const Suppress&) = delete;
    Suppress& operator=(const Suppress&) = delete;

private:
    int& depth_;
};

QListWidgetItem* row_with_key(const QListWidget* list, const QString& key) {
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(KEY_ROLE).toString() == key) {
            return item;
        }
    }
    return nullptr;
}

QString key_of(const QListWidgetItem* item) {
    return item ? item->data(KEY_ROLE).toString() : QString();
}

QPushButton* side_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(88);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setEnabled(false);
    return button;
}

QListWidget* list_widget(const char* name, int width, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setFixedWidth(width);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

// A pane's three columns: its lists on the left and in the middle, and the
// Select and Deselect buttons beside them, top_space down.
void lay_out_pane(QWidget* pane, QVBoxLayout* left, QVBoxLayout* middle, QPushButton* select,
                  QPushButton* deselect, int top_space) {
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addSpacing(top_space);
    right->addWidget(select);
    right->addWidget(deselect);
    right->addStretch();
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addLayout(left);
    row->addLayout(middle);
    row->addLayout(right);
}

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

PreferencesDialogToolbar::PreferencesDialogToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName("pane-toolbar");
    setFixedHeight(54);
    setAttribute(Qt::WA_StyledBackground);
}

void PreferencesDialogToolbar::mousePressEvent(QMouseEvent* event) {
    press_ = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void PreferencesDialogToolbar::mouseMoveEvent(QMouseEvent* event) {
    if (press_) {
        const QPoint now = event->globalPosition().toPoint();
        window()->move(window()->pos() + (now - *press_));
        press_ = now;
    }
    QWidget::mouseMoveEvent(event);
}

void PreferencesDialogToolbar::mouseReleaseEvent(QMouseEvent* event) {
    press_.reset();
    QWidget::mouseReleaseEvent(event);
}

void PreferencesDialogToolbar::paintEvent(QPaintEvent*) {
    // Style sheets paint a plain QWidget subclass only through its style.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

OrganizerDlg::OrganizerDlg(DialogController* controller, UserPrefSignals* usrpref_sigs,
                           OrganizerDlgMode mode, const QString& item_key, QWidget* parent)
    : QDialog(parent), ombrix_popup_(controller), usrpref_sigs_(usrpref_sigs),
      icons_folder_(Paths::menu_icons()), default_icon_(Programs::get_default_icon_path()) {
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

    auto* stack_holder = new QWidget(this);
    panes_ = new QStackedLayout(stack_holder);
    stack_holder->setContentsMargins(20, 18, 20, 20);
    panes_->addWidget(buildCategoriesPane());
    panes_->addWidget(buildAppsPane());
    panes_->addWidget(buildSettingsPane());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(stack_holder, 1);

    // The first category is current; the item named by the key, when there
    // is one, instead.
    if (cat_list_->count() > 0) {
        cat_list_->setCurrentRow(0);
    }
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
    connect(ombrix_popup_->catalogueSignals(), &CatalogueSignals::catalogue_changed, this,
            &OrganizerDlg::followCatalogue);
    isready_ = true;
}

OrganizerDlg::~OrganizerDlg() = default;

QWidget* OrganizerDlg::buildCategoryActions(const QString& prefix) {
    auto* strip = new QWidget(this);
    strip->setObjectName(prefix + QStringLiteral("-appcat-actions"));
    strip->setFixedHeight(26);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        const char* name;
        const char* tip;
        const char* icon;
    } actions[] = {{"-add-cat", "Add", "add"},
                   {"-remove-cat", "Remove", "remove"},
                   {"-rename-cat", "Rename", "edit"}};
    for (int action = 0; action < 3; ++action) {
        auto* button = new QToolButton(strip);
        button->setObjectName(prefix + QLatin1String(actions[action].name));
        button->setToolTip(Translation::text(actions[action].tip));
        button->setProperty("iconname", QLatin1String(actions[action].icon));
        button->setIcon(Visual::create_icon_12(QLatin1String(actions[action].icon)));
        button->setIconSize(QSize(12, 12));
        button->setFixedSize(28, 26);
        button->setFocusPolicy(Qt::NoFocus);
        // The pane whose toolbar button is checked is the one acted on.
        connect(button, &QToolButton::clicked, this,
                [this, action] { manageAppCat(action, checkedPane()); });
        row->addWidget(button);
    }
    row->addStretch();
    return strip;
}

QIcon OrganizerDlg::appIcon(const QString& appkey) {
    const auto found = appicons_.constFind(appkey);
    if (found != appicons_.cend()) {
        return *found;
    }
    // Looked up and read when a row shows it; the default icon meanwhile.
    const QIcon icon = lazy_app_icon(appkey, icons_folder_, default_icon_);
    appicons_.insert(appkey, icon);
    return icon;
}

void OrganizerDlg::fillAppList(QListWidget* list, const QStringList& keys, bool checkable) {
    const Suppress suppress(ignore_appcat_itemchng_sig_);
    list->setUpdatesEnabled(false);
    list->clear();
    const AppData& data = ombrix_popup_->appdata();
    // A search finds hidden apps too; their rows say so.
    const QSet<QString> hidden(data.hidden_apps.cbegin(), data.hidden_apps.cend());
    for (const QString& key : keys) {
        const AppEntry* entry = data.appinfo.find(key);
        if (!entry) {
            continue;
        }
        auto* item = new QListWidgetItem(appIcon(key),
                                         AppMatching::row_text(entry->name, hidden.contains(key)));
        item->setData(KEY_ROLE, key);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
}

QListWidgetItem* OrganizerDlg::newCategoryRow(const QString& name, bool checkable) {
    auto* item = new QListWidgetItem(Visual::create_icon_16(QStringLiteral("appcat16")), name);
    item->setData(KEY_ROLE, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return item;
}

QWidget* OrganizerDlg::buildCategoriesPane() {
    auto* pane = new QWidget(this);
    const QStringList categories = ombrix_popup_->getAppCategories();

    cat_list_ = list_widget("cat-pane-appcats", 190, pane);
    cat_list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    cat_list_->installEventFilter(this);
    for (const QString& name : categories) {
        cat_list_->addItem(newCategoryRow(name, false));
    }
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(Translation::text("Categories:"), pane));
    left->addWidget(cat_list_, 1);
    left->addWidget(buildCategoryActions(QStringLiteral("cat-pane")));

    cat_search_ = new SearchBox(
        QStringLiteral("apps-srch"), Translation::text("Search apps"),
        [this](const QString& text) { searchChanged(OrganizerDlgMode::ORGANIZE_CATEGORIES, text); },
        [this] { searchReset(OrganizerDlgMode::ORGANIZE_CATEGORIES); }, pane);
    cat_apps_ = list_widget("cat-pane-apps", 290, pane);
    cat_apps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillAppList(cat_apps_, AppMatching::listed_apps(ombrix_popup_->appdata()), true);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(new QLabel(Translation::text("Apps:"), pane));
    middle->addWidget(cat_search_);
    middle->addWidget(cat_apps_, 1);

    cat_select_ = side_button(Translation::text("Select"), pane);
    cat_deselect_ = side_button(Translation::text("Deselect"), pane);
    lay_out_pane(pane, left, middle, cat_select_, cat_deselect_, 48);

    connect(cat_list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        appcat_name_ = current ? current->text() : QString();
        refreshCatPaneChecks();
    });
    connect(cat_list_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { categoryListItemChanged(cat_list_, item); });
    connect(cat_list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        appcat_name_ = item->text();
        editfrompane_ = OrganizerDlgMode::ORGANIZE_CATEGORIES;
        cat_list_->editItem(item);
    });
    connect(cat_apps_, &QListWidget::currentItemChanged, this, [this] { updateCatPaneButtons(); });
    connect(cat_apps_, &QListWidget::itemChanged, this, &OrganizerDlg::catPaneAppCheckChanged);
    connect(cat_select_, &QPushButton::clicked, this, [this] { catPaneSelect(true); });
    connect(cat_deselect_, &QPushButton::clicked, this, [this] { catPaneSelect(false); });
    return pane;
}

QWidget* OrganizerDlg::buildAppsPane() {
    auto* pane = new QWidget(this);

    app_search_ = new SearchBox(
        QStringLiteral("applist-srch"), Translation::text("Search apps"),
        [this](const QString& text) { searchChanged(OrganizerDlgMode::ORGANIZE_APPS, text); },
        [this] { searchReset(OrganizerDlgMode::ORGANIZE_APPS); }, pane);
    app_list_ = list_widget("app-pane-apps", 266, pane);
    app_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillAppList(app_list_, AppMatching::listed_apps(ombrix_popup_->appdata()), false);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(Translation::text("Apps:"), pane));
    left->addWidget(app_search_);
    left->addWidget(app_list_, 1);

    app_cats_ = list_widget("app-pane-appcats", 214, pane);
    app_cats_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    app_cats_->installEventFilter(this);
    for (const QString& name : ombrix_popup_->getAppCategories()) {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        app_cats_->addItem(newCategoryRow(name, true));
    }
    pin_box_ = new QCheckBox(Translation::text("Pin to My Apps"), pane);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(new QLabel(Translation::text("Categories:"), pane));
    middle->addWidget(app_cats_, 1);
    middle->addWidget(buildCategoryActions(QStringLiteral("app-pane")));
    middle->addWidget(pin_box_);

    app_select_ = side_button(Translation::text("Select"), pane);
    app_deselect_ = side_button(Translation::text("Deselect"), pane);
    lay_out_pane(pane, left, middle, app_select_, app_deselect_, 22);

    connect(app_list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (ignore_appcat_itemchng_sig_ == 0 && current) {
            app_pane_appkey_ = key_of(current);
            refreshAppPane();
        }
    });
    connect(app_cats_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        appcat_name_ = current ? current->text() : QString();
        updateAppPaneButtons();
    });
    connect(app_cats_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { categoryListItemChanged(app_cats_, item); });
    connect(app_cats_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        appcat_name_ = item->text();
        editfrompane_ = OrganizerDlgMode::ORGANIZE_APPS;
        app_cats_->editItem(item);
    });
    connect(app_select_, &QPushButton::clicked, this, [this] { appPaneSelect(true); });
    connect(app_deselect_, &QPushButton::clicked, this, [this] { appPaneSelect(false); });
    connect(pin_box_, &QCheckBox::clicked, this, &OrganizerDlg::pinClicked);
    return pane;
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
    const QIcon folder = Visual::create_icon_16(QStringLiteral("appcat16"));
    const Suppress suppress(ignore_appcat_itemchng_sig_);
    for (QListWidget* list : {cat_list_, app_cats_}) {
        for (int row = 0; row < list->count(); ++row) {
            list->item(row)->setIcon(folder);
        }
    }
    cat_search_->reload_stylesheet();
    app_search_->reload_stylesheet();
    for (Divider* divider : dividers_) {
        divider->refresh();
    }
}

// Panes

QAbstractButton* OrganizerDlg::paneButton(OrganizerDlgMode mode) const {
    return pane_group_->button(static_cast<int>(mode));
}

QPushButton* OrganizerDlg::selectButton(OrganizerDlgMode pane) const {
    return pane == OrganizerDlgMode::ORGANIZE_APPS ? app_select_ : cat_select_;
}

QPushButton* OrganizerDlg::deselectButton(OrganizerDlgMode pane) const {
    return pane == OrganizerDlgMode::ORGANIZE_APPS ? app_deselect_ : cat_deselect_;
}

namespace {

QToolButton* action_button(const QWidget* dlg, OrganizerDlgMode pane, const char* action) {
    const QString prefix = pane == OrganizerDlgMode::ORGANIZE_APPS ? QStringLiteral("app-pane")
                                                                   : QStringLiteral("cat-pane");
    return dlg->findChild<QToolButton*>(prefix + QLatin1String(action));
}

} // namespace

QToolButton* OrganizerDlg::addButton(OrganizerDlgMode pane) const {
    return action_button(this, pane, "-add-cat");
}

QToolButton* OrganizerDlg::removeButton(OrganizerDlgMode pane) const {
    return action_button(this, pane, "-remove-cat");
}

QToolButton* OrganizerDlg::renameButton(OrganizerDlgMode pane) const {
    return action_button(this, pane, "-rename-cat");
}

SearchBox* OrganizerDlg::searchBox(OrganizerDlgMode pane) const {
    return pane == OrganizerDlgMode::ORGANIZE_APPS ? app_search_ : cat_search_;
}

QRadioButton* OrganizerDlg::densityButton(int density) const {
    return qobject_cast<QRadioButton*>(density_group_->button(density));
}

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
        if (id == 0 && cat_list_->count() > 0) {
            cat_list_->setCurrentRow(0);
        } else if (id == 1 && app_list_->count() > 0) {
            app_list_->setCurrentRow(0);
        }
    }
    if (id != static_cast<int>(OrganizerDlgMode::SETTINGS)) {
        ombrix_popup_->setAppCatsDirty();
    } else {
        followRecentApps(); // apps launched from the menu meanwhile
    }
}

void OrganizerDlg::selectAppCategory(const QString& name) {
    if (cat_list_->count() == 0) {
        return;
    }
    if (name.isEmpty()) {
        cat_list_->setCurrentRow(0);
    } else if (QListWidgetItem* item = row_with_key(cat_list_, name)) {
        cat_list_->setCurrentItem(item);
        cat_list_->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
    refreshCatPaneChecks();
    if (!name.isEmpty()) {
        cat_list_->setFocus();
    }
}

void OrganizerDlg::selectApp(const QString& appkey) {
    QListWidgetItem* item = row_with_key(app_list_, appkey);
    if (!item) {
        return;
    }
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        app_list_->setCurrentItem(item);
        app_list_->clearSelection();
        item->setSelected(true);
    }
    // Scrolled once the list has laid out its rows.
    QTimer::singleShot(0, app_list_, [list = app_list_, appkey] {
        if (QListWidgetItem* row = row_with_key(list, appkey)) {
            list->scrollToItem(row, QAbstractItemView::PositionAtTop);
        }
    });
    app_pane_appkey_ = appkey;
    refreshAppPane();
    app_list_->setFocus();
}

// The catalogue

bool OrganizerDlg::isMember(const QString& appkey, const QString& category) const {
    const QStringList* members = ombrix_popup_->appdata().apps.find(category);
    return members && members->contains(appkey);
}

bool OrganizerDlg::changeMembership(const QString& appkey, const QString& category, bool member) {
    try {
        return member ? Programs::set_app_category(appkey, category)
                      : Programs::unset_app_category(appkey, category);
    } catch (const OmbrixError& error) {
        // The app or the category went away meanwhile (a folder change).
        Application::log(QStringLiteral("OrganizerDlg.changeMembership(): ") + error.message());
        return false;
    }
}

// Every change of categories or their apps tells the menu, whenever it
// comes: the menu may have been opened since this pane became current.
void OrganizerDlg::saveAndReload(bool categories_changed) {
    Programs::save_app_data();
    reload();
    if (categories_changed) {
        ombrix_popup_->setAppCatsDirty();
    }
}

// The window shows its own changes as it makes them: the reload that
// follows one is not taken for a change made elsewhere.
void OrganizerDlg::reload() {
    ++own_change_;
    ombrix_popup_->rebuildAppMenu();
    --own_change_;
}

// Categories pane

void OrganizerDlg::refreshCatPaneChecks() {
    const QString category = key_of(cat_list_->currentItem());
    const QStringList* list =
        category.isEmpty() ? nullptr : ombrix_popup_->appdata().apps.find(category);
    const QSet<QString> members =
        list ? QSet<QString>(list->cbegin(), list->cend()) : QSet<QString>();
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        for (int row = 0; row < cat_apps_->count(); ++row) {
            QListWidgetItem* item = cat_apps_->item(row);
            const Qt::CheckState state =
                members.contains(key_of(item)) ? Qt::Checked : Qt::Unchecked;
            if (item->checkState() != state) {
                item->setCheckState(state);
            }
        }
    }
    updateCatPaneButtons();
}

void OrganizerDlg::updateCatPaneButtons() {
    const QListWidgetItem* app = cat_apps_->currentItem();
    if (!app || !cat_list_->currentItem()) {
        cat_select_->setEnabled(false);
        cat_deselect_->setEnabled(false);
        return;
    }
    const bool checked = app->checkState() == Qt::Checked;
    cat_select_->setEnabled(!checked);
    cat_deselect_->setEnabled(checked);
}

// Applies the check mark the user just set on an app row to the current
// category, and mirrors it in the apps pane.
void OrganizerDlg::catPaneAppCheckChanged(QListWidgetItem* item) {
    if (ignore_appcat_itemchng_sig_ > 0) {
        return;
    }
    const QString category = key_of(cat_list_->currentItem());
    const QString appkey = key_of(item);
    const bool checked = item->checkState() == Qt::Checked;
    if (category.isEmpty() || !changeMembership(appkey, category, checked)) {
        // No category to apply it to, or nothing changed: the mark shows the record.
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setCheckState(!category.isEmpty() && isMember(appkey, category) ? Qt::Checked
                                                                              : Qt::Unchecked);
        updateCatPaneButtons();
        return;
    }
    saveAndReload();
    if (app_pane_appkey_ == appkey) {
        if (QListWidgetItem* row = row_with_key(app_cats_, category)) {
            const Suppress suppress(ignore_appcat_itemchng_sig_);
            row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
        updateAppPaneButtons();
    }
    updateCatPaneButtons();
}

void OrganizerDlg::catPaneSelect(bool select) {
    QListWidgetItem* item = cat_apps_->currentItem();
    const QString category = key_of(cat_list_->currentItem());
    if (!item || category.isEmpty()) {
        return;
    }
    if (!changeMembership(key_of(item), category, select)) {
        return;
    }
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setCheckState(select ? Qt::Checked : Qt::Unchecked);
    }
    saveAndReload();
    if (app_pane_appkey_ == key_of(item)) {
        if (QListWidgetItem* row = row_with_key(app_cats_, category)) {
            const Suppress suppress(ignore_appcat_itemchng_sig_);
            row->setCheckState(select ? Qt::Checked : Qt::Unchecked);
        }
        updateAppPaneButtons();
    }
    updateCatPaneButtons();
}

// Apps pane

void OrganizerDlg::refreshAppPane() {
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        for (int row = 0; row < app_cats_->count(); ++row) {
            QListWidgetItem* item = app_cats_->item(row);
            const bool member = app_pane_appkey_ && isMember(*app_pane_appkey_, key_of(item));
            item->setCheckState(member ? Qt::Checked : Qt::Unchecked);
        }
    }
    updateAppPaneButtons();
    pin_box_->setChecked(app_pane_appkey_ && Programs::is_pinned_app(*app_pane_appkey_));
}

void OrganizerDlg::resetAppPane() {
    app_pane_appkey_.reset();
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        app_list_->setCurrentItem(nullptr);
        app_list_->clearSelection();
    }
    refreshAppPane();
}

void OrganizerDlg::updateAppPaneButtons() {
    const QListWidgetItem* category = app_cats_->currentItem();
    if (!category || !app_pane_appkey_) {
        app_select_->setEnabled(false);
        app_deselect_->setEnabled(false);
        return;
    }
    const bool checked = category->checkState() == Qt::Checked;
    app_select_->setEnabled(!checked);
    app_deselect_->setEnabled(checked);
}

// A check mark the user set on a category row of the apps pane: the current
// app joins or leaves that category.
void OrganizerDlg::appPaneCategoryItemChanged(QListWidgetItem* item) {
    const QString category = key_of(item);
    const bool checked = item->checkState() == Qt::Checked;
    if (!app_pane_appkey_ || !changeMembership(*app_pane_appkey_, category, checked)) {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setCheckState(app_pane_appkey_ && isMember(*app_pane_appkey_, category)
                                ? Qt::Checked
                                : Qt::Unchecked);
        updateAppPaneButtons();
        return;
    }
    saveAndReload();
    if (key_of(cat_list_->currentItem()) == category) {
        if (QListWidgetItem* row = row_with_key(cat_apps_, *app_pane_appkey_)) {
            const Suppress suppress(ignore_appcat_itemchng_sig_);
            row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
        updateCatPaneButtons();
    }
    updateAppPaneButtons();
}

void OrganizerDlg::appPaneSelect(bool select) {
    QListWidgetItem* item = app_cats_->currentItem();
    if (!item || !app_pane_appkey_) {
        return;
    }
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setCheckState(select ? Qt::Checked : Qt::Unchecked);
    }
    if (changeMembership(*app_pane_appkey_, key_of(item), select)) {
        saveAndReload();
        if (key_of(cat_list_->currentItem()) == key_of(item)) {
            if (QListWidgetItem* row = row_with_key(cat_apps_, *app_pane_appkey_)) {
                const Suppress suppress(ignore_appcat_itemchng_sig_);
                row->setCheckState(select ? Qt::Checked : Qt::Unchecked);
            }
            updateCatPaneButtons();
        }
    }
    updateAppPaneButtons();
}

void OrganizerDlg::pinClicked(bool checked) {
    if (!app_pane_appkey_) {
        pin_box_->setChecked(false);
        return;
    }
    try {
        if (checked) {
            Programs::pin_app(*app_pane_appkey_);
        } else {
            Programs::unpin_app(*app_pane_appkey_);
        }
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.pinClicked(): ") + error.message());
        pin_box_->setChecked(Programs::is_pinned_app(*app_pane_appkey_));
        return;
    }
    saveAndReload(false);
    ombrix_popup_->setPinnedAppsDirty();
}

// Search

QStringList OrganizerDlg::shownApps(const QString& text) {
    const AppData& data = ombrix_popup_->appdata();
    // An emptied field shows the list as it is without a search.
    if (text.isEmpty()) {
        return AppMatching::listed_apps(data);
    }
    if (!finder_) {
        finder_ = std::make_unique<AppMatching::AppFinder>(data);
    }
    return finder_->matching(text);
}

void OrganizerDlg::searchChanged(OrganizerDlgMode pane, const QString& text) {
    const QStringList keys = shownApps(text);
    if (pane == OrganizerDlgMode::ORGANIZE_CATEGORIES) {
        fillAppList(cat_apps_, keys, true);
        refreshCatPaneChecks();
        return;
    }
    fillAppList(app_list_, keys, false);
    if (!text.isEmpty() && app_pane_appkey_ && keys.contains(*app_pane_appkey_)) {
        selectApp(*app_pane_appkey_);
        app_search_->field()->setFocus();
    } else {
        resetAppPane();
    }
}

void OrganizerDlg::searchReset(OrganizerDlgMode pane) {
    const QStringList keys = AppMatching::listed_apps(ombrix_popup_->appdata());
    if (pane == OrganizerDlgMode::ORGANIZE_CATEGORIES) {
        fillAppList(cat_apps_, keys, true);
        refreshCatPaneChecks();
    } else {
        fillAppList(app_list_, keys, false);
        resetAppPane();
    }
}

// Category management

void OrganizerDlg::manageAppCat(int action, OrganizerDlgMode pane) {
    if (pane == OrganizerDlgMode::SETTINGS) {
        return;
    }
    QListWidget* list = pane == OrganizerDlgMode::ORGANIZE_CATEGORIES ? cat_list_ : app_cats_;
    if (action == ADD) {
        // An empty category in either pane; the apps pane's check box puts
        // its app in (the menu's "Add to New Category..." makes one holding
        // its app).
        create_new_app_category(pane, false);
        return;
    }
    QListWidgetItem* item = list->currentItem();
    if (!item) {
        return;
    }
    const QString name = key_of(item);
    if (action == RENAME) {
        appcat_name_ = item->text();
        editfrompane_ = pane;
        Application::log(QStringLiteral("OrganizerDlg.manageAppCatBtnClicked(): Start editing app "
                                        "category '%1' from pane %2 (0=Categories, 1=Apps)")
                             .arg(name)
                             .arg(static_cast<int>(pane)));
        list->editItem(item);
        return;
    }
    if (!Prefs::get(prefs_, Prefs::CONFIRM_DELETE_APPCAT)) {
        deleteAppCategory(name);
        return;
    }
    isbusy_ = true;
    auto* confirm = new ConfirmDelete(
        this, Translation::text("Are you sure you want to delete the app category ") +
                  QStringLiteral("\"%1\"?").arg(name));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    question_ = confirm;
    connect(confirm, &QDialog::finished, this, [this, name](int result) {
        question_ = nullptr;
        if (result == QDialog::Accepted) {
            deleteAppCategory(name);
        } else {
            isbusy_ = false;
        }
    });
    confirm->open();
}

void OrganizerDlg::deleteAppCategory(const QString& name) {
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        for (int row = 0; row < cat_apps_->count(); ++row) {
            cat_apps_->item(row)->setCheckState(Qt::Unchecked);
        }
    }
    try {
        Programs::delete_app_category(name);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.deleteAppCategory(): ") + error.message());
    }
    // Each list moves its current row as lists do; each pane follows it.
    for (QListWidget* list : {cat_list_, app_cats_}) {
        if (QListWidgetItem* item = row_with_key(list, name)) {
            delete list->takeItem(list->row(item));
        }
    }
    saveAndReload();
    refreshCatPaneChecks();
    refreshAppPane();
    isbusy_ = false;
}

void OrganizerDlg::create_new_app_category(OrganizerDlgMode mode, bool checked) {
    if (mode == OrganizerDlgMode::SETTINGS) {
        return;
    }
    editfrompane_ = mode;
    const QString name = Programs::get_new_app_category_name();
    QListWidgetItem* cat_row = nullptr;
    QListWidgetItem* app_pane_row = nullptr;
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        Programs::create_app_category(name);

        // In both lists at its place in the menu's order.
        followCategories();
        cat_row = row_with_key(cat_list_, name);
        app_pane_row = row_with_key(app_cats_, name);
        if (!cat_row || !app_pane_row) {
            return; // not a category the catalogue shows
        }
        cat_list_->setCurrentItem(cat_row); // every app row unchecked: no members yet
        app_cats_->setCurrentItem(app_pane_row);

        if (mode == OrganizerDlgMode::ORGANIZE_APPS && checked && app_pane_appkey_ &&
            changeMembership(*app_pane_appkey_, name, true)) {
            app_pane_row->setCheckState(Qt::Checked);
            if (QListWidgetItem* row = row_with_key(cat_apps_, *app_pane_appkey_)) {
                row->setCheckState(Qt::Checked);
            }
        }
        saveAndReload();
        if (checked) {
            ombrix_popup_->setAppCatsDirty();
        }
    }
    refreshCatPaneChecks();
    updateAppPaneButtons();
    appcat_name_ = name;
    QListWidget* list = mode == OrganizerDlgMode::ORGANIZE_CATEGORIES ? cat_list_ : app_cats_;
    QListWidgetItem* row = mode == OrganizerDlgMode::ORGANIZE_CATEGORIES ? cat_row : app_pane_row;
    list->scrollToItem(row);
    list->editItem(row);
}

// A category row's text or check mark changed.
void OrganizerDlg::categoryListItemChanged(QListWidget* list, QListWidgetItem* item) {
    if (ignore_appcat_itemchng_sig_ > 0) {
        return;
    }
    const QString old_name = key_of(item);
    const QString new_name = item->text();
    if (new_name != old_name) {
        renameCategory(list, item, old_name, new_name);
    } else if (list == app_cats_) {
        appPaneCategoryItemChanged(item);
    }
}

void OrganizerDlg::renameCategory(QListWidget* list, QListWidgetItem* item, const QString& old_name,
                                  const QString& new_name) {
    editfrompane_ =
        list == cat_list_ ? OrganizerDlgMode::ORGANIZE_CATEGORIES : OrganizerDlgMode::ORGANIZE_APPS;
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
        Programs::rename_app_category(old_name, new_name);
    } catch (const OmbrixError& error) {
        Application::log(QStringLiteral("OrganizerDlg.renameCategory(): ") + error.message());
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setText(old_name);
        return;
    }
    Programs::save_app_data();
    {
        const Suppress suppress(ignore_appcat_itemchng_sig_);
        item->setData(KEY_ROLE, new_name);
        QListWidget* other = list == cat_list_ ? app_cats_ : cat_list_;
        if (QListWidgetItem* row = row_with_key(other, old_name)) {
            row->setText(new_name);
            row->setData(KEY_ROLE, new_name);
        }
    }
    appcat_name_ = new_name;
    editfrompane_.reset();
    ombrix_popup_->addRenamedAppCategory(old_name, new_name);
    reload();
    ombrix_popup_->setAppCatsDirty();
    refreshCatPaneChecks();
    // The renamed row moves to its place in the menu's order once the edit
    // that renamed it has ended (the view still holds its editor now).
    QMetaObject::invokeMethod(this, &OrganizerDlg::followCategories, Qt::QueuedConnection);
}

void OrganizerDlg::refuseName(QListWidgetItem* item, const QString& old_name, const QString& text,
                              const QString& informative) {
    isbusy_ = true;
    auto* box = new MessageBox(this, text, informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    question_ = box;
    // Found again when the box is answered: the row still carries the old
    // name as its key, wherever it has moved meanwhile.
    QListWidget* list = item->listWidget();
    connect(box, &QDialog::finished, this, [this, list, old_name] {
        question_ = nullptr;
        if (QListWidgetItem* edited = row_with_key(list, old_name)) {
            const Suppress suppress(ignore_appcat_itemchng_sig_);
            edited->setText(old_name);
        }
        isbusy_ = false;
    });
    box->open();
}

// Following the catalogue

// Both category lists show the catalogue's categories in the menu's order:
// rows of categories that went away leave, new ones come in at their place,
// a renamed one moves to its place. Rows are moved only where needed, so a
// row being edited stays where it is while the others are in order.
void OrganizerDlg::followCategories() {
    const QStringList names = ombrix_popup_->getAppCategories();
    const QSet<QString> wanted(names.cbegin(), names.cend());
    const Suppress suppress(ignore_appcat_itemchng_sig_);
    for (QListWidget* list : {cat_list_, app_cats_}) {
        const bool checkable = list == app_cats_;
        const QString current = key_of(list->currentItem());
        bool moved = false;
        for (int row = list->count() - 1; row >= 0; --row) {
            if (!wanted.contains(key_of(list->item(row)))) {
                delete list->takeItem(row);
                moved = true;
            }
        }
        for (int row = 0; row < names.size(); ++row) {
            if (row < list->count() && key_of(list->item(row)) == names[row]) {
                continue;
            }
            QListWidgetItem* item = row_with_key(list, names[row]);
            if (item) {
                list->takeItem(list->row(item));
            } else {
                item = newCategoryRow(names[row], checkable);
            }
            list->insertItem(row, item);
            moved = true;
        }
        if (moved && !current.isEmpty()) {
            if (QListWidgetItem* item = row_with_key(list, current)) {
                list->setCurrentItem(item);
            }
        }
    }
}

// A change made elsewhere while the window is open: the categories, the app
// lists (an app installed or removed, as the current search finds them)
// and every check mark follow the catalogue as it is now.
void OrganizerDlg::followCatalogue() {
    if (own_change_ > 0 || closed_) {
        return;
    }
    followCategories();
    const auto follow_list = [this](QListWidget* list, SearchBox* search, bool checkable) {
        const QStringList keys = shownApps(search->text());
        QStringList shown;
        for (int row = 0; row < list->count(); ++row) {
            shown.append(key_of(list->item(row)));
        }
        if (keys == shown) {
            return;
        }
        const QString current = key_of(list->currentItem());
        fillAppList(list, keys, checkable);
        if (QListWidgetItem* item = current.isEmpty() ? nullptr : row_with_key(list, current)) {
            const Suppress suppress(ignore_appcat_itemchng_sig_);
            list->setCurrentItem(item);
        }
    };
    follow_list(cat_apps_, cat_search_, true);
    follow_list(app_list_, app_search_, false);
    followRecentApps();
    refreshCatPaneChecks();
    if (app_pane_appkey_ && !row_with_key(app_list_, *app_pane_appkey_)) {
        resetAppPane(); // its app went away
    } else {
        refreshAppPane();
    }
}

// Closing and keys

bool OrganizerDlg::eventFilter(QObject* watched, QEvent* event) {
    // Delete (or Backspace) on a category list removes its current category,
    // as the remove button does.
    if (event->type() == QEvent::KeyPress && (watched == cat_list_ || watched == app_cats_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            manageAppCat(REMOVE, watched == cat_list_ ? OrganizerDlgMode::ORGANIZE_CATEGORIES
                                                      : OrganizerDlgMode::ORGANIZE_APPS);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OrganizerDlg::changeEvent(QEvent* event) {
    // Back in front after the menu launched an app: the recent list may
    // hold it now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && clear_recent_btn_) {
        followRecentApps();
    }
    QDialog::changeEvent(event);
}

void OrganizerDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        for (auto [box, pane] : {std::pair{cat_search_, OrganizerDlgMode::ORGANIZE_CATEGORIES},
                                 std::pair{app_search_, OrganizerDlgMode::ORGANIZE_APPS}}) {
            if (box->hasFocus() && !box->text().isEmpty()) {
                box->clear();
                searchReset(pane);
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void OrganizerDlg::done(int result) {
    if (!closed_) {
        closed_ = true;
        Programs::save_app_data();
        isbusy_ = false;
        isready_ = false;
        appcat_name_.clear();
        editfrompane_.reset();
        if (prefschanged_) {
            reload(); // the settings were written as they changed
        }
    }
    QDialog::done(result);
}
