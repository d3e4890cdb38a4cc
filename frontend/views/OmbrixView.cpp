#include "views/OmbrixView.h"

#include "model/OmbrixViewModel.h"
#include "model/UserDefaults.h"
#include "views/AppListModel.h"
#include "views/Assets.h"
#include "views/ContextMenus.h"
#include "views/MyAppsModel.h"
#include "views/RowDelegate.h"
#include "views/Styles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const Ombrix ALL_MENUS[3] = {Ombrix::MyApps, Ombrix::Recent, Ombrix::AllApps};

// The product name, written from bottom to top at the foot of the selector column.
class ProductName : public QWidget {
public:
    // Its frame is 160 high; the turned text reaches below it, so the widget
    // itself is taller.
    static constexpr int FRAME_HEIGHT = 160;

    explicit ProductName(QWidget* parent) : QWidget(parent) {
        setFixedHeight(FRAME_HEIGHT + 60);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Helvetica Neue"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Styles::productNameColour());
        const QFontMetrics metrics(font);
        const QString text = tr("Ombrix");
        // Laid out at the bottom of a 200 x 160 frame, then turned a quarter
        // turn about its own centre.
        const QPointF centre(width() / 2.0, FRAME_HEIGHT - metrics.height() / 2.0);
        painter.translate(centre);
        painter.rotate(270);
        const QRectF box(-metrics.horizontalAdvance(text) / 2.0, -metrics.height() / 2.0,
                         metrics.horizontalAdvance(text), metrics.height());
        painter.drawText(box, Qt::AlignCenter, text);
    }
};

QToolButton* vstack_button(const QString& title, const QString& image, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(Assets::icon(image));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setProperty("assetImage", image);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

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

OmbrixView::OmbrixView(OmbrixViewModel* vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSelectorColumn());
    layout->addWidget(buildContentColumn(), 1);

    // The starting pane: the remembered one, when the user keeps it.
    const auto last = ombrix_from_int(UserDefaults::lastMenu().value_or(0));
    showPane(vm_->effectivePrefs().saveLastMenu && last ? *last : Ombrix::MyApps);

    connect(vm_, &OmbrixViewModel::allAppsMenuDataChanged, this, &OmbrixView::refreshAllApps);
    connect(vm_, &OmbrixViewModel::recentAppsMenuDataChanged, this, &OmbrixView::refreshRecent);
    connect(vm_, &OmbrixViewModel::myAppsTreeDataChanged, this, &OmbrixView::refreshMyApps);
    connect(vm_, &OmbrixViewModel::expandedAppCatsChanged, this, &OmbrixView::syncExpansion);
    connect(vm_, &OmbrixViewModel::prefsChanged, this, [this] {
        // Density changes row heights.
        all_view_->doItemsLayout();
        recent_view_->doItemsLayout();
        my_view_->doItemsLayout();
    });
    connect(vm_, &OmbrixViewModel::isUpdateAvailableChanged, this, [this] {
        control_button_->setIcon(Assets::icon(vm_->isUpdateAvailable()
                                                  ? QStringLiteral("ctrl-menu-badge")
                                                  : QStringLiteral("ctrl-menu")));
    });
    refreshAllApps();
    refreshRecent();
    refreshMyApps();
    applyStyles();
}

