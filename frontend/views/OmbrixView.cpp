/*
 * Puts the menu's contents together from the selector column, the panes, the filter and the
 * control bar, and carries input from them to the view model. Clicks, keys and drops call the view
 * model, and its change signals bring the new state back into the panes. The window has refresh
 * run before windowShown, and calls windowClosed when it hides. The view does not close the window
 * itself: it emits dismissRequested, and actions that leave the menu do so before they call the
 * view model.
 */
#include "views/OmbrixView.h"

#include "model/AppFilter.h"
#include "model/OmbrixViewModel.h"
#include "model/UserDefaults.h"
#include "views/AppListModel.h"
#include "views/ContextMenus.h"
#include "views/ControlBar.h"
#include "views/FilterResultsModel.h"
#include "views/MenuPanes.h"
#include "views/PaneInput.h"
#include "views/RowDelegate.h"
#include "views/SelectorColumn.h"
#include "views/Styles.h"

#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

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
    // Typing in the menu opens the filter field; its matches show in place
    // of the pane until the field is emptied.
    filter_field_ = new QLineEdit(content);
    filter_field_->setObjectName("menu-filter");
    filter_field_->setPlaceholderText(tr("Filter apps"));
    filter_field_->setClearButtonEnabled(false);
    filter_field_->hide();
    // The filter sees keys before the field does. That lets the arrows, Return and Escape drive
    // the list of matches while the focus stays in the text.
    filter_field_->installEventFilter(this);
    connect(filter_field_, &QLineEdit::textChanged, this, &OmbrixView::filterChanged);
    filter_pane_ = new QWidget(content);
    auto* filter_column = new QVBoxLayout(filter_pane_);
    filter_column->setContentsMargins(0, 0, 0, 0);
    filter_model_ = new FilterResultsModel(filter_pane_);
    filter_view_ = new QListView(filter_pane_);
    filter_view_->setObjectName("filter-results");
    filter_view_->setModel(filter_model_);
    filter_view_->setItemDelegate(new RowDelegate(MenuPane::AllApps, vm_, filter_view_));
    filter_view_->setFrameShape(QFrame::NoFrame);
    filter_view_->setMouseTracking(true);
    filter_view_->viewport()->setAttribute(Qt::WA_Hover);
    filter_view_->setSelectionMode(QAbstractItemView::NoSelection);
    filter_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filter_view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    filter_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    filter_view_->setUniformItemSizes(true);
    filter_view_->setFocusPolicy(Qt::NoFocus); // the keys stay in the field
    filter_view_->setProperty("keysFromElsewhere", true);
    filter_view_->setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; }"));
    no_match_ = new QLabel(tr("No apps match"), filter_pane_);
    no_match_->setObjectName("filter-no-match");
    no_match_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    no_match_->hide();
    filter_column->addWidget(no_match_);
    filter_column->addWidget(filter_view_, 1);
    // The panes are added first, so they are the page shown until a filter starts.
    body_ = new QStackedWidget(content);
    body_->addWidget(panes_);
    body_->addWidget(filter_pane_);
    column->addWidget(filter_field_);
    column->addWidget(body_, 1);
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
        // Qt calls the event filter installed last first, so eventFilter here gets the keys before
        // any filter that watch has put on the same view. Swapping the two lines would turn that
        // round.
        input_->watch(view);
        view->installEventFilter(this); // typing starts the filter
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { showContextMenu(view, pos); });
    }
    // This list gets no event filter from here: it takes no focus, so its keys arrive through
    // filter_field_.
    input_->watch(filter_view_);
    // An app dragged from any pane goes into the category of My Apps it is
    // dropped on; resting on My Apps' button during the drag shows that pane.
    panes_->myAppsView()->viewport()->setAcceptDrops(true);
    // Drag events go to the tree's viewport, while keys go to the tree itself. eventFilter tells
    // the two apart by the watched object, so both need the filter.
    panes_->myAppsView()->viewport()->installEventFilter(this);
    selector_->button(MenuPane::MyApps)->setAcceptDrops(true);
    selector_->button(MenuPane::MyApps)->installEventFilter(this);
    drag_rest_ = new QTimer(this);
    drag_rest_->setSingleShot(true);
    // The drag has to stay on the button for half a second. dragEvent starts the timer on entering
    // and stops it on leaving or dropping, so a drag that just crosses the button changes no pane.
    drag_rest_->setInterval(500);
    connect(drag_rest_, &QTimer::timeout, this, [this] { selectMenu(MenuPane::MyApps); });
    connect(filter_view_, &QAbstractItemView::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(filter_view_, pos); });
    connect(panes_, &MenuPanes::categoryExpansionChanged, this, &OmbrixView::setCategoryExpanded);

    // The keyboard's shortcuts (the Command key on macOS): the panes as their
    // buttons choose them, Search, Settings and Quit as their entries do.
    const auto shortcut = [this](QKeySequence keys, std::function<void()> action) {
        auto* sequence = new QShortcut(keys, this, std::move(action));
        // Window context makes the keys work whichever child has the focus, the filter field
        // included.
        sequence->setContext(Qt::WindowShortcut);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { selectMenu(MenuPane::MyApps); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { selectMenu(MenuPane::Recent); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_3), [this] { selectMenu(MenuPane::AllApps); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        dismiss();
        vm_->appSearch();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        dismiss();
        vm_->settings();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        dismiss();
        emit quitRequested();
    });

    // The starting pane: the remembered one, when the user keeps it.
    const auto last = menu_pane_from_int(UserDefaults::lastMenu().value_or(0));
    // showPane and not selectMenu, which would store the pane again and move the focus during
    // construction.
    showPane(vm_->effectivePrefs().saveLastMenu && last ? *last : MenuPane::MyApps);

    connect(vm_, &OmbrixViewModel::allAppsMenuDataChanged, this, [this] {
        panes_->setAllApps(vm_->allAppsMenuData());
        // filterChanged rebuilds the forms only when their number differs from that of the apps.
        // Without this, a list of the same length with one app renamed would still be matched by
        // the old name.
        filter_forms_.clear(); // made again at the next filter
        if (isFiltering()) {
            filterChanged(filter_field_->text());
        }
    });
    connect(vm_, &OmbrixViewModel::recentAppsMenuDataChanged, this,
            [this] { panes_->setRecentApps(vm_->recentAppsMenuData()); });
    connect(vm_, &OmbrixViewModel::myAppsTreeDataChanged, this, [this] {
        // The rows go in before the expansion, because syncExpansion works on the rows the model
        // holds at that moment.
        panes_->setMyApps(vm_->myAppsTreeData());
        panes_->syncExpansion(vm_->expandedAppCats());
    });
    connect(vm_, &OmbrixViewModel::expandedAppCatsChanged, this,
            [this] { panes_->syncExpansion(vm_->expandedAppCats()); });
    // Density changes row heights.
    connect(vm_, &OmbrixViewModel::prefsChanged, panes_, &MenuPanes::relayout);
    connect(vm_, &OmbrixViewModel::isUpdateAvailableChanged, this,
            [this] { control_bar_->setUpdateBadge(vm_->isUpdateAvailable()); });
    // The signals above tell only of later changes, so what the view model already holds is loaded
    // once here.
    panes_->setAllApps(vm_->allAppsMenuData());
    panes_->setRecentApps(vm_->recentAppsMenuData());
    panes_->setMyApps(vm_->myAppsTreeData());
    panes_->syncExpansion(vm_->expandedAppCats());
    control_bar_->setUpdateBadge(vm_->isUpdateAvailable());
    applyStyles();
}

