#include "views/OmbrixView.h"

#include "model/OmbrixViewModel.h"
#include "model/UserDefaults.h"
#include "views/AppListModel.h"
#include "views/ContextMenus.h"
#include "views/ControlBar.h"
#include "views/MenuPanes.h"
#include "views/PaneInput.h"
#include "views/RowDelegate.h"
#include "views/SelectorColumn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

OmbrixView::OmbrixView(OmbrixViewModel* vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    selector_ = new SelectorColumn(this);
    connect(selector_, &SelectorColumn::menuClicked, this, &OmbrixView::selectMenu);
    connect(selector_, &SelectorColumn::searchClicked, this, [this] {
        dismiss();
        vm_->appSearch();
    });

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // Leading padding -8 against the row's default spacing of 8; trailing 10.
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(0);
    panes_ = new MenuPanes(vm_, content);
    column->addWidget(panes_, 1);
    control_bar_ = new ControlBar(
        [this](QMenu* menu) { ContextMenus::fillControlMenu(menu, vm_, handlers()); }, content);
    connect(control_bar_, &ControlBar::organizeClicked, this, [this] {
        dismiss();
        vm_->openOrganizer(0, QString());
    });
    column->addWidget(control_bar_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(selector_);
    layout->addWidget(content, 1);

    input_ = new PaneInput(this);
    connect(input_, &PaneInput::activated, this, &OmbrixView::activate);
    for (QAbstractItemView* view : panes_->views()) {
        input_->watch(view);
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { showContextMenu(view, pos); });
    }
    connect(panes_, &MenuPanes::categoryExpansionChanged, this, &OmbrixView::setCategoryExpanded);

    // The starting pane: the remembered one, when the user keeps it.
    const auto last = ombrix_from_int(UserDefaults::lastMenu().value_or(0));
    showPane(vm_->effectivePrefs().saveLastMenu && last ? *last : Ombrix::MyApps);

    connect(vm_, &OmbrixViewModel::allAppsMenuDataChanged, this,
            [this] { panes_->setAllApps(vm_->allAppsMenuData()); });
    connect(vm_, &OmbrixViewModel::recentAppsMenuDataChanged, this,
            [this] { panes_->setRecentApps(vm_->recentAppsMenuData()); });
    connect(vm_, &OmbrixViewModel::myAppsTreeDataChanged, this, [this] {
        panes_->setMyApps(vm_->myAppsTreeData());
        panes_->syncExpansion(vm_->expandedAppCats());
    });
    connect(vm_, &OmbrixViewModel::expandedAppCatsChanged, this,
            [this] { panes_->syncExpansion(vm_->expandedAppCats()); });
    // Density changes row heights.
    connect(vm_, &OmbrixViewModel::prefsChanged, panes_, &MenuPanes::relayout);
    connect(vm_, &OmbrixViewModel::isUpdateAvailableChanged, this,
            [this] { control_bar_->setUpdateBadge(vm_->isUpdateAvailable()); });
    panes_->setAllApps(vm_->allAppsMenuData());
    panes_->setRecentApps(vm_->recentAppsMenuData());
    panes_->setMyApps(vm_->myAppsTreeData());
    panes_->syncExpansion(vm_->expandedAppCats());
    control_bar_->setUpdateBadge(vm_->isUpdateAvailable());
    applyStyles();
}

ContextMenus::Handlers OmbrixView::handlers() {
    return {[this] { dismiss(); }, [this](const QString& key) { launchApp(key); },
            [this] { emit quitRequested(); }};
}

void OmbrixView::applyStyles() {
    selector_->applyStyles();
    panes_->applyStyles();
    control_bar_->applyStyles();
}

void OmbrixView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

void OmbrixView::showPane(Ombrix menu) {
    selected_ = menu;
    panes_->showPane(menu);
    selector_->setSelected(menu);
}

void OmbrixView::selectMenu(Ombrix menu) {
    showPane(menu);
    UserDefaults::setLastMenu(static_cast<int>(menu));
    focusPane();
}