QWidget* OmbrixView::buildSelectorColumn() {
    selector_column_ = new QWidget(this);
    selector_column_->setObjectName("selector-column");
    selector_column_->setAttribute(Qt::WA_StyledBackground);
    selector_column_->setFixedWidth(72 + 20);
    auto* column = new QVBoxLayout(selector_column_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(1);
    const struct {
        Ombrix menu;
        const char* title;
        const char* image;
    } buttons[3] = {{Ombrix::MyApps, "My Apps", "myapps"},
                    {Ombrix::Recent, "Recent", "recent"},
                    {Ombrix::AllApps, "All Apps", "allapps"}};
    for (const auto& entry : buttons) {
        QToolButton* button =
            vstack_button(tr(entry.title), QLatin1String(entry.image), selector_column_);
        selector_buttons_[static_cast<int>(entry.menu)] = button;
        connect(button, &QToolButton::clicked, this,
                [this, menu = entry.menu] { selectMenu(menu); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    search_button_ = vstack_button(tr("Search"), QStringLiteral("search"), selector_column_);
    connect(search_button_, &QToolButton::clicked, this, [this] {
        dismiss();
        vm_->appSearch();
    });
    column->addWidget(search_button_, 0, Qt::AlignHCenter);
    column->addWidget(new ProductName(selector_column_));
    column->addStretch(1);
    return selector_column_;
}

QWidget* OmbrixView::buildEmptyState(const QString& image, const QString& title,
                                     const QStringList& texts) {
    auto* state = new QWidget(this);
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* picture = new QLabel(state);
    picture->setObjectName("empty-image");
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

QWidget* OmbrixView::buildContentColumn() {
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // Leading padding -8 against the row's default spacing of 8; trailing 10.
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(0);

    auto* pane_area = new QWidget(content);
    panes_ = new QStackedLayout(pane_area);

    all_model_ = new AppListModel(this);
    all_view_ = new QListView(pane_area);
    all_view_->setModel(all_model_);
    all_view_->setItemDelegate(new RowDelegate(Ombrix::AllApps, vm_, all_view_));
    configure_view(all_view_);

    recent_model_ = new AppListModel(this);
    recent_view_ = new QListView(pane_area);
    recent_view_->setModel(recent_model_);
    recent_view_->setItemDelegate(new RowDelegate(Ombrix::Recent, vm_, recent_view_));
    configure_view(recent_view_);
    recent_stack_ = new QStackedWidget(pane_area);
    recent_stack_->addWidget(buildEmptyState(
        QStringLiteral("recent-empty"), tr("Recent Apps"),
        {tr("Apps that were recently launched from the Ombrix will appear here.")}));
    recent_stack_->addWidget(recent_view_);

    my_model_ = new MyAppsModel(this);
    my_view_ = new QTreeView(pane_area);
    my_view_->setModel(my_model_);
    my_view_->setItemDelegate(new RowDelegate(Ombrix::MyApps, vm_, my_view_));
    configure_view(my_view_);
    my_stack_ = new QStackedWidget(pane_area);
    my_stack_->addWidget(
        buildEmptyState(QStringLiteral("myapps-empty"), tr("My Apps"),
                        {tr("Click Organize to pin your favorite apps to the Ombrix and organize "
                            "apps into app categories."),
                         tr("Click All Apps on the left to browse apps on your Mac.")}));
    my_stack_->addWidget(my_view_);

    // Layers in the order All Apps, Recent, My Apps; one is shown at a time.
    const auto wrap = [pane_area](QWidget* inner, int leading) {
        auto* pane = new QWidget(pane_area);
        auto* layout = new QVBoxLayout(pane);
        layout->setContentsMargins(leading, 10, 0, 0);
        layout->addWidget(inner);
        return pane;
    };
    pane_widgets_[static_cast<int>(Ombrix::AllApps)] = wrap(all_view_, 0);
    pane_widgets_[static_cast<int>(Ombrix::Recent)] = wrap(recent_stack_, 0);
    pane_widgets_[static_cast<int>(Ombrix::MyApps)] = wrap(my_stack_, 6);
    for (const Ombrix menu : {Ombrix::AllApps, Ombrix::Recent, Ombrix::MyApps}) {
        panes_->addWidget(pane_widgets_[static_cast<int>(menu)]);
    }
    column->addWidget(pane_area, 1);

    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*>{all_view_, recent_view_, my_view_}) {
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { showContextMenu(view, pos); });
    }
    connect(my_view_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!syncing_) {
            setCategoryExpanded(index.data(MenuRoles::Key).toString(), true);
        }
    });
    connect(my_view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!syncing_) {
            setCategoryExpanded(index.data(MenuRoles::Key).toString(), false);
        }
    });

    // The control bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 0, 10);
    organize_button_ =
        new QPushButton(Assets::icon(QStringLiteral("organzr")), tr("Organize"), content);
    organize_button_->setIconSize(QSize(16, 16));
    organize_button_->setCursor(Qt::PointingHandCursor);
    connect(organize_button_, &QPushButton::clicked, this, [this] {
        dismiss();
        vm_->openOrganizer(0, QString());
    });
    control_menu_ = new QMenu(content);
    connect(control_menu_, &QMenu::aboutToShow, this, [this] {
        ContextMenus::fillControlMenu(control_menu_, vm_,
                                      {[this] { dismiss(); },
                                       [this](const QString& key) { launchApp(key); },
                                       [this] { emit quitRequested(); }});
    });
    ContextMenus::fillControlMenu(control_menu_, vm_,
                                  {[this] { dismiss(); },
                                   [this](const QString& key) { launchApp(key); },
                                   [this] { emit quitRequested(); }});
    control_button_ = new QToolButton(content);
    control_button_->setIcon(Assets::icon(vm_->isUpdateAvailable()
                                              ? QStringLiteral("ctrl-menu-badge")
                                              : QStringLiteral("ctrl-menu")));
    control_button_->setIconSize(QSize(20, 20));
    control_button_->setMenu(control_menu_);
    control_button_->setPopupMode(QToolButton::InstantPopup);
    control_button_->setAccessibleName(tr("Menu"));
    bar->addWidget(organize_button_);
    bar->addStretch(1);
    bar->addWidget(control_button_);
    column->addLayout(bar);
    return content;
}

