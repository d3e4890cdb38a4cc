#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

class QSpacerItem;
class QWidget;

// Menu density, the value of the preference "MenuDensity".
enum class OmbrixDensity { NORMAL = 0, COMPACT = 1 };

// The one object every window connects to for appearance changes.
class AppearanceSignals : public QObject {
    Q_OBJECT
signals:
    void ui_theme_changed(const QString& appearance); // "Light" or "Dark"
};

// What the back end's windows share: the system appearance and its changes,
// images and icons from the resource folder, spacers, the context-menu style.
namespace Visual {

// How often the appearance is checked.
constexpr int THEME_CHECK_INTERVAL_MS = 500;

// Starts following the system appearance (a check every interval); called
// once right after the windowing application exists.
void init_dark_mode_detection(int interval_ms = THEME_CHECK_INTERVAL_MS);
AppearanceSignals* get_dark_mode_detect_signals();
// The appearance now: "Dark" when the window colour of the application's
// palette is dark, else "Light".
QString get_appearance();
bool is_dark();
// Checks the appearance once and emits ui_theme_changed when it changed
// (the timer's work; tests call it directly).
void detect_ui_theme_change();

// macOS 26.0 and later draw rounder, flatter controls.
bool is_tahoe();

// The glass window material; off macOS these do nothing.
void prepare_glass_window(QWidget* window);
void apply_glass_material(QWidget* window);
void hide_title_bar_buttons(QWidget* window);

// The dialog width a window declares in its "dlgwidth" property.
int dialog_width(const QWidget* dialog);
QSpacerItem* create_spacer(const QWidget* parent, int height = 8);

// "<name>[-dk][@2x].png" from the image folder: "-dk" when has_dark_icon and
// the appearance is dark, "@2x" at a device pixel ratio of 2 or more.
QPixmap create_pixmap(const QString& image_name, bool has_dark_icon = false);
QString image_file_name(const QString& image_name, bool dark, bool retina);
QIcon create_icon_12(const QString& icon_name);
QIcon create_icon_16(const QString& icon_name);
// 20-pixel icon with a checked ("on") state from "<name>-chk[-dk].png".
QIcon create_icon_20(const QString& icon_name);

QString get_basic_context_menu_style();

// The background of the back end's own windows: near white in light
// appearance, the palette's window grey in dark.
QString window_background();
// Centres a top-level window on its screen (dialogs are placed by Qt).
void centre_on_screen(QWidget* window);

// The accent colour: the palette's accent where Qt has one, else its highlight.
QColor accent_color();

// Stops the timer and forgets the state (tests).
void reset();

} // namespace Visual
