#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class MenuWindow;
class OmbrixViewModel;
class QSystemTrayIcon;

// The menu-bar icon. A click opens the menu window under it. Where the
// desktop has no tray (as under Xvfb), a small frameless window with the
// same icon stands in for it at the top-right of the screen.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(OmbrixViewModel* vm, MenuWindow* window, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    QWidget* standIn() const { return stand_in_.get(); }
    // The screen rectangle of the icon.
    QRect iconGeometry() const;
    // A click on the icon: opens or closes the menu.
    void toggleMenu();
    // The global shortcut: closes the open menu, or opens it as soon as the
    // back end is ready.
    void toggleMenuFromKey();
    // Opens the menu as soon as the back end is ready (at once when it is),
    // unless the user opens or closes it before.
    void openWhenReady();
    bool opensWhenReady() const { return open_when_ready_; }
    void showNotification(const QString& title, const QString& subtitle);
    // Why a click opened nothing: the back end is still getting ready. The
    // menu then opens by itself once it is, as the note promises.
    void showNotReady();
    // The note shown where the desktop has no notifications (for the tests).
    QWidget* note() const { return note_.data(); }

private:
    OmbrixViewModel* vm_;
    MenuWindow* window_;
    bool open_when_ready_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    // A top-level window of its own: it has no Qt parent to end it.
    std::unique_ptr<QWidget> stand_in_;
    QPointer<QWidget> note_;
};
