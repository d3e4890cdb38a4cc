/*
 * Turns the command line into a Result and builds the texts for usage, help and version. parse()
 * prints nothing and does not exit: it records the options and one action, and the caller acts on
 * them. The texts go through Translation, so the wanted language must be in place before they are
 * asked for.
 */
#include "core/CommandLine.h"

#include "core/Application.h"
#include "translation/Translation.h"

namespace CommandLine {

// Goes through every argument before it chooses the action, so the order does not matter: an error
// beats help, and help beats version. "--version --help" therefore gives Help.
Result parse(const QStringList& arguments) {
    Result result;
    bool help = false;
    bool version = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else if (argument == QLatin1String("--clear-recent")) {
            result.options.clear_recent = true;
        } else if (argument == QLatin1String("--refresh")) {
            result.options.refresh = true;
        } else if (argument == QLatin1String("--welcome")) {
            result.options.welcome = true;
        } else if (argument.startsWith(QLatin1String("--ipc-token-fd=")) &&
                   argument.section(QLatin1Char('='), 1).toInt() > 2) {
            // Descriptors 0 to 2 are the standard streams and are refused. toInt() gives 0 for
            // text that is no number, so "=7" is taken, while "=2" and "=x" fall through to the
            // unknown option error. If repeated, the last accepted value stays.
            result.options.token_fd = argument.section(QLatin1Char('='), 1).toInt();
        } else if (result.action != Action::Error) {
            // Only the first bad argument is reported; later ones fail the condition above and are
            // passed over.
            result.action = Action::Error;
            result.error = argument.startsWith(QLatin1Char('-'))
                               ? Translation::text("Unknown option '{}'.")
                                     .replace(QStringLiteral("{}"), argument)
                               : Translation::text("Unexpected argument '{}'.")
                                     .replace(QStringLiteral("{}"), argument);
        }
    }
    if (result.action == Action::Error) {
        return result;
    }
    if (help) {
        result.action = Action::Help;
    } else if (version) {
        result.action = Action::Version;
    }
    return result;
}

QString usage_line(const QString& program) {
    // The placeholder is filled after translation, so a translation may put the program name
    // anywhere in the sentence.
    return Translation::text("Usage: {} [options]").replace(QStringLiteral("{}"), program);
}

QString help_text(const QString& program) {
    const QList<std::pair<QString, QString>> options = {
        {QStringLiteral("-h, --help"), Translation::text("Displays help on commandline options.")},
        {QStringLiteral("--clear-recent"), Translation::text("clear the recent apps menu")},
        {QStringLiteral("--refresh"),
         Translation::text("rebuild the list of apps and their icons")},
        {QStringLiteral("--welcome"), Translation::text("show welcome dialog at startup")},
        {QStringLiteral("--version"), Translation::text("show version information and exit")},
    };
    QString text = usage_line(program) + QLatin1Char('\n') + Application::get_app_name() +
                   Translation::text(": the customizable app launcher for macOS") +
                   QStringLiteral("\n\n") + Translation::text("Options:") + QLatin1Char('\n');
    for (const auto& [name, help] : options) {
        // Names are padded to 16 characters, so the help starts in column 19: "--clear-recent" has
        // 14 and gets two spaces. A name of 16 or more would touch its help text.
        text += QStringLiteral("  ") + name.leftJustified(16) + help + QLatin1Char('\n');
    }
    return text;
}

QString version_text() {
    return Application::get_app_name() + Translation::text(" version ") +
           Application::get_app_ver();
}

} // namespace CommandLine