QMenu* OmbrixView::controlMenu() const {
    return control_bar_->controlMenu();
}

QListView* OmbrixView::allAppsView() const {
    return panes_->allAppsView();
}

QListView* OmbrixView::recentView() const {
    return panes_->recentView();
}

QTreeView* OmbrixView::myAppsView() const {
    return panes_->myAppsView();
}

QWidget* OmbrixView::currentPane() const {
    return panes_->currentPane();
}

bool OmbrixView::showsEmptyState(Ombrix menu) const {
    return panes_->showsEmptyState(menu);
}

QToolButton* OmbrixView::selectorButton(Ombrix menu) const {
    return selector_->button(menu);
}

QToolButton* OmbrixView::searchButton() const {
    return selector_->searchButton();
}

QPushButton* OmbrixView::organizeButton() const {
    return control_bar_->organizeButton();
}

QToolButton* OmbrixView::controlMenuButton() const {
    return control_bar_->controlMenuButton();
}

bool OmbrixView::refresh() {
    vm_->updateMenu();
    return vm_->isReady();
}

void OmbrixView::windowShown() {
    if (!vm_->effectivePrefs().saveLastMenu) {
        showPane(Ombrix::MyApps);
    }
    focusPane();
}

void OmbrixView::focusPane() {
    // The arrows, Return and typing act on the list in view, from the start
    // and after a click on a selector button.
    panes_->currentView()->setFocus(Qt::PopupFocusReason);
}

void OmbrixView::windowClosed() {
    panes_->endHover();
    vm_->saveExpandedAppCats();
}

void OmbrixView::dismiss() {
    emit dismissRequested();
}

void OmbrixView::launchApp(const QString& appKey) {
    dismiss();
    vm_->launch(appKey);
}

void OmbrixView::setCategoryExpanded(const QString& appcat, bool expanded) {
    panes_->myAppsView()->setAnimated(true); // the indicator keeps the toolkit's own behaviour
    vm_->setExpanded(appcat, expanded);
    if (vm_->effectivePrefs().oneExpAppCat) {
        vm_->collapseAppCats(appcat);
    }
}

void OmbrixView::categoryLabelTapped(const QString& appcat) {
    panes_->myAppsView()->setAnimated(vm_->effectivePrefs().animationFx);
    if (vm_->expandedAppCats().contains(appcat)) {
        vm_->setExpanded(appcat, !vm_->expandedAppCats().value(appcat));
    }
    if (vm_->effectivePrefs().oneExpAppCat) {
        vm_->collapseAppCats(appcat);
    }
}

void OmbrixView::activate(QAbstractItemView* view, const QModelIndex& index, const QPoint& pos,
                          bool from_keyboard) {
    if (!index.isValid()) {
        return;
    }
    const QString key = index.data(MenuRoles::Key).toString();
    if (!index.data(MenuRoles::IsCategory).toBool()) {
        launchApp(key);
        return;
    }
    const bool on_indicator =
        !from_keyboard && RowDelegate::chevronRect(view->visualRect(index)).contains(pos);
    if (on_indicator) {
        setCategoryExpanded(key, !vm_->expandedAppCats().value(key, false));
    } else {
        categoryLabelTapped(key);
    }
}

QMenu* OmbrixView::appContextMenu(const TreeItem& item) {
    return ContextMenus::appContextMenu(vm_, item, handlers(), this);
}

QMenu* OmbrixView::appCategoryContextMenu(const TreeItem& item) {
    return ContextMenus::appCategoryContextMenu(vm_, item, handlers(), this);
}

void OmbrixView::showContextMenu(QAbstractItemView* view, const QPoint& pos) {
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    const TreeItem item = index.data(MenuRoles::Item).value<TreeItem>();
    QMenu* menu = item.isAppCategory() ? appCategoryContextMenu(item) : appContextMenu(item);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(pos));
}
