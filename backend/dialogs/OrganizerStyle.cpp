/*
 * Builds the Qt style sheet of a dialog as text from a Look, which holds the dark flag, the OS
 * version and the accent colour. style_sheet starts with the toolbar rules, adds those for the
 * add, remove and rename buttons, then from version 27.0 on the check marks drawn from image
 * files, and ends with the shared context menu style. accent_suffix turns the accent colour into
 * the part of the image name that tells the files apart. No state is kept, so a changed Look needs
 * a new call.
 */
#include "dialogs/OrganizerStyle.h"

#include "core/Paths.h"
#include "core/Version.h"
#include "dialogs/Visual.h"

namespace OrganizerStyle {

// The colour is compared as lower-case #rrggbb without its alpha, so the table must stay in lower
// case too. #923796 matches the second purple value and gives "-purple"; #0a60ff and a colour that
// is not listed both give an empty string.
QString accent_suffix(const QColor& accent) {
    // In this order; the first entry that lists the colour gives the suffix.
    struct Accent {
        const char* suffix;
        const char* colours[2]; // the second may be missing
    };
    static constexpr Accent table[] = {
        {"", {"#0a60ff", nullptr}},         {"graphite", {"#868686", "#797979"}},
        {"purple", {"#812684", "#923796"}}, {"pink", {"#f2318d", nullptr}},
        {"red", {"#d62130", "#fc3846"}},    {"orange", {"#f26d17", nullptr}},
        {"yellow", {"#febd1f", "#febc09"}}, {"green", {"#53b036", nullptr}},
    };
    const QString name = accent.name(QColor::HexRgb).toLower();
    for (const Accent& entry : table) {
        for (const char* colour : entry.colours) {
            if (colour && name == QLatin1String(colour)) {
                return *entry.suffix ? QStringLiteral("-") + QLatin1String(entry.suffix)
                                     : QString();
            }
        }
    }
    return {};
}

QString style_sheet(const Look& look) {
    const bool dark = look.dark;
    // Both flags include the version they name: 26.5 sets tahoe but not images, 27.0 sets both.
    const bool tahoe = !Version::is_older(look.os_version, QStringLiteral("26.0"));
    const bool images = !Version::is_older(look.os_version, QStringLiteral("27.0"));
    // The result is a view of the literal, not a copy; string literals live as long as the
    // program, so it stays valid.
    const auto pick = [dark](const char* light, const char* dark_value) {
        return QLatin1String(dark ? dark_value : light);
    };
    // The toolbar has a background of its own, #F6F6F6, just in the light look before 26.0;
    // otherwise it is transparent.
    QString sheet =
        QStringLiteral(
            "QWidget#pane-toolbar { border-bottom: 1px solid %1; background: %2; }\n"
            "QToolButton#dlgpane-categories, QToolButton#dlgpane-apps, "
            "QToolButton#dlgpane-settings { margin: 0px; padding: 2px; border: none; "
            "font-size: 11px; color: %3; }\n"
            "QToolButton#dlgpane-categories, QToolButton#dlgpane-apps { margin-right: 1px; }\n"
            "QToolButton#dlgpane-categories:checked, QToolButton#dlgpane-apps:checked, "
            "QToolButton#dlgpane-settings:checked { border-radius: 6px; background: %4; "
            "color: %5; }\n"
            "QToolButton#dlgpane-categories:pressed, QToolButton#dlgpane-apps:pressed, "
            "QToolButton#dlgpane-settings:pressed { border-radius: 6px; background: %6; }\n")
            .arg(pick("rgba(12, 12, 13, 0.1)", "transparent"),
                 dark || tahoe ? QLatin1String("transparent") : QLatin1String("#F6F6F6"),
                 pick("#5b5b66", "#9B9B9B"), pick("#eeeeee", "#454545"), pick("#0062fa", "#0f87ff"),
                 pick("#e1e1e1", "#525252"));

    const QString outer = pick("#cfcfd8", "#444444");
    const QString inner = pick("#cfcfd8", "#484D4E");
    const QString buttons =
        QStringLiteral("QToolButton#cat-pane-add-cat, QToolButton#cat-pane-remove-cat, "
                       "QToolButton#cat-pane-rename-cat, QToolButton#app-pane-add-cat, "
                       "QToolButton#app-pane-remove-cat, QToolButton#app-pane-rename-cat");
    sheet += QStringLiteral("%1 { height: 12px; margin-top: 6px; padding-top: 2px; "
                            "padding-bottom: 2px; border-top: 1px solid %2; "
                            "border-bottom: 1px solid %2; border-left: none; border-right: none; "
                            "background: %3; }\n")
                 .arg(buttons, outer, pick("rgba(12, 12, 13, 0.1)", "#444444"));
    // Must follow the shared rule above: both have the same weight, so the later one wins and
    // gives the two end buttons back the side borders that the shared rule took away. The remove
    // button stays without side borders between them.
    sheet += QStringLiteral(
                 "QToolButton#cat-pane-add-cat, QToolButton#app-pane-add-cat { border-left: 1px "
                 "solid %1; border-right: 0.75px solid %2; border-top-left-radius: 5px; "
                 "border-bottom-left-radius: 5px; }\n"
                 "QToolButton#cat-pane-rename-cat, QToolButton#app-pane-rename-cat { border-left: "
                 "0.75px solid %2; border-right: 1px solid %1; border-top-right-radius: 5px; "
                 "border-bottom-right-radius: 5px; }\n")
                 .arg(outer, inner);
    // The replacement marks each name but the last, which gets its ":pressed" from the rule's own
    // text: "A, B" becomes "A:pressed, B", then "A:pressed, B:pressed". It relies on the names
    // being joined by exactly a comma and one space.
    QString pressed = buttons;
    pressed.replace(QLatin1String(", "), QLatin1String(":pressed, "));
    sheet += QStringLiteral("%1:pressed { border: 1px solid %2; background: %3; }\n")
                 .arg(pressed, pick("rgba(12, 12, 13, 0.2)", "#7B7B7B"),
                      pick("rgba(12, 12, 13, 0.2)", "#7B7B7B"));
    sheet += QStringLiteral("QFrame#applist-srch-cntr { max-width: 260px; }\n");

    if (images) {
        // A purple accent gives chkbox/chkbox-purple.png, the default one chkbox/chkbox.png. The
        // unchecked picture below depends on the dark flag instead.
        const QString checked = Paths::image(QStringLiteral("chkbox/chkbox") +
                                             accent_suffix(look.accent) + QStringLiteral(".png"));
        const QString unchecked =
            Paths::image(QStringLiteral("chkbox/chkbox-unchk") +
                         (dark ? QStringLiteral("-dk") : QString()) + QStringLiteral(".png"));
        for (const char* list : {"cat-pane-apps", "app-pane-appcats"}) {
            sheet +=
                QStringLiteral("QListWidget#%1::indicator { width: 16px; height: 16px; }\n"
                               "QListWidget#%1::indicator:checked, "
                               "QListWidget#%1::indicator:checked:selected { image: url(\"%2\"); "
                               "image-position: left; }\n"
                               "QListWidget#%1::indicator:unchecked, "
                               "QListWidget#%1::indicator:unchecked:selected { image: url(\"%3\"); "
                               "image-position: left; }\n")
                    .arg(QLatin1String(list), checked, unchecked);
        }
    }
    return sheet + Visual::get_basic_context_menu_style();
}

} // namespace OrganizerStyle
