#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Ends the back end once its front end has gone and no window of its own is
// open: nothing can reach it any more (its listener has closed), and a user
// may still be working in one of its windows, so it waits for the last one.
class EndWhenAlone : public QObject {
    Q_OBJECT
public:
    // own_window is the controller's own invisible window, which does not
    // count; quit ends the program.
    EndWhenAlone(const QWidget* own_window, std::function<void()> quit, QObject* parent = nullptr);

    // The front end has gone: the program ends now, or when its last window closes.
    void frontEndGone();
    bool hasOpenWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quitIfAlone();

    const QWidget* own_window_;
    std::function<void()> quit_;
    bool gone_ = false;
};