// The callbacks capture this view, so they must not be used after it is gone; the menus built with
// them here are its children or belong to its control bar. The launch callback dismisses inside
// launchApp, the action callback does so itself, and the quit callback leaves it to the caller.
ContextMenus::Handlers OmbrixView::handlers() {
    return {[this] { dismiss(); }, [this](const QString& key) { launchApp(key); },
            [this](const QString& key, const QString& action) {
                dismiss();
                vm_->launchAction(key, action);
            },
            [this] { emit quitRequested(); }};
}

// Runs at the end of the constructor and again at each palette change. The accent colour goes into
// the sheet as text and would otherwise keep its old value.
void OmbrixView::applyStyles() {
    selector_->applyStyles();
    panes_->applyStyles();
    control_bar_->applyStyles();
    filter_field_->setStyleSheet(
        QStringLiteral("QLineEdit#menu-filter { margin: 8px 0px 4px 8px; padding: 4px 8px; "
                       "border: 1px solid %1; border-radius: 7px; background: palette(base); "
                       "color: palette(text); }")
            .arg(Styles::accent().name()));
    no_match_->setStyleSheet(QStringLiteral("QLabel#filter-no-match { margin-top: 24px; "
                                            "color: palette(placeholder-text); }"));
}

bool OmbrixView::isFiltering() const {
    // isVisible is false for a shown field as long as its window is hidden, so the page of the
    // stack is asked as well.
    return filter_field_->isVisible() || body_->currentWidget() == filter_pane_;
}