void OmbrixView::applyStyles() {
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
    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*>{all_view_, recent_view_, my_view_}) {
        view->verticalScrollBar()->setStyleSheet(scroll);
    }
    selector_column_->setStyleSheet(QStringLiteral("QWidget#selector-column { background: %1; }")
                                        .arg(Styles::selectorBackground().name(QColor::HexArgb)));
    for (const Ombrix menu : ALL_MENUS) {
        selector_buttons_[static_cast<int>(menu)]->setStyleSheet(
            Styles::checkedButtonStyle(menu == selected_));
    }
    search_button_->setStyleSheet(Styles::checkedButtonStyle(false));
    organize_button_->setStyleSheet(Styles::controlButtonStyle());
    control_button_->setStyleSheet(Styles::controlMenuButtonStyle());
    // Glyphs in the variant of the appearance.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString image = button->property("assetImage").toString();
        if (!image.isEmpty()) {
            button->setIcon(Assets::icon(image));
        }
    }
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("empty-image"))) {
        label->setPixmap(Assets::pixmap(label->property("assetImage").toString()));
    }
    organize_button_->setIcon(Assets::icon(QStringLiteral("organzr")));
    control_button_->setIcon(Assets::icon(vm_->isUpdateAvailable()
                                              ? QStringLiteral("ctrl-menu-badge")
                                              : QStringLiteral("ctrl-menu")));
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
    panes_->setCurrentWidget(pane_widgets_[static_cast<int>(menu)]);
    if (selector_column_) {
        for (const Ombrix each : ALL_MENUS) {
            selector_buttons_[static_cast<int>(each)]->setStyleSheet(
                Styles::checkedButtonStyle(each == selected_));
        }
    }
}

void OmbrixView::selectMenu(Ombrix menu) {
    showPane(menu);
    UserDefaults::setLastMenu(static_cast<int>(menu));
}

QWidget* OmbrixView::currentPane() const {
    return panes_->currentWidget();
}

