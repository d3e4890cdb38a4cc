/*
 * Turns the front end's arguments into one decision and builds the texts shown on the terminal.
 * OmbrixApp::initExecEnvAndCommandLine acts on what parse returns: it prints help or the version
 * and ends, or passes the back end's options on. Nothing here prints or keeps state between calls;
 * the texts are returned as strings.
 */
#include "app/OmbrixCommandLine.h"

#include "translation/Translation.h"

namespace OmbrixCommandLine {

namespace {
// Both codes stay outside the translated texts. PLAIN must follow each bold heading, or the
// terminal would go on in bold.
const QString BOLD = QStringLiteral("\x1b[1m");
const QString PLAIN = QStringLiteral("\x1b[0m");
} // namespace

Result parse(const QStringList& arguments) {
    bool clear_recent = false;
    bool refresh = false;
    bool welcome = false;
    bool show = false;
    bool help = false;
    bool version = false;
    // This pass only notes what was given, so order and repeats do not matter: "--welcome
    // --refresh --welcome" ends up as "--refresh", "--welcome".
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--clear-recent")) {
            clear_recent = true;
        } else if (argument == QLatin1String("--refresh")) {
            refresh = true;
        } else if (argument == QLatin1String("--welcome")) {
            welcome = true;
        } else if (argument == QLatin1String("--show")) {
            show = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        }
    }
    Result result;
    result.show_menu = show;
    // Help wins when the version is asked for too. The back end's options are still collected
    // below, but the caller ends before it uses them.
    if (help) {
        result.action = Action::Help;
    } else if (version) {
        result.action = Action::Version;
    }
    if (clear_recent) {
        result.backend_arguments << QStringLiteral("--clear-recent");
    }
    if (refresh) {
        result.backend_arguments << QStringLiteral("--refresh");
    }
    if (welcome) {
        result.backend_arguments << QStringLiteral("--welcome");
    }
    return result;
}

QString usage(const QString& program) {
    const QList<std::pair<QString, QString>> options = {
        {QStringLiteral("--clear-recent"), Translation::text("clear the recent apps menu")},
        {QStringLiteral("--refresh"),
         Translation::text("rebuild the list of apps and their icons")},
        {QStringLiteral("--welcome"), Translation::text("show welcome dialog at startup")},
        {QStringLiteral("--show"),
         Translation::text("open the menu, also when Ombrix is already running")},
        {QStringLiteral("-h, --help"), Translation::text("show this help message and exit")},
        {QStringLiteral("--version"), Translation::text("show version information and exit")},
    };
    QString result = BOLD + Translation::text("usage:") + PLAIN + QLatin1Char(' ') + program +
                     QLatin1Char(' ') + Translation::text("[options]") + QStringLiteral("\n\n") +
                     BOLD + Translation::text("options:") + PLAIN + QLatin1Char('\n');
    for (const auto& [names, description] : options) {
        // Padding to 18 columns lines the descriptions up: "--clear-recent" has 14 characters and
        // gets 4 spaces. A longer name would not be cut; it would push its description to the
        // right.
        result += QStringLiteral("  ") + names.leftJustified(18) + description + QLatin1Char('\n');
    }
    return result;
}

QString help(const QString& program) {
    return Translation::text("Ombrix for Mac: the customizable app launcher for macOS") +
           QStringLiteral("\n\n") + usage(program);
}

QString version_line(const QString& short_version) {
    return Translation::text("Ombrix for Mac version %1").arg(short_version);
}

// One call of arg fills both %1 places with the same joined options.
QString already_running_options_line(const QStringList& backend_arguments) {
    return Translation::text("Ombrix for Mac is already running: its menu opens. To apply %1, "
                             "quit Ombrix and start it with %1 again.")
        .arg(backend_arguments.join(QStringLiteral(" ")));
}

} // namespace OmbrixCommandLine
