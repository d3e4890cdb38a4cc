#pragma once

#include "dialogs/AboutDlg.h"
#include "dialogs/ConfirmDelete.h"
#include "dialogs/CreateAppCategoryDlg.h"
#include "dialogs/OrganizerDlg.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SearchAppDlg.h"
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
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    void frontBackEnd();
    void closeFrontWindow();

    // The welcome window, shown at once or after delay_ms; accepted runs
    // when the user continues.
    void openWelcomeDlg(const QVariantMap& prefs, int delay_ms, std::function<void()> accepted);
    // The About window: a visible one is brought to the front, else a new one opens.
    void about();

    // The organizer on a pane (0 to 2), with a category name or an app key
    // to show; a visible one is reused, a hidden one replaced by a fresh
    // one. A request while one of its questions waits for the user changes
    // nothing in it. With create_new, a new category holding the app starts
    // on the apps pane 150 ms later.
    void openOrganizer(DialogController* controller, UserPrefSignals* pref_signals, int pane,
                       const QString& item_key, bool create_new = false);
    // "Add to New Category..." from the menu: the visible organizer does it,
    // else the new-category dialog (a visible one is only brought to the
    // front, for the app it was opened for). Accepting the dialog makes the
    // category holding the app. An app the catalogue does not know: nothing.
    void createCategoryForApp(DialogController* controller, UserPrefSignals* pref_signals,
                              const QString& appkey);
    // The organizer's part of it; false when no organizer is visible.
    bool createAppCategoryInOrganizer(DialogController* controller, UserPrefSignals* pref_signals,
                                      const QString& appkey);

    // A category's rename from the menu: the organizer on its categories
    // pane, the category's name being edited there (its rules apply).
    void renameAppCategory(DialogController* controller, UserPrefSignals* pref_signals,
                           const QString& name);
    // A category's delete from the menu: asked first as the organizer asks
    // ("ConfirmDeleteAppCat"), then done. While the organizer waits for an
    // answer of its own, or for an unknown category, nothing.
    void deleteAppCategory(const QString& name);
    ConfirmDelete* deleteConfirmation() const { return confirm_delete_.data(); }

    // The search window, replacing an earlier one.
    void appSearch(DialogController* controller);
    // The property sheet of an app or a category (modal), replacing an
    // earlier one; an unknown app or category opens nothing.
    void openAppProperties(DialogController* controller, const QString& appkey);
    void openAppCatProperties(DialogController* controller, const QString& name);
    // Milliseconds the main thread waits before a new category is started
    // in a reused organizer.
    static constexpr int NEW_CATEGORY_DELAY_MS = 150;

    // A message box of its own in front of other programs' windows.
    void showMessage(const QString& text, const QString& informative);

    bool isOrganizerOpen() const;
    OrganizerDlg* organizer() const { return organizer_dlg_.data(); }
    SearchAppDlg* searchDlg() const { return srchdlg_.data(); }
    PropertySheet* propertySheet() const { return app_ppty_dlg_.data(); }
    CreateAppCategoryDlg* newAppCategoryDlg() const { return newappcat_dlg_.data(); }
    WelcomeDlg* welcomeDlg() const { return welcdlg_.data(); }
    AboutDlg* aboutDlg() const { return aboutdlg_.data(); }

private:
    QWidget& front_;
    void showPropertySheet(PropertySheet* sheet);

    QPointer<OrganizerDlg> organizer_dlg_;
    QPointer<ConfirmDelete> confirm_delete_;
    QPointer<SearchAppDlg> srchdlg_;
    QPointer<PropertySheet> app_ppty_dlg_;
    QPointer<CreateAppCategoryDlg> newappcat_dlg_;
    QPointer<WelcomeDlg> welcdlg_;
    QPointer<AboutDlg> aboutdlg_;
};