void OmbrixView::startFilter(const QString& text) {
    filter_field_->show();
    body_->setCurrentWidget(filter_pane_);
    filter_field_->setFocus(Qt::OtherFocusReason);
    // The text goes in last: it triggers filterChanged, which then finds the field and the results
    // page in place. setText also leaves the cursor at the end, so that "m" typed on a pane and
    // "a" typed next give "ma".
    filter_field_->setText(text);
}

void OmbrixView::filterChanged(const QString& text) {
    if (text.isEmpty()) {
        endFilter();
        return;
    }
    // Hidden apps too, as the back end's search window finds them.
    const QList<TreeItem>& apps = vm_->searchableApps();
    // One entry for each app in the same order, made once and kept between keystrokes, so that a
    // longer text does not prepare all the names again.
    if (filter_forms_.size() != apps.size()) {
        filter_forms_.clear();
        filter_forms_.reserve(apps.size());
        for (const TreeItem& app : apps) {
            filter_forms_.append(AppFilter::forms(app));
        }
    }
    // The matches carry indexes into apps, so the model has to be given the very list they were
    // ranked from.
    filter_model_->setResults(apps,
                              NameMatch::ranked(filter_forms_, text, [this, &apps](qsizetype i) {
                                  return vm_->launchRank(apps[i].id);
                              }));
    const bool found = filter_model_->rowCount() > 0;
    no_match_->setVisible(!found);
    filter_view_->setVisible(found);
    // The first match is current, and shown as the keyboard's row.
    filter_view_->setProperty("keyboardNavigation", found);
    if (found) {
        // The model's reset dropped the former current row. Return and the arrow keys start from
        // the current one, so the best match is chosen again after each keystroke.
        filter_view_->setCurrentIndex(filter_model_->index(0, 0));
        filter_view_->scrollToTop();
    }
    filter_view_->viewport()->update();
}

// Empties the filter and goes back to the pane. windowClosed calls it at every hide, so it has to
// work with no filter open too.
void OmbrixView::endFilter() {
    {
        // Without the blocker, emptying the field would call filterChanged with an empty text, and
        // that calls endFilter again.
        const QSignalBlocker blocker(filter_field_);
        filter_field_->clear();
    }
    filter_field_->hide();
    filter_model_->clear();
    body_->setCurrentWidget(panes_);
    // The focus moves only while the window is up; on the way out, windowShown sets it at the next
    // opening.
    if (window()->isVisible()) {
        focusPane();
    }
}

void OmbrixView::moveFilterRow(int step) {
    const int rows = filter_model_->rowCount();
    if (rows == 0) {
        return;
    }
    // The row is held at the ends and does not wrap. With 5 rows and row 2 current, a step of 8
    // gives 10 and is cut to 4, and a step of -8 gives -6 and is cut to 0.
    const int row = std::clamp(filter_view_->currentIndex().row() + step, 0, rows - 1);
    filter_view_->setCurrentIndex(filter_model_->index(row, 0));
    filter_view_->scrollTo(filter_view_->currentIndex());
    filter_view_->viewport()->update();
}

// The property holds the place a drop would go to: a category's key, "pin:" and an app's key for a
// new place among the pinned apps, or an empty text for none. Drag moves come with every movement
// of the pointer, so the tree is repainted only when the target changes.
void OmbrixView::setDropTarget(const QString& appcat) {
    QTreeView* tree = panes_->myAppsView();
    if (tree->property("dropTarget").toString() != appcat) {
        tree->setProperty("dropTarget", appcat);
        tree->viewport()->update();
    }
}

