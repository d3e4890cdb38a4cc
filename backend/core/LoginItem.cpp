/*
 * Turns starting at login on and off. Turning it on fills the launch agent template with the
 * executable's folder, writes it to the user's launch agents and then writes the platform's own
 * login entry; turning it off removes both in the same order. is_on() looks only at the launch
 * agent file.
 */
#include "core/LoginItem.h"

#include "core/Files.h"
#include "core/Paths.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace LoginItem {

namespace {

QString xml_escaped(const QString& text) {
    // The apostrophe comes last, or the "&" of its entity would be escaped again: "R&D's" becomes
    // "R&amp;D&apos;s".
    return text.toHtmlEscaped().replace('\'', "&apos;");
}

bool write_launch_agent(QString* error) {
    const QString template_path = Paths::defaults(QStringLiteral("launcha.plist"));
    bool ok = false;
    const QString content = QString::fromUtf8(Files::read_all(template_path, &ok));
    if (!ok) {
        *error = QStringLiteral("Cannot read '%1'").arg(template_path);
        return false;
    }
    const QString frontend_exe = Paths::frontend_executable();
    // Outside a bundle there is no frontend path, so the folder comes from the development bundle
    // and the executable's name is added below.
    const QString exe_dir = frontend_exe.isEmpty() ? Platform::development_bundle() +
                                                         QStringLiteral("/Contents/MacOS") // a test
                                                   : QFileInfo(frontend_exe).absolutePath();
    if (!Files::write_atomically(Paths::launch_agent_file(),
                                 render_launch_agent(content, exe_dir).toUtf8(), error)) {
        return false;
    }
    // Where no launch agent starts anything, the desktop's autostart entry does.
    return Platform::write_login_item(
        frontend_exe.isEmpty() ? exe_dir + QStringLiteral("/Ombrix") : frontend_exe, error);
}

bool remove_launch_agent(QString* error) {
    const QString path = Paths::launch_agent_file();
    QFile file(path);
    // A file that was already gone counts as removed. exists() follows links and is false for a
    // dangling one, so the link itself is checked as well.
    if (!file.remove() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink())) {
        *error = QStringLiteral("Cannot remove '%1': %2").arg(path, file.errorString());
        return false;
    }
    return Platform::remove_login_item(error);
}

} // namespace

bool is_on() {
    return Files::is_regular_file(Paths::launch_agent_file());
}

bool set(bool on, QString* error) {
    QString ignored;
    // The helpers write through this pointer without a check, so it must not be null.
    QString* reason = error ? error : &ignored;
    return on ? write_launch_agent(reason) : remove_launch_agent(reason);
}

QString render_launch_agent(const QString& template_text, const QString& exe_dir) {
    // The template is XML: the folder is escaped so that a name with "&" or
    // "<" in it still gives a valid property list.
    QString agent = template_text;
    return agent.replace(QStringLiteral("${exedirpath}"), xml_escaped(exe_dir));
}

} // namespace LoginItem
