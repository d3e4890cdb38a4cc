#pragma once

#include <QObject>
#include <QString>
#include <memory>

class MenuBarExtra;
class OmbrixViewModel;
namespace Platform {
class GlobalShortcut;
}

// The global shortcut that opens the menu from any app: the combination the
// preferences name ("GlobalShortcut"), registered at start and again
// whenever the preferences the front end receives name another one. A press
// opens the menu, or closes it when it is open. A combination that cannot be
// had (another program holds it, the desktop allows none) is told to the
// user once, by a notification and a line on standard output.
class MenuShortcut : public QObject {
    Q_OBJECT
public:
    MenuShortcut(OmbrixViewModel* vm, MenuBarExtra* extra, QObject* parent = nullptr);
    ~MenuShortcut() override;

private:
    void follow();
    void registered(int state);

    OmbrixViewModel* vm_;
    MenuBarExtra* extra_;
    std::unique_ptr<Platform::GlobalShortcut> shortcut_;
    QString asked_; // the preference as last registered
};
