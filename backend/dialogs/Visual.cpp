/*
 * Decides between light and dark from the lightness of the application palette's window colour,
 * and picks image files, icons, colours and style text by that answer. A timer started by
 * init_dark_mode_detection() polls the palette, compares it with the last appearance seen and
 * emits ui_theme_changed on one shared object when they differ. Pictures and style text are fixed
 * when they are made, so a window that shows them has to connect to that object and ask for them
 * again.
 */
#include "dialogs/Visual.h"

#include "core/Application.h"
#include "core/Paths.h"
#include "core/Version.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace Visual {

namespace {

// The appearance last reported. It is empty before init_dark_mode_detection() and after reset(),
// and a check made in that state counts as a change and emits.
QString current_appearance;
std::unique_ptr<AppearanceSignals> signal_object;
std::unique_ptr<QTimer> theme_timer;

// The file is chosen here, once: an icon made in light mode keeps its light picture until the
// caller makes a new one.
QIcon icon_of_size(const QString& icon_name, int size) {
    QIcon icon;
    const QString suffix = is_dark() ? QStringLiteral("-dk.png") : QStringLiteral(".png");
    icon.addFile(Paths::image(icon_name + suffix), QSize(size, size));
    return icon;
}

} // namespace

void init_dark_mode_detection(int interval_ms) {
    // Recorded before the timer starts, so the first tick emits only if the appearance has really
    // changed since.
    current_appearance = get_appearance();
    get_dark_mode_detect_signals();
    // A second call replaces the timer and deletes the old one, so two timers never poll at once.
    theme_timer = std::make_unique<QTimer>();
    theme_timer->setInterval(interval_ms);
    QObject::connect(theme_timer.get(), &QTimer::timeout, [] { detect_ui_theme_change(); });
    theme_timer->start();
}

AppearanceSignals* get_dark_mode_detect_signals() {
    if (!signal_object) {
        signal_object = std::make_unique<AppearanceSignals>();
    }
    return signal_object.get();
}

QString get_appearance() {
    // Lightness runs from 0 to 255: a window colour of 127 is Dark, 128 is already Light.
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? QStringLiteral("Dark") : QStringLiteral("Light");
}

bool is_dark() {
    return get_appearance() == QLatin1String("Dark");
}

void detect_ui_theme_change() {
    const QString appearance = get_appearance();
    if (appearance == current_appearance) {
        return;
    }
    // Stored before the signal goes out, so a slot that leads back here finds nothing new and the
    // signal is not repeated.
    current_appearance = appearance;
    emit get_dark_mode_detect_signals()->ui_theme_changed(appearance);
}

bool is_tahoe() {
    return !Version::is_older(Application::get_os_ver(), QStringLiteral("26.0"));
}

void prepare_glass_window(QWidget*) {}

void apply_glass_material(QWidget*) {}

// Qt hides a visible window when its flags change, so call this before showing it.
// CustomizeWindowHint makes Qt honour the reduced set of buttons, and the title itself stays.
void hide_title_bar_buttons(QWidget* window) {
    window->setWindowFlags(
        (window->windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint)) |
        Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// Reads the width through the property system, so any dialog that declares dlgwidth gives its
// planned width before it is laid out: a CommonDlg gives 260. Without the property the current
// width counts, and null gives 0.
int dialog_width(const QWidget* dialog) {
    const QVariant width = dialog ? dialog->property("dlgwidth") : QVariant();
    return width.isValid() ? width.toInt() : (dialog ? dialog->width() : 0);
}

// The caller owns the spacer until it is added to a layout, which then deletes it.
QSpacerItem* create_spacer(const QWidget* parent, int height) {
    return new QSpacerItem(dialog_width(parent), height, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString image_file_name(const QString& image_name, bool dark, bool retina) {
    return image_name + (dark ? QStringLiteral("-dk") : QString()) +
           (retina ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

// Pass has_dark_icon as false for a picture without a "-dk" file; the plain name is then used in
// both appearances.
QPixmap create_pixmap(const QString& image_name, bool has_dark_icon) {
    const bool retina = qApp && qApp->devicePixelRatio() >= 2.0;
    return QPixmap(Paths::image(image_file_name(image_name, has_dark_icon && is_dark(), retina)));
}

QIcon create_icon_12(const QString& icon_name) {
    return icon_of_size(icon_name, 12);
}

QIcon create_icon_16(const QString& icon_name) {
    return icon_of_size(icon_name, 16);
}

QIcon create_icon_20(const QString& icon_name) {
    const QString dark = is_dark() ? QStringLiteral("-dk") : QString();
    QIcon icon;
    icon.addFile(Paths::image(icon_name + dark + QStringLiteral(".png")), QSize(20, 20),
                 QIcon::Normal, QIcon::Off);
    // The checked picture sits in the same icon under the On state, so a checkable button swaps
    // pictures by itself. For "pin" in dark mode the file is "pin-chk-dk.png".
    icon.addFile(Paths::image(icon_name + QStringLiteral("-chk") + dark + QStringLiteral(".png")),
                 QSize(20, 20), QIcon::Normal, QIcon::On);
    return icon;
}

QString window_background() {
    return is_dark() ? QApplication::palette().color(QPalette::Window).name()
                     : QStringLiteral("#fefefe");
}

void centre_on_screen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // The available area leaves out the menu bar and the Dock. With an area of 1440 by 875 at (0,
    // 25) the centre is (719, 462), and a 400 by 300 window moves to (519, 312).
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

QColor accent_color() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The Accent role exists only from Qt 6.6 on; older versions fall back to the selection
    // colour.
    return QApplication::palette().color(QPalette::Accent);
#else
    return QApplication::palette().color(QPalette::Highlight);
#endif
}

QString get_basic_context_menu_style() {
    const bool dark = is_dark();
    const QString separator = dark ? QStringLiteral("#4a4a4f") : QStringLiteral("#d7d7db");
    const QString hover_bg = accent_color().lighter(125).name();
    const QString hover_text = dark ? QStringLiteral("#ffffff")
                                    : QApplication::palette().color(QPalette::BrightText).name();
    const QString disabled =
        dark ? QStringLiteral("rgba(249, 249, 250, 0.4)") : QStringLiteral("rgba(0, 0, 0, 0.40)");
    return QStringLiteral(
               "QMenu { padding: 4px; border-radius: 6px; }\n"
               "QMenu::item { padding: 2px 10px 2px 5px; }\n"
               "QMenu::item:selected { padding-top: 2px; padding-bottom: 2px; border-radius: 3px; "
               "background-color: %1; color: %2; }\n"
               "QMenu::item:disabled { color: %3; }\n"
               "QMenu::separator { height: 1px; margin: 4px 6px 4px 6px; background-color: %4; }\n")
        .arg(hover_bg, hover_text, disabled, separator);
}

// Ends the polling but keeps the signal object, so pointers and connections that windows already
// hold stay valid.
void reset() {
    theme_timer.reset();
    current_appearance.clear();
}

} // namespace Visual
