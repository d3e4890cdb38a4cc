#pragma once

#include "model/Records.h"
#include "model/TreeItem.h"

#include <QWidget>
#include <optional>

class AppListModel;
class QAbstractItemView;
class MyAppsModel;
class OmbrixViewModel;
class QListView;
class QMenu;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QTreeView;

// The content of the menu window: the selector column on the left (My Apps,
// Recent, All Apps, Search, the product name), the three panes, and the
// control bar with Organize and the control menu.
class OmbrixView : public QWidget {
    Q_OBJECT
public:
    explicit OmbrixView(OmbrixViewModel* vm, QWidget* parent = nullptr);

    Ombrix selectedMenu() const { return selected_; }
    // A tap on a selector button: shows the pane and writes "LastMenu".
    void selectMenu(Ombrix menu);

    // Each time the window is shown: refresh, close when the back end is not
    // ready, and start on My Apps unless the last menu is remembered.
    void windowShown();
    // Each time the window closes: the expanded categories are stored.
    void windowClosed();

    void launchApp(const QString& appKey);
    // A tap on a category row's label, and a write through its indicator.
    void categoryLabelTapped(const QString& appcat);
    void setCategoryExpanded(const QString& appcat, bool expanded);

    QMenu* appContextMenu(const TreeItem& item);
    QMenu* appCategoryContextMenu(const TreeItem& item);
    QMenu* controlMenu() const { return control_menu_; }

    // The parts, for the tests and the menu window.
    QListView* allAppsView() const { return all_view_; }
    QListView* recentView() const { return recent_view_; }
    QTreeView* myAppsView() const { return my_view_; }
    QWidget* currentPane() const;
    bool showsEmptyState(Ombrix menu) const;
    QToolButton* selectorButton(Ombrix menu) const;
    QToolButton* searchButton() const { return search_button_; }
    QPushButton* organizeButton() const { return organize_button_; }
    QToolButton* controlMenuButton() const { return control_button_; }

signals:
    void dismissRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSelectorColumn();
    QWidget* buildContentColumn();
    QWidget* buildEmptyState(const QString& image, const QString& title, const QStringList& texts);
    void showPane(Ombrix menu);
    void applyStyles();
    void refreshAllApps();
    void refreshRecent();
    void refreshMyApps();
    void syncExpansion();
    void activate(QAbstractItemView* view, const QModelIndex& index, const QPoint& pos,
                  bool from_keyboard);
    void showContextMenu(QAbstractItemView* view, const QPoint& pos);
    void dismiss();

    OmbrixViewModel* vm_;
    Ombrix selected_ = Ombrix::MyApps;
    bool syncing_ = false;

    QToolButton* selector_buttons_[3] = {};
    QToolButton* search_button_ = nullptr;
    QWidget* selector_column_ = nullptr;
    QStackedLayout* panes_ = nullptr;
    QWidget* pane_widgets_[3] = {};
    QStackedWidget* recent_stack_ = nullptr;
    QStackedWidget* my_stack_ = nullptr;
    QListView* all_view_ = nullptr;
    QListView* recent_view_ = nullptr;
    QTreeView* my_view_ = nullptr;
    AppListModel* all_model_ = nullptr;
    AppListModel* recent_model_ = nullptr;
    MyAppsModel* my_model_ = nullptr;
    QPushButton* organize_button_ = nullptr;
    QToolButton* control_button_ = nullptr;
    QMenu* control_menu_ = nullptr;
};
