#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Platform {

namespace {

// The executable as one quoted argument of an Exec key: inside the quotes
// '"', '`', '$' and '\' take a backslash, '%' is doubled (field codes), and
// then the string escape of the file doubles every backslash.
std::optional<QString> exec_value(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt; // a line break or a control cannot be named
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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
