/*
 * Holds the menu's three panes in a stack that shows one at a time. Each pane pairs a view with
 * its own model, and Recent and My Apps have a second layer that stands in while their list is
 * empty. Rows come in through the set methods, which keep the scroll position. Expansion comes in
 * through syncExpansion and goes out through categoryExpansionChanged, and syncing_ keeps the
 * first from setting off the second. New My Apps rows should be followed by syncExpansion, so that
 * the tree shows the stored state.
 */
#include "views/MenuPanes.h"

#include "views/AppListModel.h"
#include "views/Assets.h"
#include "views/MyAppsModel.h"
#include "views/RowDelegate.h"
#include "views/Styles.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Mouse tracking and the hover attribute bring pointer moves to the viewport without a pressed
// button, so the row under the pointer can be redrawn. With uniform item sizes the view measures
// one row and uses its size for the rest, so the rows of one list must not differ in height.
template <typename View> void configure_view(View* view) {
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setUniformItemSizes(true);
    view->setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; }"));
}

// QTreeView has no setUniformItemSizes, so the general template would not compile for it. A double
// click does not expand here, since clicks on categories are already turned into a toggle by
// OmbrixView::activate.
template <> void configure_view<QTreeView>(QTreeView* view) {
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setHeaderHidden(true);
    view->setIndentation(0);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(true);
    view->setExpandsOnDoubleClick(false);
    view->setStyleSheet(
        QStringLiteral("QTreeView { background: transparent; } QTreeView::item:hover, "
                       "QTreeView::branch { background: transparent; }"));
}

} // namespace

MenuPanes::MenuPanes(const OmbrixViewModel* vm, QWidget* parent) : QWidget(parent) {
    panes_ = new QStackedLayout(this);

    all_model_ = new AppListModel(this);
    all_view_ = new QListView(this);
    all_view_->setModel(all_model_);
    all_view_->setItemDelegate(new RowDelegate(MenuPane::AllApps, vm, all_view_));
    configure_view(all_view_);

    recent_model_ = new AppListModel(this);
    recent_view_ = new QListView(this);
    recent_view_->setModel(recent_model_);
    recent_view_->setItemDelegate(new RowDelegate(MenuPane::Recent, vm, recent_view_));
    configure_view(recent_view_);
    recent_stack_ = new QStackedWidget(this);
    // The empty state is added first and so is page 0, with the list as page 1. setRecentApps and
    // showsEmptyState rely on these numbers, and my_stack_ is built the same way.
    recent_stack_->addWidget(
        buildEmptyState(QStringLiteral("recent-empty"), tr("Recent Apps"),
                        {tr("Apps you recently opened with Ombrix will appear here.")}));
    recent_stack_->addWidget(recent_view_);

    my_model_ = new MyAppsModel(this);
    my_view_ = new QTreeView(this);
    my_view_->setModel(my_model_);
    my_view_->setItemDelegate(new RowDelegate(MenuPane::MyApps, vm, my_view_));
    configure_view(my_view_);
    my_stack_ = new QStackedWidget(this);
    my_stack_->addWidget(buildEmptyState(QStringLiteral("myapps-empty"), tr("My Apps"),
                                         {tr("Click Organize to pin your favorite apps here and "
                                             "sort your apps into app categories."),
                                          tr("Click All Apps on the left to browse apps on your "
                                             "Mac.")}));
    my_stack_->addWidget(my_view_);

    // Layers in the order All Apps, Recent, My Apps; one is shown at a time.
    const auto wrap = [this](QWidget* inner, int leading) {
        auto* pane = new QWidget(this);
        auto* layout = new QVBoxLayout(pane);
        layout->setContentsMargins(leading, 10, 0, 0);
        layout->addWidget(inner);
        return pane;
    };
    // The array is indexed by the enum's value, so the values of MenuPane must stay within its
    // bounds.
    pane_widgets_[static_cast<int>(MenuPane::AllApps)] = wrap(all_view_, 0);
    pane_widgets_[static_cast<int>(MenuPane::Recent)] = wrap(recent_stack_, 0);
    pane_widgets_[static_cast<int>(MenuPane::MyApps)] = wrap(my_stack_, 6);
    for (const MenuPane menu : {MenuPane::AllApps, MenuPane::Recent, MenuPane::MyApps}) {
        panes_->addWidget(pane_widgets_[static_cast<int>(menu)]);
    }

    // QTreeView emits expanded and collapsed for setExpanded calls as well as for the user's own
    // actions. Without the syncing_ test, each state applied by syncExpansion would be reported
    // back to the view model as a new change.
    const auto report = [this](const QModelIndex& index, bool expanded) {
        if (!syncing_) {
            emit categoryExpansionChanged(index.data(MenuRoles::Key).toString(), expanded);
        }
    };
    connect(my_view_, &QTreeView::expanded, this,
            [report](const QModelIndex& index) { report(index, true); });
    connect(my_view_, &QTreeView::collapsed, this,
            [report](const QModelIndex& index) { report(index, false); });
}

QWidget* MenuPanes::buildEmptyState(const QString& image, const QString& title,
                                    const QStringList& texts) {
    auto* state = new QWidget(this);
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* picture = new QLabel(state);
    picture->setObjectName("empty-image");
    // The image's name stays on the label, so that applyStyles can load the picture again when the
    // palette changes.
    picture->setProperty("assetImage", image);
    picture->setPixmap(Assets::pixmap(image));
    picture->setAlignment(Qt::AlignCenter);
    picture->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(picture);
    auto* heading = new QLabel(title, state);
    QFont font = heading->font();
    font.setPixelSize(17);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    for (int i = 0; i < texts.size(); ++i) {
        auto* text = new QLabel(texts[i], state);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setContentsMargins(10, i == 0 ? 8 : 4, 10, 0);
        layout->addWidget(text);
    }
    layout->addStretch(1);
    return state;
}