bool OmbrixView::showsEmptyState(Ombrix menu) const {
    if (menu == Ombrix::Recent) {
        return recent_stack_->currentIndex() == 0;
    }
    if (menu == Ombrix::MyApps) {
        return my_stack_->currentIndex() == 0;
    }
    return false; // All Apps shows an empty list
}

QToolButton* OmbrixView::selectorButton(Ombrix menu) const {
    return selector_buttons_[static_cast<int>(menu)];
}

void OmbrixView::windowShown() {
    vm_->updateMenu();
    if (!vm_->isReady()) {
        dismiss();
        return;
    }
    if (!vm_->effectivePrefs().saveLastMenu) {
        showPane(Ombrix::MyApps);
    }
}

void OmbrixView::windowClosed() {
    vm_->saveExpandedAppCats();
}

void OmbrixView::dismiss() {
    emit dismissRequested();
}

void OmbrixView::launchApp(const QString& appKey) {
    dismiss();
    vm_->launch(appKey);
}

void OmbrixView::refreshAllApps() {
    all_model_->setItems(vm_->allAppsMenuData());
}

void OmbrixView::refreshRecent() {
    recent_model_->setItems(vm_->recentAppsMenuData());
    recent_stack_->setCurrentIndex(vm_->recentAppsMenuData().isEmpty() ? 0 : 1);
}

void OmbrixView::refreshMyApps() {
    my_model_->setItems(vm_->myAppsTreeData());
    my_stack_->setCurrentIndex(vm_->myAppsTreeData().isEmpty() ? 0 : 1);
    syncExpansion();
}

void OmbrixView::syncExpansion() {
    syncing_ = true;
    for (int row = 0; row < my_model_->rowCount(); ++row) {
        const QModelIndex index = my_model_->index(row, 0);
        if (index.data(MenuRoles::IsCategory).toBool()) {
            my_view_->setExpanded(
                index, vm_->expandedAppCats().value(index.data(MenuRoles::Key).toString(), false));
        }
    }
    syncing_ = false;
    my_view_->viewport()->update();
}

void OmbrixView::setCategoryExpanded(const QString& appcat, bool expanded) {
    my_view_->setAnimated(true); // the indicator keeps the toolkit's own behaviour
    vm_->setExpanded(appcat, expanded);
    if (vm_->effectivePrefs().oneExpAppCat) {
        vm_->collapseAppCats(appcat);
    }
}

void OmbrixView::categoryLabelTapped(const QString& appcat) {
    my_view_->setAnimated(vm_->effectivePrefs().animationFx);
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
    return ContextMenus::appContextMenu(vm_, item,
                                        {[this] { dismiss(); },
                                         [this](const QString& key) { launchApp(key); },
                                         [this] { emit quitRequested(); }},
                                        this);
}

QMenu* OmbrixView::appCategoryContextMenu(const TreeItem& item) {
    return ContextMenus::appCategoryContextMenu(vm_, item,
                                                {[this] { dismiss(); },
                                                 [this](const QString& key) { launchApp(key); },
                                                 [this] { emit quitRequested(); }},
                                                this);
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

bool OmbrixView::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view && watched->parent()) {
        view = qobject_cast<QAbstractItemView*>(watched->parent());
    }
    if (!view) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && watched == view->viewport()) {
            const QPoint pos = mouse->position().toPoint();
            activate(view, view->indexAt(pos), pos, false);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        return watched == view->viewport(); // one click is enough
    case QEvent::MouseMove:
        if (view->property("keyboardNavigation").toBool()) {
            view->setProperty("keyboardNavigation", false);
            view->viewport()->update();
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched != view) {
            break;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            activate(view, view->currentIndex(), {}, true);
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Home ||
            key->key() == Qt::Key_End || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown) {
            view->setProperty("keyboardNavigation", true);
            if (!view->currentIndex().isValid() && view->model()->rowCount() > 0) {
                view->setCurrentIndex(view->model()->index(0, 0));
                view->viewport()->update();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
