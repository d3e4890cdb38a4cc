#pragma once

#include <QWidget>
#include <functional>

class QMenu;
class QPushButton;
class QToolButton;

// The bar at the foot of the panes: the Organize button and the control
// menu's button, which carries a badge when an update is available.
class ControlBar : public QWidget {
    Q_OBJECT
public:
    // fill_menu puts the control menu's entries in; it runs again each time
    // the menu opens (the update entry's label follows the update state).
    ControlBar(std::function<void(QMenu*)> fill_menu, QWidget* parent = nullptr);

    QPushButton* organizeButton() const { return organize_button_; }
    QToolButton* controlMenuButton() const { return control_button_; }
    QMenu* controlMenu() const { return control_menu_; }

    void setUpdateBadge(bool shown);
    void applyStyles();

signals:
    void organizeClicked();

private:
    void showBadgeIcon();

    bool badge_ = false;
    QPushButton* organize_button_ = nullptr;
    QToolButton* control_button_ = nullptr;
    QMenu* control_menu_ = nullptr;
};