QList<QAbstractItemView*> MenuPanes::views() const {
    return {all_view_, recent_view_, my_view_};
}

void MenuPanes::showPane(MenuPane menu) {
    shown_ = menu;
    panes_->setCurrentWidget(pane_widgets_[static_cast<int>(menu)]);
}

// Gives the pane's list or tree even while the empty state covers it. currentPane gives the whole
// layer with its margins instead.
QAbstractItemView* MenuPanes::currentView() const {
    switch (shown_) {
    case MenuPane::MyApps:
        return my_view_;
    case MenuPane::Recent:
        return recent_view_;
    case MenuPane::AllApps:
        break;
    }
    return all_view_;
}

QWidget* MenuPanes::currentPane() const {
    return panes_->currentWidget();
}

bool MenuPanes::showsEmptyState(MenuPane menu) const {
    if (menu == MenuPane::Recent) {
        return recent_stack_->currentIndex() == 0;
    }
    if (menu == MenuPane::MyApps) {
        return my_stack_->currentIndex() == 0;
    }
    return false; // All Apps shows an empty list
}

namespace {

// New rows for a view, which stays where the user had scrolled it (a pin or
// a category toggle from a context menu must not throw a long list back to
// its top).
template <typename Model>
void keep_place(QAbstractItemView* view, Model* model, const QList<TreeItem>& rows) {
    // Read before the rows change, since a model reset can lose the position. The layout is forced
    // before the value is put back, so that the scroll bar already has its new range. A place
    // beyond a shorter list is cut to its end: 300 becomes 120 when the new maximum is 120.
    const int scrolled = view->verticalScrollBar()->value();
    model->setItems(rows);
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(scrolled);
}

} // namespace

void MenuPanes::setAllApps(const QList<TreeItem>& rows) {
    keep_place(all_view_, all_model_, rows);
}

void MenuPanes::setRecentApps(const QList<TreeItem>& rows) {
    keep_place(recent_view_, recent_model_, rows);
    recent_stack_->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

void MenuPanes::setMyApps(const QList<TreeItem>& rows) {
    keep_place(my_view_, my_model_, rows);
    my_stack_->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

void MenuPanes::endHover() {
    // A window that hides gets no leave event: the row under the pointer
    // would still be drawn highlighted when the window opens again.
    for (QAbstractItemView* view : views()) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
    }
    endKeyboardRows();
}

// Takes away the mark of the keyboard's row but leaves the current index where it is. Only the
// views that had the mark are repainted. The filter's list is not among views(); filterChanged
// sets its mark.
void MenuPanes::endKeyboardRows() {
    for (QAbstractItemView* view : views()) {
        if (view->property("keyboardNavigation").toBool()) {
            view->setProperty("keyboardNavigation", false);
            view->viewport()->update();
        }
    }
}

// Applies the stored state to each category row, and a category missing from the map is closed.
// With {Games: true, Work: false}, Games opens, while Work and an unlisted Music close. Top-level
// app rows are passed over.
void MenuPanes::syncExpansion(const QMap<QString, bool>& expanded) {
    // Stays set for the whole loop. An early return before it is cleared would leave the user's
    // later clicks on the tree unreported.
    syncing_ = true;
    for (int row = 0; row < my_model_->rowCount(); ++row) {
        const QModelIndex index = my_model_->index(row, 0);
        if (index.data(MenuRoles::IsCategory).toBool()) {
            my_view_->setExpanded(index,
                                  expanded.value(index.data(MenuRoles::Key).toString(), false));
        }
    }
    syncing_ = false;
    my_view_->viewport()->update();
}

// Does nothing when no category has this key. A closed or empty category just has its own row
// scrolled into view.
void MenuPanes::revealCategory(const QString& appcat) {
    for (int row = 0; row < my_model_->rowCount(); ++row) {
        const QModelIndex index = my_model_->index(row, 0);
        if (!index.data(MenuRoles::IsCategory).toBool() ||
            index.data(MenuRoles::Key).toString() != appcat) {
            continue;
        }
        const int apps = my_model_->rowCount(index);
        // The last app is brought into view first and the category's row second, so the row wins
        // when both do not fit. Take a pane that shows rows 0 to 9, with the category at row 9.
        // With 4 apps the first scroll shows rows 4 to 13, and the second has nothing to do. With
        // 15 apps the first scroll shows rows 15 to 24, and the second goes back to rows 9 to 18.
        if (apps > 0 && my_view_->isExpanded(index)) {
            my_view_->scrollTo(my_model_->index(apps - 1, 0, index),
                               QAbstractItemView::EnsureVisible);
        }
        my_view_->scrollTo(index, QAbstractItemView::EnsureVisible);
        return;
    }
}

// Rows that change height need this, because the lists go on using the size they measured until
// they are laid out again.
void MenuPanes::relayout() {
    for (QAbstractItemView* view : views()) {
        view->doItemsLayout();
    }
}

void MenuPanes::applyStyles() {
    // Slim scroll bars, as on macOS.
    const QString scroll =
        QStringLiteral(
            "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }\n"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; "
            "margin: 0 1px; }\n"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
            "transparent; }\n")
            .arg(Styles::secondary(0.5));
    // Set on the scroll bars and not on the views, whose own style sheet from configure_view would
    // be replaced. The colour goes in as plain text, so it follows a palette change only when this
    // method runs again.
    for (QAbstractItemView* view : views()) {
        view->verticalScrollBar()->setStyleSheet(scroll);
    }
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("empty-image"))) {
        label->setPixmap(Assets::pixmap(label->property("assetImage").toString()));
    }
}
