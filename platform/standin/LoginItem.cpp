#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Platform {

namespace {

// One argument of an Exec key, between double quotes, where '"', '`', '$'
// and '\' take a backslash and '%' is doubled (a lone one would start a
// field code). Every other reserved character (space, tab, quote, '&', ';',
// '<', '~' ...) is plain inside the quotes. Nullopt for a control character
// other than a tab: a line break would end the entry's line, and a string
// value holds no other.
std::optional<QString> quoted_argument(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t')) {
            return std::nullopt;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// A value of type string as the file holds it: a backslash doubled, a tab
// written "\t".
QString string_value(const QString& text) {
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            value += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\t')) {
            value += QLatin1String("\\t");
        } else {
            value += c;
        }
    }
    return value;
}

// The Exec value that starts the program. GLib (GNOME and the desktops
// built on it) looks for the program of an Exec line before it turns "%%"
// into "%", finds no ".../100%%/Ombrix" and drops the whole entry: a path
// with a '%' is the shell's argument instead (the shell is found), and the
// launcher turns its "%%" into "%" before the shell runs it.
std::optional<QString> exec_value(const QString& program) {
    const auto path = quoted_argument(program);
    if (!path) {
        return std::nullopt;
    }
    if (!program.contains(QLatin1Char('%'))) {
        return string_value(*path);
    }
    return string_value(QStringLiteral("/bin/sh -c ") +
                        *quoted_argument(QStringLiteral("exec \"$0\"")) + QLatin1Char(' ') + *path);
}

} // namespace

QString login_item_path() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart/Ombrix.desktop");
}

bool write_login_item(const QString& frontend_executable, QString* error) {
    const auto exec = exec_value(QFileInfo(frontend_executable).absoluteFilePath());
    if (!exec) {
        *error = QStringLiteral("'%1' cannot be named in a desktop entry").arg(frontend_executable);
        return false;
    }
    const QString path = login_item_path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Cannot create the folder of '%1'").arg(path);
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Ombrix\n"
                                         "Comment=Opens the Ombrix app menu at login\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool remove_login_item(QString* error) {
    const QString path = login_item_path();
    QFile file(path);
    if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        *error = QStringLiteral("Cannot remove '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Platform
