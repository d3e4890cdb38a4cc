#pragma once

#include "dialogs/AboutDlg.h"
#include "dialogs/WelcomeDlg.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

// Opens the back end's windows in front of other programs' windows: the
// controller's own invisible window is shown, activated and raised first
// ("fronting the back end"), then the dialog is shown, then the invisible
// window closes again. Keeps the last window of each kind; holding it keeps
// it alive, replacing it lets the previous one go.
class DialogHost {
public:
    explicit DialogHost(QWidget& front_window);

    void frontBackEnd();
    void closeFrontWindow();

    // The welcome window, shown at once or after delay_ms; accepted runs
    // when the user continues.
    void openWelcomeDlg(const QVariantMap& prefs, int delay_ms, std::function<void()> accepted);
    // The About window: a visible one is brought to the front, else a new one opens.
    void about();

    // A message box of its own in front of other programs' windows.
    void showMessage(const QString& text, const QString& informative);

    // A window this build does not have yet: logged, nothing opens.
    static void notAvailable(const char* handler);

    bool isOrganizerOpen() const;
    WelcomeDlg* welcomeDlg() const { return welcdlg_.data(); }
    AboutDlg* aboutDlg() const { return aboutdlg_.data(); }

private:
    QWidget& front_;
    QPointer<QWidget> organizer_dlg_;
    QPointer<WelcomeDlg> welcdlg_;
    QPointer<AboutDlg> aboutdlg_;
};
