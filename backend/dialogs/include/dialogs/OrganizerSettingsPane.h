#pragma once

#include <QKeySequence>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class DialogController;
class Divider;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QKeyCombination;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
class UserPrefSignals;

// The organizer's third pane: every preference the user changes, the
// launch agent that starts Ombrix at login, and the two actions (clearing
// the recent apps, checking for updates). Each setting is written to the
// preferences file as it changes (the back end may end with the window
// open) and reported through the controller's preference signals.
class OrganizerSettingsPane : public QWidget {
    Q_OBJECT
public:
    OrganizerSettingsPane(DialogController* controller, UserPrefSignals* usrpref_sigs, int dlgwidth,
                          QWidget* parent);

    // The preferences as the pane read them, with the user's changes.
    const QVariantMap& prefs() const { return prefs_; }
    // Whether the user changed a setting since the pane was built.
    bool prefsChanged() const { return prefschanged_; }

    // "Clear Recent Apps" can be used while there are recent apps.
    void followRecentApps();
    void applyStyle();

private:
    void prefChanged(const QString& key, const QVariant& value);
    void startAtLoginToggled(bool checked);
    void clearRecentApps();
    void shortcutRecorded(const QKeyCombination& combination);
    void showShortcut(const QKeySequence& sequence);
    void showShortcutNote(bool refused);
    void writeSetting(const QString& key, const QVariant& value);

    DialogController* controller_;
    UserPrefSignals* usrpref_sigs_;
    QVariantMap prefs_;
    bool prefschanged_ = false;

    QButtonGroup* density_group_ = nullptr;
    QCheckBox* startup_box_ = nullptr;
    QCheckBox* confirm_box_ = nullptr;
    QCheckBox* one_exp_box_ = nullptr;
    QCheckBox* save_exp_box_ = nullptr;
    QCheckBox* save_menu_box_ = nullptr;
    QCheckBox* learn_box_ = nullptr;
    QCheckBox* check_updates_box_ = nullptr;
    QComboBox* recent_choice_ = nullptr;
    QPushButton* clear_recent_btn_ = nullptr;
    QLabel* clear_recent_note_ = nullptr;
    bool recent_cleared_ = false; // by this pane, and empty since
    QPushButton* check_now_btn_ = nullptr;
    QKeySequenceEdit* shortcut_edit_ = nullptr;
    QKeySequence shown_shortcut_; // what the pane put in the field last
    QPushButton* no_shortcut_btn_ = nullptr;
    QLabel* shortcut_note_ = nullptr;
    QList<Divider*> dividers_;
};
