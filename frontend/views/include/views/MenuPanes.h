#pragma once

#include "model/Records.h"
#include "model/TreeItem.h"

#include <QList>
#include <QMap>
#include <QWidget>

class AppListModel;
class MyAppsModel;
class OmbrixViewModel;
class QAbstractItemView;
class QListView;
class QStackedLayout;
class QStackedWidget;
class QTreeView;

// The three panes of the menu window, one shown at a time: All Apps as a
// list, Recent Apps as a list or its empty state, My Apps as a tree (pinned
// apps, then the categories with their apps) or its empty state.
class MenuPanes : public QWidget {
    Q_OBJECT
public:
    // The rows are drawn by delegates that read the menu density from the model.
    explicit MenuPanes(const OmbrixViewModel* vm, QWidget* parent = nullptr);

    void showPane(MenuPane menu);
    QWidget* currentPane() const;
    // The list of the pane in view.
    QAbstractItemView* currentView() const;
    bool showsEmptyState(MenuPane menu) const;

    void setAllApps(const QList<TreeItem>& rows);
    void setRecentApps(const QList<TreeItem>& rows);
    void setMyApps(const QList<TreeItem>& rows);
    // Expands and collapses the category rows as the map says (a category
    // missing from it is collapsed), without reporting it back.
    void syncExpansion(const QMap<QString, bool>& expanded);
    // Scrolls My Apps so that the open category's apps show, and the
    // category's own row with them (first when they fill more than the pane).
    void revealCategory(const QString& appcat);
    // No row is under the pointer any more (the window closes).
    void endHover();
    // No row is the keyboard's: the first arrow shows where it is again.
    void endKeyboardRows();
    // Lays the rows out again (the density changes their height).
    void relayout();
    void applyStyles();

    QListView* allAppsView() const { return all_view_; }
    QListView* recentView() const { return recent_view_; }
    QTreeView* myAppsView() const { return my_view_; }
    QList<QAbstractItemView*> views() const;

signals:
    // The user opened or closed a category through the tree's own indicator.
    void categoryExpansionChanged(const QString& appcat, bool expanded);

private:
    QWidget* buildEmptyState(const QString& image, const QString& title, const QStringList& texts);

    bool syncing_ = false;
    MenuPane shown_ = MenuPane::MyApps;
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
};
