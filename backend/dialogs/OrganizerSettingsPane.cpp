#include "dialogs/OrganizerSettingsPane.h"

#include "core/Application.h"
#include "core/LoginItem.h"
#include "core/PrefsFile.h"
#include "dialogs/DialogController.h"
#include "dialogs/Divider.h"
#include "dialogs/UserPrefSignals.h"
#include "dialogs/Visual.h"
#include "programs/Catalogue.h"
#include "programs/Edits.h"
#include "programs/LaunchHistory.h"
#include "translation/Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The fallback in the constructor is a position in this list: index 2 is 15. Changing the order or
// adding a smaller number moves it.
const QList<qint64> RECENT_CHOICES = {5, 10, 15, 20};

QLabel* row_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QPushButton* action_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setMinimumWidth(130);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A combination that would take a key from every other program is refused:
// it needs Ctrl, Alt or Meta (on macOS Command, Option or Control), unless it
// is a function key.
bool usable_shortcut(const QKeyCombination& combination) {
    const Qt::KeyboardModifiers held = combination.keyboardModifiers() &
                                       (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const Qt::Key key = combination.key();
    return held != Qt::NoModifier || (key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

} // namespace

OrganizerSettingsPane::OrganizerSettingsPane(DialogController* controller,
                                             UserPrefSignals* usrpref_sigs, int dlgwidth,
                                             QWidget* parent)
    : QWidget(parent), controller_(controller), usrpref_sigs_(usrpref_sigs) {
    setObjectName("settings-pane");
    prefs_ = PrefsFile::read();
    setProperty("dlgwidth", dlgwidth - 40);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->setColumnMinimumWidth(0, 130);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    // Row 0: icon size.
    grid->addWidget(row_label(Translation::text("Ombrix Icon Size:"), this), 0, 0);
    density_group_ = new QButtonGroup(this);
    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(12);
    const char* density_names[] = {"Large", "Small"};
    const char* density_objects[] = {"settings-large-icons", "settings-small-icons"};
    for (int id = 0; id < 2; ++id) {
        auto* radio = new QRadioButton(Translation::text(density_names[id]), this);
        radio->setObjectName(QLatin1String(density_objects[id]));
        density_group_->addButton(radio, id);
        sizes->addWidget(radio);
    }
    sizes->addStretch();
    grid->addLayout(sizes, 0, 1, 1, 2);
    const qint64 density = Prefs::get(prefs_, Prefs::MENU_DENSITY);
    density_group_->button(density == static_cast<qint64>(OmbrixDensity::COMPACT) ? 1 : 0)
        ->setChecked(true);

    grid->addItem(Visual::create_spacer(this, 2), 1, 0, 1, 3);
    dividers_.append(new Divider(this));
    grid->addWidget(dividers_.last(), 2, 0, 1, 3);
    grid->addItem(Visual::create_spacer(this, 2), 3, 0, 1, 3);

    // Rows 4 to 8: general options.
    grid->addWidget(row_label(Translation::text("General Options:"), this), 4, 0);
    startup_box_ = new QCheckBox(Translation::text("Start at login"), this);
    confirm_box_ = new QCheckBox(Translation::text("Confirm delete app categories"), this);
    one_exp_box_ =
        new QCheckBox(Translation::text("Limit one expanded app category at a time"), this);
    save_exp_box_ = new QCheckBox(Translation::text("Remember expanded app categories"), this);
    save_menu_box_ = new QCheckBox(Translation::text("Remember last selected menu"), this);
    startup_box_->setObjectName("settings-start-at-login");
    confirm_box_->setObjectName("settings-confirm-delete");
    one_exp_box_->setObjectName("settings-one-expanded");
    save_exp_box_->setObjectName("settings-save-expanded");
    save_menu_box_->setObjectName("settings-save-last-menu");
    // Off: what was learned is forgotten at once, and nothing more is noted.
    learn_box_ = new QCheckBox(Translation::text("Learn from the apps I launch"), this);
    learn_box_->setObjectName("settings-learn-launches");
    learn_box_->setToolTip(Translation::text(
        "Apps you launch more often come first among the apps a search finds alike."));
    grid->addWidget(startup_box_, 4, 1);
    grid->addWidget(confirm_box_, 5, 1);
    grid->addWidget(one_exp_box_, 6, 1, 1, 2);
    grid->addWidget(save_exp_box_, 7, 1);
    grid->addWidget(save_menu_box_, 8, 1);
    grid->addWidget(learn_box_, 8, 2);
    confirm_box_->setChecked(Prefs::get(prefs_, Prefs::CONFIRM_DELETE_APPCAT));
    one_exp_box_->setChecked(Prefs::get(prefs_, Prefs::ONE_EXP_APPCAT));
    save_exp_box_->setChecked(Prefs::get(prefs_, Prefs::SAVE_EXP_APPCATS));
    save_menu_box_->setChecked(Prefs::get(prefs_, Prefs::SAVE_LAST_MENU));
    learn_box_->setChecked(Prefs::get(prefs_, Prefs::LEARN_FROM_LAUNCHES));

    // "Start at login" shows the launch agent file, whatever the preference
    // says; a preference that disagrees is corrected at once.
    const bool agent = LoginItem::is_on();
    startup_box_->setChecked(agent);
    if (Prefs::get(prefs_, Prefs::LAUNCH_STARTUP) != agent) {
        Prefs::set(prefs_, Prefs::LAUNCH_STARTUP, agent);
        PrefsFile::write_one(Prefs::LAUNCH_STARTUP, agent);
    }

    // Row 9: recent apps.
    grid->addWidget(row_label(Translation::text("Recent Apps Menu:"), this), 9, 0);
    recent_choice_ = new QComboBox(this);
    recent_choice_->setObjectName("settings-recent-apps");
    recent_choice_->setFixedWidth(96);
    for (const qint64 choice : RECENT_CHOICES) {
        recent_choice_->addItem(QString::number(choice), choice);
    }
    const qint64 stored = prefs_.value(Prefs::MAX_RECENT_APPS.key()).toLongLong();
    const qsizetype shown = RECENT_CHOICES.indexOf(stored);
    recent_choice_->setCurrentIndex(shown >= 0 ? static_cast<int>(shown) : 2); // else "15"
    clear_recent_btn_ = action_button(Translation::text("Clear Recent Apps"), this);
    clear_recent_btn_->setObjectName("settings-clear-recent");
    // What a click did, beside the button it disabled.
    clear_recent_note_ = new QLabel(Translation::text("Cleared"), this);
    clear_recent_note_->setObjectName("clear-recent-note");
    clear_recent_note_->hide();
    auto* recent = new QHBoxLayout;
    recent->setSpacing(8);
    recent->addWidget(recent_choice_);
    recent->addWidget(new QLabel(Translation::text("items"), this));
    recent->addStretch();
    recent->addWidget(clear_recent_note_);
    recent->addWidget(clear_recent_btn_);
    followRecentApps();
    grid->addLayout(recent, 9, 1, 1, 2);

    dividers_.append(new Divider(this));
    grid->addWidget(dividers_.last(), 10, 0, 1, 3);
    grid->addItem(Visual::create_spacer(this, 2), 11, 0, 1, 3);

    // Rows 12 and 13: the global shortcut, and what it does (or why a
    // combination was refused).
    grid->addWidget(row_label(Translation::text("Keyboard Shortcut:"), this), 12, 0);
    shortcut_edit_ = new QKeySequenceEdit(this);
    shortcut_edit_->setObjectName("settings-global-shortcut");
    shortcut_edit_->setFixedWidth(180);
    showShortcut(QKeySequence::fromString(Prefs::get(prefs_, Prefs::GLOBAL_SHORTCUT)));
    no_shortcut_btn_ = new QPushButton(Translation::text("None"), this);
    no_shortcut_btn_->setObjectName("settings-no-shortcut");
    no_shortcut_btn_->setAutoDefault(false);
    shortcut_note_ = new QLabel(this);
    shortcut_note_->setObjectName("settings-shortcut-note");
    shortcut_note_->setWordWrap(true);
    auto* shortcut = new QHBoxLayout;
    shortcut->setSpacing(8);
    shortcut->addWidget(shortcut_edit_);
    shortcut->addWidget(no_shortcut_btn_);
    shortcut->addStretch();
    grid->addLayout(shortcut, 12, 1, 1, 2);
    grid->addWidget(shortcut_note_, 13, 1, 1, 2);
    showShortcutNote(false);

    dividers_.append(new Divider(this));
    grid->addWidget(dividers_.last(), 14, 0, 1, 3);
    grid->addItem(Visual::create_spacer(this, 2), 15, 0, 1, 3);

    // Row 16: updates.
    grid->addWidget(row_label(Translation::text("Updates:"), this), 16, 0);
    check_updates_box_ = new QCheckBox(Translation::text("Automatically check for updates"), this);
    check_updates_box_->setChecked(Prefs::get(prefs_, Prefs::CHECK_FOR_UPDATES));
    check_updates_box_->setObjectName("settings-check-updates");
    check_now_btn_ = action_button(Translation::text("Check For Updates"), this);
    check_now_btn_->setObjectName("settings-check-now");
    grid->addWidget(check_updates_box_, 16, 1);
    grid->addWidget(check_now_btn_, 16, 2, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addLayout(grid);
    layout->addStretch();

    connect(density_group_, &QButtonGroup::idClicked, this,
            [this](int id) { prefChanged(Prefs::MENU_DENSITY.key(), static_cast<qint64>(id)); });
    const auto follow = [this](QCheckBox* box, const QString& key) {
        connect(box, &QCheckBox::toggled, this,
                [this, key](bool checked) { prefChanged(key, checked); });
    };
    follow(save_exp_box_, Prefs::SAVE_EXP_APPCATS.key());
    follow(save_menu_box_, Prefs::SAVE_LAST_MENU.key());
    follow(confirm_box_, Prefs::CONFIRM_DELETE_APPCAT.key());
    follow(check_updates_box_, Prefs::CHECK_FOR_UPDATES.key());
    follow(one_exp_box_, Prefs::ONE_EXP_APPCAT.key());
    connect(learn_box_, &QCheckBox::toggled, this, [this](bool checked) {
        prefChanged(Prefs::LEARN_FROM_LAUNCHES.key(), checked);
        if (!checked) {
            Programs::LaunchHistory::forget();
        }
    });
    connect(startup_box_, &QCheckBox::toggled, this, &OrganizerSettingsPane::startAtLoginToggled);
    connect(recent_choice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        prefChanged(Prefs::MAX_RECENT_APPS.key(), recent_choice_->itemData(index).toLongLong());
    });
    connect(clear_recent_btn_, &QPushButton::clicked, this,
            &OrganizerSettingsPane::clearRecentApps);
    // Taken once the edit has recorded it, from the event loop: the edit is
    // still inside its key press when it tells. When it stops recording it
    // tells again what it shows, which is no new combination.
    connect(shortcut_edit_, &QKeySequenceEdit::keySequenceChanged, this,
            [this](const QKeySequence& sequence) {
                if (!sequence.isEmpty() && sequence != shown_shortcut_) {
                    QMetaObject::invokeMethod(
                        this, [this, first = sequence[0]] { shortcutRecorded(first); },
                        Qt::QueuedConnection);
                }
            });
    connect(no_shortcut_btn_, &QPushButton::clicked, this, [this] {
        showShortcut(QKeySequence());
        showShortcutNote(false);
        prefChanged(Prefs::GLOBAL_SHORTCUT.key(), QString());
    });
    // Its messages are sheets of the organizer.
    connect(check_now_btn_, &QPushButton::clicked, this,
            [this] { controller_->checkForUpdatesFrom(window()); });
}

void OrganizerSettingsPane::prefChanged(const QString& key, const QVariant& value) {
    prefschanged_ = true;
    const QVariant old_value = prefs_.value(key);
    prefs_.insert(key, value);
    // Written at once: the back end may end with the organizer still open
    // (Quit from the menu, the update's hand-off), and a setting kept only
    // here until the window closes would be lost then.
    writeSetting(key, value);
    emit usrpref_sigs_->prefChanged(key, value, old_value);
}

// One combination is the shortcut: the edit stops recording after it (it
// would take up to four), and keeps showing the stored one when it is refused.
void OrganizerSettingsPane::shortcutRecorded(const QKeyCombination& combination) {
    const QString stored = prefs_.value(Prefs::GLOBAL_SHORTCUT.key()).toString();
    const bool usable = usable_shortcut(combination);
    showShortcut(usable ? QKeySequence(combination) : QKeySequence::fromString(stored));
    shortcut_edit_->clearFocus();
    showShortcutNote(!usable);
    const QString text = QKeySequence(combination).toString(QKeySequence::PortableText);
    if (usable && text != stored) {
        prefChanged(Prefs::GLOBAL_SHORTCUT.key(), text);
    }
}

void OrganizerSettingsPane::showShortcut(const QKeySequence& sequence) {
    const QSignalBlocker blocker(shortcut_edit_);
    shown_shortcut_ = sequence;
    shortcut_edit_->setKeySequence(sequence);
    // The edit puts its own prompt back at each change: an empty field says
    // that there is no shortcut.
    if (auto* field = shortcut_edit_->findChild<QLineEdit*>()) {
        field->setPlaceholderText(Translation::text("None"));
    }
}

void OrganizerSettingsPane::showShortcutNote(bool refused) {
    // The modifiers by the names this system gives them (⌘, ⌥ and ⌃ on macOS).
    const auto name = [](Qt::Modifier modifier) {
        QString text = QKeySequence(modifier).toString(QKeySequence::NativeText);
        if (text.endsWith(u'+')) {
            text.chop(1);
        }
        return text;
    };
    shortcut_note_->setText(refused ? Translation::text("Combine the key with %1, %2 or %3.")
                                          .arg(name(Qt::CTRL), name(Qt::ALT), name(Qt::META))
                                    : Translation::text("Opens the menu from any app."));
    shortcut_note_->setEnabled(refused); // the hint is drawn dimmed, the refusal not
}

// The login item is changed before the preference, so a failure leaves the stored value as it was
// and emits nothing.
void OrganizerSettingsPane::startAtLoginToggled(bool checked) {
    QString error;
    if (!LoginItem::set(checked, &error)) {
        // The box keeps showing what the file is.
        Application::log(QStringLiteral("OrganizerDlg.startAtLoginToggled(): ") + error);
        // Without the blocker, setting the box back would emit toggled and run this method again.
        const QSignalBlocker blocker(startup_box_);
        startup_box_->setChecked(LoginItem::is_on());
        return;
    }
    prefChanged(Prefs::LAUNCH_STARTUP.key(), checked);
}

void OrganizerSettingsPane::clearRecentApps() {
    recent_cleared_ = true; // before the reload the edit brings
    Edits::clear_recent();
    followRecentApps();
}

// "Clear Recent Apps" can be used while there are recent apps; after a
// click it is disabled and says "Cleared" until apps are launched again
// (seen when the window comes back to the front or the pane is shown).
void OrganizerSettingsPane::followRecentApps() {
    const bool empty = controller_->appdata().recent.isEmpty();
    if (!empty) {
        recent_cleared_ = false;
    }
    clear_recent_btn_->setEnabled(!empty);
    clear_recent_note_->setVisible(recent_cleared_);
}

// OrganizerDlg::applyStyle calls this when the window is made and when the appearance changes. The
// dividers are refreshed one by one, while the pane's other widgets come under the dialog's style
// sheet.
void OrganizerSettingsPane::applyStyle() {
    for (Divider* divider : dividers_) {
        divider->refresh();
    }
}

// One setting over the file as it is now: other keys keep the values the
// file holds.
void OrganizerSettingsPane::writeSetting(const QString& key, const QVariant& value) {
    // Read again rather than written from prefs_, which dates from when the pane was made. If
    // another key was changed elsewhere since then, writing prefs_ whole would bring its old value
    // back.
    Prefs::Dict current = PrefsFile::read();
    current.insert(key, value);
    PrefsFile::write(current);
}
