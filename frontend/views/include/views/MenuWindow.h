#pragma once

#include <QWidget>

class OmbrixView;
class OmbrixViewModel;

// The menu window: a frameless popup of 360 x 494 under the menu-bar icon,
// dismissed by a click outside, Escape, or any action that dismisses.
class MenuWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 360;
    static constexpr int HEIGHT = 494;

    explicit MenuWindow(OmbrixViewModel* vm, QWidget* parent = nullptr);

    OmbrixView* view() const { return view_; }
    // Refreshes the menus, then opens under the anchor (the icon's screen
    // rectangle), kept on its screen. While the back end is not ready
    // (welcome window open, catalogue being built) nothing opens: false, and
    // notReady() tells the menu-bar icon to say why.
    bool popupUnder(const QRect& anchor);
    static QPoint placement(const QRect& anchor, const QRect& screen);

signals:
    void quitRequested();
    void notReady();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    OmbrixView* view_ = nullptr;
    bool refreshed_ = false; // popupUnder refreshed just before showing
};
