#pragma once

#include "dialogs/OrganizerDlgMode.h"

#include <QDialog>
#include <memory>
#include <optional>

class DialogController;
class OrganizerAppsPane;
class OrganizerCategoriesPane;
class OrganizerCategoryEditor;
class OrganizerContext;
class OrganizerSettingsPane;
class PreferencesDialogToolbar;
class QButtonGroup;
class QStackedLayout;
class UserPrefSignals;

// The window in which the user pins apps, creates, renames and deletes app
// categories, chooses each category's apps, and changes the preferences:
// a toolbar that chooses one of three panes (OrganizerCategoriesPane,
// OrganizerAppsPane, OrganizerSettingsPane), the category editor whose
// actions change both list panes, and what they share (OrganizerContext).
// Every change of the catalogue is saved at once and reported to the
// controller. Changes made elsewhere while it is open (the menu, a property
// sheet, a folder change) show at once, and its searches look at the
// catalogue as it is. Categories stand in the menu's order, new and renamed
// ones too. On a category list the system's edit key (F2; Return on macOS)
// renames and Delete or Backspace removes, as the buttons under the list do.
class OrganizerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int dlgwidth = 640;
    static constexpr int dlgheight = 450;

    OrganizerDlg(DialogController* controller, UserPrefSignals* usrpref_sigs, OrganizerDlgMode mode,
                 const QString& item_key, QWidget* parent = nullptr);
    ~OrganizerDlg() override;

    OrganizerDlgMode getDlgMode() const;
    void setDlgMode(OrganizerDlgMode mode);
    void selectAppCategory(const QString& name);
    void selectApp(const QString& appkey);
    void createNewAppCategory(OrganizerDlgMode mode, bool checked);
    // Shows the categories pane with the category, its name being edited.
    void renameAppCategory(const QString& name);
    // A confirmation or message of the organizer waits for the user.
    bool isBusy() const;
    // Built and not closed since.
    bool isReady() const { return isready_; }
    // The app whose categories the apps pane shows, if any.
    std::optional<QString> appPaneAppKey() const;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void applyStyle();
    void switchPane(int id);
    OrganizerDlgMode checkedPane() const;
    void followCatalogue();

    std::unique_ptr<OrganizerContext> ctx_;
    bool isready_ = false;
    bool closed_ = false;
    bool autoselect_item_onshow_ = false;

    PreferencesDialogToolbar* toolbar_ = nullptr;
    QButtonGroup* pane_group_ = nullptr;
    QWidget* stack_holder_ = nullptr;
    QStackedLayout* panes_ = nullptr;
    OrganizerCategoriesPane* categories_ = nullptr;
    OrganizerAppsPane* apps_ = nullptr;
    OrganizerSettingsPane* settings_ = nullptr;
    OrganizerCategoryEditor* editor_ = nullptr;
};
