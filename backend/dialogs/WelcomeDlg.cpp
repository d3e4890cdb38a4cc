/*
 * Builds the welcome window and works on its own copy of the preferences. Toggling the check box
 * changes that copy and the login item at once, while the preferences file is written only when
 * the window ends, by Continue or by closing. At that point the file is read again and just the
 * login choice is put into it. Style and pictures are applied at the end of the constructor, once
 * the widgets exist, and again at each appearance change.
 */
#include "dialogs/WelcomeDlg.h"

#include "core/Application.h"
#include "core/LoginItem.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "dialogs/CommonDlg.h"
#include "dialogs/Divider.h"
#include "dialogs/DocViewer.h"
#include "dialogs/Visual.h"
#include "translation/Translation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object names are what the style sheet in applyStyle() selects by, so a name changed here
// must change there too. The labels belong to the parent; the returned layout has no owner until
// the caller adds it to another.
QLayout* heading_and_text(QWidget* parent, const QString& heading, const char* heading_name,
                          const QString& text, const char* text_name) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading_label = new QLabel(heading, parent);
    heading_label->setObjectName(heading_name);
    auto* text_label = new QLabel(text, parent);
    text_label->setObjectName(text_name);
    text_label->setWordWrap(true);
    layout->addWidget(heading_label);
    layout->addWidget(text_label);
    return layout;
}

// Made empty: loadPictures() sets the picture, which lets the same label take a new one after an
// appearance change.
QLabel* picture_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

WelcomeDlg::WelcomeDlg(const QVariantMap& prefs) : QDialog(nullptr), prefs_(prefs) {
    setWindowTitle(Application::get_app_name());
    setFixedSize(dlgwidth, dlgheight);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->setContentsMargins(24, 20, 24, 24);
    // Column 0 holds the pictures and keeps at least 80 pixels; column 1 has the only stretch, so
    // the spare width goes to the texts.
    grid->setColumnMinimumWidth(0, 80);
    grid->setColumnStretch(1, 2);

    auto* title = new QLabel(Translation::text("Welcome to Ombrix for Mac"), this);
    title->setObjectName("welc-title");
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addItem(Visual::create_spacer(this, 24), 1, 0, 1, 2);

    menubar_picture_ = picture_label(this);
    grid->addWidget(menubar_picture_, 2, 0);
    grid->addLayout(
        heading_and_text(
            this, Translation::text("Getting Started"), "quickstart-hdg",
            Translation::text(
                "To open Ombrix, click its icon on the right-hand side of the menu bar."),
            "quickstart"),
        2, 1);
    grid->addItem(Visual::create_spacer(this, 8), 3, 0, 1, 2);

    auto_org_picture_ = picture_label(this);
    grid->addWidget(auto_org_picture_, 4, 0);
    grid->addLayout(
        heading_and_text(this, Translation::text("Ready From the Start"), "auto-org-hdg",
                         Translation::text("Your usual macOS apps, as well as many popular apps, "
                                           "are already organized into app categories."),
                         "auto-org"),
        4, 1);
    grid->addItem(Visual::create_spacer(this, 8), 5, 0, 1, 2);

    organizer_picture_ = picture_label(this);
    grid->addWidget(organizer_picture_, 6, 0);
    grid->addLayout(
        heading_and_text(
            this, Translation::text("Organize In a Few Clicks"), "organz-howto-hdg",
            Translation::text("To organize your apps, just right-click on them and select a "
                              "category, or use the Organizer for greater control."),
            "organz-howto"),
        6, 1);
    grid->addItem(Visual::create_spacer(this, 18), 7, 0, 1, 2);

    divider_ = new Divider(this);
    grid->addWidget(divider_, 8, 0, 1, 2);
    grid->addItem(Visual::create_spacer(this, 18), 9, 0, 1, 2);

    launch_box_ = new QCheckBox(Translation::text("Launch Ombrix for Mac at login"), this);
    // Set before the signal is connected, so showing the stored preference does not run
    // launchAtLoginToggled() and touch the login item.
    launch_box_->setChecked(Prefs::get(prefs_, Prefs::LAUNCH_STARTUP));
    connect(launch_box_, &QCheckBox::toggled, this, &WelcomeDlg::launchAtLoginToggled);
    grid->addWidget(launch_box_, 10, 1);
    auto* change_note =
        new QLabel(Translation::text("You can change this later in Ombrix Settings."), this);
    change_note->setObjectName("launch-startup-chg");
    grid->addWidget(change_note, 11, 1);

    continue_button_ = new QPushButton(Translation::text("Continue"), this);
    continue_button_->setObjectName("accept-btn");
    // Return presses this button.
    continue_button_->setDefault(true);
    connect(continue_button_, &QPushButton::clicked, this, &WelcomeDlg::continueClicked);
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(continue_button_);

    auto* eula = new QLabel(
        Translation::text(
            "By clicking Continue, you agree to the terms of the <a href=\"about:license\" "
            "style=\"text-decoration:none\">End User License Agreement</a>."),
        this);
    eula->setObjectName("eula");
    eula->setAlignment(Qt::AlignCenter);
    eula->setWordWrap(true);
    // The link can be clicked but the text cannot be selected. Since the label is not told to open
    // links itself, the address arrives in linkActivated().
    eula->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(eula, &QLabel::linkActivated, this, &WelcomeDlg::linkActivated);

    // Constructed with the dialog as parent, this becomes its layout and takes over the grid and
    // the button row.
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(button_row);
    outer->addItem(Visual::create_spacer(this, 8));
    outer->addWidget(eula);

    applyStyle();
    loadPictures();
    // The dialog is the context object of the connection, so Qt drops it when the dialog is
    // destroyed and the lambda never runs on a dead window.
    connect(Visual::get_dark_mode_detect_signals(), &AppearanceSignals::ui_theme_changed, this,
            [this] {
                applyStyle();
                loadPictures();
                divider_->refresh();
            });

    // The check box shows the preference; the launch agent file follows it.
    if (Prefs::get(prefs_, Prefs::LAUNCH_STARTUP) && !LoginItem::is_on()) {
        // Called directly, because the box was checked before its signal was connected. Only a
        // missing login item is repaired: with the preference off, one that exists is left alone.
        launchAtLoginToggled(true);
    }
}