// Answers drags over the My Apps button and over the tree's viewport. True means that the event is
// used up and the widget does not see it. A drag counts as an app when it has the APP_KEY_MIME
// format, whose data is the app's key in UTF-8.
bool OmbrixView::dragEvent(QObject* watched, QEvent* event) {
    const auto carries_app = [](QEvent* e) {
        const QMimeData* mime = static_cast<QDropEvent*>(e)->mimeData();
        return mime && mime->hasFormat(QLatin1String(PaneInput::APP_KEY_MIME));
    };
    QWidget* my_apps_button = selector_->button(MenuPane::MyApps);
    if (watched == my_apps_button) {
        if (event->type() == QEvent::DragEnter && carries_app(event)) {
            // Qt sends a widget the later drag events only once it has accepted the enter. Without
            // this, no leave event would stop the timer.
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
            drag_rest_->start();
            return true;
        }
        if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop) {
            drag_rest_->stop();
            // A drop on the button itself is used up without any effect, and a leave event is
            // passed on to the button.
            return event->type() == QEvent::Drop;
        }
        return false;
    }
    QTreeView* tree = panes_->myAppsView();
    // Reads the MIME data without a check, so carries_app has to be asked first, as pinned_row
    // does.
    const auto dragged = [](QEvent* e) {
        return QString::fromUtf8(
            static_cast<QDropEvent*>(e)->mimeData()->data(QLatin1String(PaneInput::APP_KEY_MIME)));
    };
    // A pinned app dropped on another pinned row takes its place there.
    const auto pinned_row = [&](QEvent* e, const QModelIndex& index) {
        // Only top-level rows count: an app's row inside a category has a parent, so dropping on
        // it is no reordering.
        return carries_app(e) && vm_->isPinned(dragged(e)) && !index.parent().isValid() &&
               index.data(MenuRoles::Item).value<TreeItem>().isPinnedAppMenuItem;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QModelIndex index = tree->indexAt(drag->position().toPoint());
        const bool category = carries_app(event) && index.data(MenuRoles::IsCategory).toBool();
        const bool reorder = pinned_row(event, index);
        setDropTarget(category  ? index.data(MenuRoles::Key).toString()
                      : reorder ? QStringLiteral("pin:") + index.data(MenuRoles::Key).toString()
                                : QString());
        if (category || reorder) {
            drag->acceptProposedAction();
        } else if (event->type() == QEvent::DragEnter && carries_app(event)) {
            drag->acceptProposedAction(); // the rows below may be categories
        } else {
            drag->ignore();
        }
        // Used up even when refused, so that QTreeView's own drag handling does not give another
        // answer.
        return true;
    }
    case QEvent::DragLeave:
        setDropTarget(QString());
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QModelIndex index = tree->indexAt(drop->position().toPoint());
        setDropTarget(QString());
        if (pinned_row(event, index)) {
            // Before the row, or after it when dropped on its lower half.
            const QString appkey = dragged(event);
            // place is a gap between rows, counted while the dragged row is still in the list: gap
            // 2 lies just before row 2, and gap 3 just after it.
            int place = index.row();
            if (drop->position().y() > tree->visualRect(index).center().y()) {
                ++place;
            }
            // Looks up the app's present row among the top-level rows by its key and pin mark. If
            // there is none, the index stays invalid and nothing is moved, although the drop was
            // accepted.
            const QModelIndex from = [&] {
                for (int row = 0; row < tree->model()->rowCount(); ++row) {
                    const QModelIndex at = tree->model()->index(row, 0);
                    if (at.data(MenuRoles::Key).toString() == appkey &&
                        at.data(MenuRoles::Item).value<TreeItem>().isPinnedAppMenuItem) {
                        return at;
                    }
                }
                return QModelIndex();
            }();
            drop->acceptProposedAction();
            // The gaps on either side of the row itself mean no change. For the rest, the new
            // position is counted without the dragged row, so gaps below it shift up by one. Row 0
            // dropped on the lower half of row 2 gives gap 3 and position 2; row 3 dropped on the
            // upper half of row 1 gives gap 1 and position 1.
            if (from.isValid() && from.row() != place && from.row() + 1 != place) {
                vm_->movePinnedApp(appkey, from.row() < place ? place - 1 : place);
            }
            return true;
        }
        if (!carries_app(event) || !index.data(MenuRoles::IsCategory).toBool()) {
            drop->ignore();
            return true;
        }
        const QString appkey =
            QString::fromUtf8(drop->mimeData()->data(QLatin1String(PaneInput::APP_KEY_MIME)));
        const QString appcat = index.data(MenuRoles::Key).toString();
        drop->acceptProposedAction();
        // Into the category, never out of it: a member stays as it is.
        if (!vm_->appsAppcats().value(appkey).contains(appcat)) {
            vm_->toggleSetAppCategoryAndRefresh(appkey, appcat);
        }
        return true;
    }
    default:
        return false;
    }
}

