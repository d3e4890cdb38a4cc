#pragma once

#include "model/Records.h"
#include "model/TreeItem.h"
#include "namematch/NameMatch.h"

#include <QWidget>

class ControlBar;
class MenuPanes;
class OmbrixViewModel;
class PaneInput;
class AppListModel;
class FilterResultsModel;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;
class SelectorColumn;

namespace ContextMenus {
struct Handlers;
}

// The content of the menu window: the selector column on the left, the three
// panes, and the control bar with Organize and the control menu. It follows
// the model and turns the user's clicks and keys into the model's actions.
class OmbrixView : public QWidget {
    Q_OBJECT
public:
    explicit OmbrixView(OmbrixViewModel* vm, QWidget* parent = nullptr);

    MenuPane selectedMenu() const { return selected_; }
    // A tap on a selector button: shows the pane and writes "LastMenu".
    void selectMenu(MenuPane menu);

    // Asks the back end what changed and rebuilds those menus; false while
    // the back end is not ready.
    bool refresh();
    // Each time the window is shown: start on My Apps unless the last menu
    // is remembered, and give the pane's list the keyboard.
    void windowShown();
    // Each time the window closes: the expanded categories are stored.
    void windowClosed();

    void launchApp(const QString& appKey);
    // A tap on a category row's label, and a write through its indicator.
    void categoryLabelTapped(const QString& appcat);
    void setCategoryExpanded(const QString& appcat, bool expanded);

    QMenu* appContextMenu(const TreeItem& item, QAbstractItemView* view = nullptr);
    QMenu* appCategoryContextMenu(const TreeItem& item);
    QMenu* controlMenu() const;

    // The parts, for the tests and the menu window.
    QListView* allAppsView() const;
    QListView* recentView() const;
    QTreeView* myAppsView() const;
    QWidget* currentPane() const;
    bool showsEmptyState(MenuPane menu) const;
    QToolButton* selectorButton(MenuPane menu) const;
    QToolButton* searchButton() const;
    QPushButton* organizeButton() const;
    QToolButton* controlMenuButton() const;
    // Type to filter: the field above the panes and the list shown in their
    // place while it holds text.
    QLineEdit* filterField() const { return filter_field_; }
    QListView* filterView() const { return filter_view_; }
    QLabel* noMatchLabel() const { return no_match_; }
    bool isFiltering() const;

signals:
    void dismissRequested();
    void quitRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContextMenus::Handlers handlers();
    void showPane(MenuPane menu);
    void focusPane();
    void applyStyles();
    // The category's state set, and with "Limit one expanded category" the
    // others closed.
    void expandCategory(const QString& appcat, bool expanded);
    void activate(QAbstractItemView* view, const QModelIndex& index, const QPoint& pos,
                  bool from_keyboard);
    void showContextMenu(QAbstractItemView* view, const QPoint& pos);
    void dismiss();
    // Type to filter.
    void startFilter(const QString& text);
    void filterChanged(const QString& text);
    void endFilter();
    void moveFilterRow(int step);
    // Dragging an app onto a category of My Apps.
    bool dragEvent(QObject* watched, QEvent* event);
    void setDropTarget(const QString& appcat);

    OmbrixViewModel* vm_;
    MenuPane selected_ = MenuPane::MyApps;
    SelectorColumn* selector_ = nullptr;
    MenuPanes* panes_ = nullptr;
    ControlBar* control_bar_ = nullptr;
    PaneInput* input_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLineEdit* filter_field_ = nullptr;
    QWidget* filter_pane_ = nullptr;
    QListView* filter_view_ = nullptr;
    FilterResultsModel* filter_model_ = nullptr;
    QLabel* no_match_ = nullptr;
    QList<NameMatch::Forms> filter_forms_; // of All Apps, made ready once per change
    QTimer* drag_rest_ = nullptr;          // a drag resting on My Apps' button shows the pane
};