// Each picture is asked for with a dark variant, so each name needs its "-dk" files beside the
// plain ones, at both scales.
void WelcomeDlg::loadPictures() {
    menubar_picture_->setPixmap(Visual::create_pixmap(QStringLiteral("welc-menubar"), true));
    auto_org_picture_->setPixmap(Visual::create_pixmap(QStringLiteral("welc-auto-org"), true));
    organizer_picture_->setPixmap(Visual::create_pixmap(QStringLiteral("welc-organzr"), true));
}

void WelcomeDlg::applyStyle() {
    const bool dark = Visual::is_dark();
    const bool tahoe = Visual::is_tahoe();
    // Fetched at each call because the colours follow the current palette. The outer key is the
    // very text get_appearance() returns, "Dark" or "Light"; a key not in the map would give an
    // empty colour.
    const auto colors = get_default_button_colors().value(Visual::get_appearance());
    const QString prefix = tahoe ? QStringLiteral("tahoe-") : QString();
    const QString secondary =
        dark ? QStringLiteral("rgb(174, 174, 178)") : QStringLiteral("rgb(108, 108, 112)");
    // The sheet goes first: a background a sheet gave stays in the window's
    // palette across a change of the application's palette otherwise.
    setStyleSheet(QString());
    // Each arg() call fills the lowest markers still left, so the order of the calls matters: %1
    // and %2 first, then the radius as %3, then the button colours as %4 to %6. A radius of 14 is
    // half the 28-pixel height and gives fully round ends. The text colour has no "tahoe-" key and
    // is looked up without the prefix. The menu style is added after the filling, with its own
    // markers already replaced.
    setStyleSheet(
        QStringLiteral("WelcomeDlg { background: %1; }\n"
                       "QLabel#welc-title { font-size: 22px; font-weight: bold; }\n"
                       "QLabel#quickstart-hdg, QLabel#auto-org-hdg, QLabel#organz-howto-hdg { "
                       "font-size: 12px; font-weight: bold; }\n"
                       "QLabel#quickstart, QLabel#auto-org, QLabel#organz-howto { font-size: 12px; "
                       "color: %2; }\n"
                       "QLabel#launch-startup-chg { font-size: 11px; }\n"
                       "QLabel#eula { font-size: 10px; color: %2; }\n"
                       "QPushButton { min-width: 128px; max-width: 128px; height: 28px; border: "
                       "1px solid transparent; "
                       "border-radius: %3px; background: %4; color: %5; }\n"
                       "QPushButton:pressed { background: %6; }\n")
            .arg(Visual::window_background(), secondary)
            .arg(tahoe ? 14 : 6)
            .arg(colors.value(prefix + "btn-default-bkgd"), colors.value("btn-default"),
                 colors.value(prefix + "btn-default-bkgd-pressed")) +
        Visual::get_basic_context_menu_style());
}

// Changes the copy in memory and the login item, not the preferences file; continueClicked() saves
// the choice. If the login item cannot be changed, the failure is logged and the preference keeps
// what the user chose.
void WelcomeDlg::launchAtLoginToggled(bool checked) {
    Prefs::set(prefs_, Prefs::LAUNCH_STARTUP, checked);
    QString error;
    if (!LoginItem::set(checked, &error)) {
        Application::log(QStringLiteral("WelcomeDlg.launchAtLoginToggled(): ") + error);
    }
}

void WelcomeDlg::linkActivated(const QString& link) {
    // Must match the href in the agreement text exactly; any other link is ignored.
    if (link == QLatin1String("about:license")) {
        DocViewer::open_document(Paths::base(QStringLiteral("LICENSE.pdf")));
    }
}

void WelcomeDlg::continueClicked() {
    // The preferences as they are now, with the choice made here: the file may
    // have changed since this window was built (the folder timestamp, the
    // first-run flags), and those changes must not be undone.
    QVariantMap current = PrefsFile::read();
    // Only this key is carried over; every other value is the one just read from the file.
    Prefs::set(current, Prefs::LAUNCH_STARTUP, Prefs::get(prefs_, Prefs::LAUNCH_STARTUP));
    prefs_ = current;
    PrefsFile::write(prefs_);
    // Closes with the accepted result. It does not pass through reject(), so the two cannot call
    // each other in a loop.
    accept();
}

// Escape and the window's close button end up here in Qt. They count as Continue: the login choice
// is saved and the dialog finishes as accepted, so a caller never sees a rejected result from
// them.
void WelcomeDlg::reject() {
    continueClicked();
}
