#pragma once

#include "model/Records.h"

#include <QWidget>

class QToolButton;

// The column on the left of the menu window: My Apps, Recent and All Apps
// (the chosen one marked), Search, and the product name turned on its side.
class SelectorColumn : public QWidget {
    Q_OBJECT
public:
    explicit SelectorColumn(QWidget* parent = nullptr);

    QToolButton* button(MenuPane menu) const { return buttons_[static_cast<int>(menu)]; }
    QToolButton* searchButton() const { return search_button_; }
    // Marks the chosen menu's button.
    void setSelected(MenuPane menu);
    // Colours and glyphs of the current appearance.
    void applyStyles();

signals:
    void menuClicked(MenuPane menu);
    void searchClicked();

private:
    MenuPane selected_ = MenuPane::MyApps;
    QToolButton* buttons_[3] = {};
    QToolButton* search_button_ = nullptr;
};
