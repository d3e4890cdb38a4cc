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
    // Opens under the anchor (the icon's screen rectangle), kept on its screen.
    void popupUnder(const QRect& anchor);
    static QPoint placement(const QRect& anchor, const QRect& screen);

signals:
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    OmbrixView* view_ = nullptr;
};
