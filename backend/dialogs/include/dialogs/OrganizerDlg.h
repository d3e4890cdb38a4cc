#pragma once

#include "dialogs/AppMatching.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QPoint>
#include <QVariantMap>
#include <memory>
#include <optional>

class DialogController;
class Divider;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QToolButton;
class SearchBox;
class UserPrefSignals;

// The organizer's panes; the number is also the pane's index, the id of its
// toolbar button and the "pane" of the front end's request.
enum class OrganizerDlgMode { ORGANIZE_CATEGORIES = 0, ORGANIZE_APPS = 1, SETTINGS = 2 };

// The toolbar on top of the organizer; dragging it moves the window.
class PreferencesDialogToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesDialogToolbar(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPoint> press_;
};

// The window in which the user pins apps, creates, renames and deletes app
// categories, chooses each category's apps, and changes the preferences.
// Every change of the catalogue is saved at once and reported to the
// controller; each setting is written to the preferences file as it changes
// (the back end may end with the window open). Changes made elsewhere while
// it is open (the menu, a property sheet, a folder change) show at once,
// and its searches look at the catalogue as it is. Categories stand in the
// menu's order, new and renamed ones too. On a category list the system's
// edit key (F2; Return on macOS) renames and Delete or Backspace removes, as
// the buttons under the list do.
//
// Both category lists carry each category's name in the row (Qt::UserRole)
// besides the text shown, so that an edit of the text is told from the name
// it renames; the app lists carry the app key there.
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
    void create_new_app_category(OrganizerDlgMode mode, bool checked);
    bool isBusy() const { return isbusy_; }
    bool isReady() const { return isready_; }

    // The parts, for the controller's log and for tests.
    QAbstractButton* paneButton(OrganizerDlgMode mode) const;
    QListWidget* categoryList() const { return cat_list_; }      // categories pane
    QListWidget* appCheckList() const { return cat_apps_; }      // categories pane
    QListWidget* appList() const { return app_list_; }           // apps pane
    QListWidget* categoryCheckList() const { return app_cats_; } // apps pane
    QPushButton* selectButton(OrganizerDlgMode pane) const;
    QPushButton* deselectButton(OrganizerDlgMode pane) const;
    QToolButton* addButton(OrganizerDlgMode pane) const;
    QToolButton* removeButton(OrganizerDlgMode pane) const;
    QToolButton* renameButton(OrganizerDlgMode pane) const;
    QCheckBox* pinCheckBox() const { return pin_box_; }
    SearchBox* searchBox(OrganizerDlgMode pane) const;
    // The message box or confirmation waiting for the user, if any.
    QDialog* pendingQuestion() const { return question_; }
    std::optional<QString> appPaneAppKey() const { return app_pane_appkey_; }

    // Settings pane.
    QRadioButton* densityButton(int density) const;
    QCheckBox* startAtLoginBox() const { return startup_box_; }
    QCheckBox* confirmDeleteBox() const { return confirm_box_; }
    QCheckBox* oneExpandedBox() const { return one_exp_box_; }
    QCheckBox* saveExpandedBox() const { return save_exp_box_; }
    QCheckBox* saveLastMenuBox() const { return save_menu_box_; }
    QCheckBox* checkUpdatesBox() const { return check_updates_box_; }
    QComboBox* recentAppsChoice() const { return recent_choice_; }
    QPushButton* clearRecentButton() const { return clear_recent_btn_; }
    QLabel* clearRecentNote() const { return clear_recent_note_; }
    QPushButton* checkForUpdatesButton() const { return check_now_btn_; }
    const QVariantMap& prefs() const { return prefs_; }
    bool prefsChanged() const { return prefschanged_; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // Building.
    QWidget* buildCategoriesPane();
    QWidget* buildAppsPane();
    QWidget* buildSettingsPane();
    QWidget* buildCategoryActions(const QString& prefix);
    void fillAppList(QListWidget* list, const QStringList& keys, bool checkable);
    QListWidgetItem* newCategoryRow(const QString& name, bool checkable);
    QIcon appIcon(const QString& appkey);
    void applyStyle();

    // Panes.
    void switchPane(int id);
    OrganizerDlgMode checkedPane() const;

    // Categories pane.
    void refreshCatPaneChecks();
    void updateCatPaneButtons();
    void catPaneAppCheckChanged(QListWidgetItem* item);
    void catPaneSelect(bool select);

    // Apps pane.
    void refreshAppPane();
    void resetAppPane();
    void updateAppPaneButtons();
    void appPaneCategoryItemChanged(QListWidgetItem* item);
    void appPaneSelect(bool select);
    void pinClicked(bool checked);

    // Both.
    void categoryListItemChanged(QListWidget* list, QListWidgetItem* item);
    void renameCategory(QListWidget* list, QListWidgetItem* item, const QString& old_name,
                        const QString& new_name);
    void refuseName(QListWidgetItem* item, const QString& old_name, const QString& text,
                    const QString& informative);
    void manageAppCat(int action, OrganizerDlgMode pane);
    void deleteAppCategory(const QString& name);
    void searchChanged(OrganizerDlgMode pane, const QString& text);
    void searchReset(OrganizerDlgMode pane);
    bool changeMembership(const QString& appkey, const QString& category, bool member);
    void saveAndReload(bool categories_changed = true);
    void reload();
    QStringList shownApps(const QString& search_text);
    void followCategories();
    void followCatalogue();
    bool isMember(const QString& appkey, const QString& category) const;

    // Settings pane.
    void prefChanged(const QString& key, const QVariant& value);
    void startAtLoginToggled(bool checked);
    void clearRecentApps();
    void followRecentApps();
    void writeSetting(const QString& key, const QVariant& value);

    DialogController* ombrix_popup_;
    UserPrefSignals* usrpref_sigs_;
    QString icons_folder_;
    QString default_icon_;
    QHash<QString, QIcon> appicons_;                 // read when a row shows them
    std::unique_ptr<AppMatching::AppFinder> finder_; // made at the first search
    int own_change_ = 0; // while the window reloads after a change of its own
    QString appcat_name_;
    std::optional<OrganizerDlgMode> editfrompane_;
    std::optional<QString> app_pane_appkey_;
    bool isbusy_ = false;
    bool isready_ = false;
    bool closed_ = false;
    int ignore_appcat_itemchng_sig_ = 0;
    bool autoselect_item_onshow_ = false;
    QVariantMap prefs_;
    bool prefschanged_ = false;

    PreferencesDialogToolbar* toolbar_ = nullptr;
    QButtonGroup* pane_group_ = nullptr;
    QStackedLayout* panes_ = nullptr;

    QListWidget* cat_list_ = nullptr;
    QListWidget* cat_apps_ = nullptr;
    SearchBox* cat_search_ = nullptr;
    QPushButton* cat_select_ = nullptr;
    QPushButton* cat_deselect_ = nullptr;

    QListWidget* app_list_ = nullptr;
    QListWidget* app_cats_ = nullptr;
    SearchBox* app_search_ = nullptr;
    QPushButton* app_select_ = nullptr;
    QPushButton* app_deselect_ = nullptr;
    QCheckBox* pin_box_ = nullptr;

    QButtonGroup* density_group_ = nullptr;
    QCheckBox* startup_box_ = nullptr;
    QCheckBox* confirm_box_ = nullptr;
    QCheckBox* one_exp_box_ = nullptr;
    QCheckBox* save_exp_box_ = nullptr;
    QCheckBox* save_menu_box_ = nullptr;
    QCheckBox* check_updates_box_ = nullptr;
    QComboBox* recent_choice_ = nullptr;
    QPushButton* clear_recent_btn_ = nullptr;
    QLabel* clear_recent_note_ = nullptr;
    bool recent_cleared_ = false; // by this window, and empty since
    QPushButton* check_now_btn_ = nullptr;
    QList<Divider*> dividers_;

    QDialog* question_ = nullptr;
};