// Takes drags first, then keys in the filter field, then keys on a pane. Returning true keeps the
// event from the widget it was meant for, so keys not used here must go on to the base class.
bool OmbrixView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == panes_->myAppsView()->viewport() ||
         watched == selector_->button(MenuPane::MyApps)) &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)) {
        return dragEvent(watched, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == filter_field_) {
        switch (key->key()) {
        case Qt::Key_Escape:
            endFilter(); // a second Escape closes the menu
            return true;
        case Qt::Key_Up:
            moveFilterRow(-1);
            return true;
        case Qt::Key_Down:
            moveFilterRow(1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            moveFilterRow(key->key() == Qt::Key_PageUp ? -8 : 8);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Marked as coming from the keyboard, so the empty position is not tested against a
            // category's indicator. With no match the current index is invalid, and activate
            // returns at once.
            activate(filter_view_, filter_view_->currentIndex(), {}, true);
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    // Right opens the keyboard's category (as the tree does by itself) and
    // brings its apps into view: on the last row shown they would open
    // below the pane's edge, out of sight.
    QTreeView* tree = panes_->myAppsView();
    if (watched == tree && key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier) {
        const QModelIndex current = tree->currentIndex();
        // Only a closed category is handled here; on an open one, Right is left to the tree.
        if (current.data(MenuRoles::IsCategory).toBool() && !tree->isExpanded(current)) {
            const QString appcat = current.data(MenuRoles::Key).toString();
            tree->setAnimated(vm_->effectivePrefs().animationFx);
            // The view model is changed, and its signal opens the row in the tree through
            // syncExpansion. The animation is therefore chosen before this call, and the scrolling
            // comes after it, since revealCategory brings in the apps of an open category only.
            expandCategory(appcat, true);
            panes_->revealCategory(appcat);
            return true;
        }
    }
    // A printable character typed on a pane opens the filter with it.
    const QString text = key->text();
    // Keys held with Ctrl, Alt or Meta are left for shortcuts. Shift is not among them, so a
    // capital letter starts the filter as well.
    const bool command =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Return, Backspace and the like have no printable text and pass on to the list, and so does a
    // space.
    if (!command && text.size() >= 1 && text.at(0).isPrint() && !text.at(0).isSpace()) {
        startFilter(text);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OmbrixView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

// Changes what is shown and marks the button, without storing the choice or moving the focus.
void OmbrixView::showPane(MenuPane menu) {
    selected_ = menu;
    panes_->showPane(menu);
    selector_->setSelected(menu);
}

// For a choice the user makes, by button, shortcut or a resting drag. The pane is stored whether
// or not saveLastMenu is on; that preference is looked at when the value is read.
void OmbrixView::selectMenu(MenuPane menu) {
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

bool OmbrixView::showsEmptyState(MenuPane menu) const {
    return panes_->showsEmptyState(menu);
}

QToolButton* OmbrixView::selectorButton(MenuPane menu) const {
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

// Returns false while the view model is not ready. MenuWindow then does not open, or closes again
// if it was shown some other way.
bool OmbrixView::refresh() {
    vm_->updateMenu();
    return vm_->isReady();
}

void OmbrixView::windowShown() {
    // showPane leaves the stored pane alone, so opening the window does not overwrite the user's
    // last choice.
    if (!vm_->effectivePrefs().saveLastMenu) {
        showPane(MenuPane::MyApps);
    }
    // Whatever reached the panes while the window was closed (a key still
    // held when it closed), the first key of this opening is the first one.
    panes_->endKeyboardRows();
    focusPane();
}

void OmbrixView::focusPane() {
    // The arrows, Return and typing act on the list in view, from the start
    // and after a click on a selector button.
    panes_->currentView()->setFocus(Qt::PopupFocusReason);
}

void OmbrixView::windowClosed() {
    endFilter(); // the next opening starts on the pane
    panes_->endHover();
    // Opening and closing categories goes to the view model at once, and the state is saved here,
    // when the window hides.
    vm_->saveExpandedAppCats();
}

void OmbrixView::dismiss() {
    emit dismissRequested();
}

void OmbrixView::launchApp(const QString& appKey) {
    dismiss();
    vm_->launch(appKey);
}

// Reached from the tree's own expand and collapse signals and from a click on a category's
// indicator. The new state is given and not toggled, so a repeated report does no harm.
void OmbrixView::setCategoryExpanded(const QString& appcat, bool expanded) {
    panes_->myAppsView()->setAnimated(true); // the indicator keeps the toolkit's own behaviour
    expandCategory(appcat, expanded);
}

void OmbrixView::expandCategory(const QString& appcat, bool expanded) {
    vm_->setExpanded(appcat, expanded);
    // Applied after the new state is set, in the order categoryLabelTapped keeps too.
    if (vm_->effectivePrefs().oneExpAppCat) {
        vm_->collapseAppCats(appcat);
    }
}

// Toggles a category when its label is clicked or Return is pressed on it. Unlike the indicator,
// the label follows the animationFx preference, and a category without an entry in the view
// model's map is not toggled.
void OmbrixView::categoryLabelTapped(const QString& appcat) {
    panes_->myAppsView()->setAnimated(vm_->effectivePrefs().animationFx);
    if (vm_->expandedAppCats().contains(appcat)) {
        vm_->setExpanded(appcat, !vm_->expandedAppCats().value(appcat));
    }
    if (vm_->effectivePrefs().oneExpAppCat) {
        vm_->collapseAppCats(appcat);
    }
}

// Clicks and Return from the panes and from the filter end here: an app is launched, and a
// category is opened or closed. An invalid index, such as a click below the last row, does
// nothing.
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
    // The position means something for a click only, so the keyboard always takes the label's
    // path.
    const bool on_indicator =
        !from_keyboard && RowDelegate::chevronRect(view->visualRect(index)).contains(pos);
    if (on_indicator) {
        // A category missing from the map counts as closed, so the first click on its indicator
        // gives true and opens it.
        setCategoryExpanded(key, !vm_->expandedAppCats().value(key, false));
    } else {
        categoryLabelTapped(key);
        // The state is read again because the tap may just as well have closed the category, and
        // then there is nothing to bring into view.
        if (from_keyboard && vm_->expandedAppCats().value(key, false)) {
            panes_->revealCategory(key); // Return opens it as Right does
        }
    }
}

QMenu* OmbrixView::appContextMenu(const TreeItem& item, QAbstractItemView* view) {
    using ContextMenus::RowPlace;
    // The Recent pane is tested first, so a pinned app's row there offers removal from the recent
    // apps and not the sorting of pinned ones. Without a view, the pin mark alone decides.
    const RowPlace place = view && view == panes_->recentView() ? RowPlace::RecentApps
                           : item.isPinnedAppMenuItem           ? RowPlace::PinnedApps
                                                                : RowPlace::Other;
    return ContextMenus::appContextMenu(vm_, item, handlers(), this, place);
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
    QMenu* menu = item.isAppCategory() ? appCategoryContextMenu(item) : appContextMenu(item, view);
    // popup returns while the menu is still open, so the menu has to delete itself when it closes.
    // As a child of this view it would otherwise stay, one more for each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The position is in the viewport's coordinates, as indexAt takes it, so it is mapped from the
    // viewport and not from the view.
    menu->popup(view->viewport()->mapToGlobal(pos));
}
