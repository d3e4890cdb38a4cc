// A back end's saves on a disk that fills up, for the disk-full test, which
// runs it in a mount namespace of its own. HOME names the home folder.
//
//   save_loop --disk-full <filler>
//       Saves a record and a preference, fills the disk by writing <filler>
//       until it is full, tries to save a change to each, reports what is on
//       disk, then frees the space and saves again. One "name: value" line
//       per fact.

#include "core/Application.h"
#include "core/Paths.h"
#include "core/Prefs.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "plist/PropertyList.h"
#include "programs/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lines for the test start with "> ": the back end's log may come between.
void say(const QString& line) {
    std::fputs(qPrintable(QStringLiteral("> ") + line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

AppData sample_record(int apps) {
    AppData data;
    data.categories = {QStringLiteral("Internet"), QStringLiteral("Tools")};
    for (int i = 0; i < apps; ++i) {
        AppEntry entry;
        entry.appkey = QStringLiteral("App+%1#com.example.app%1").arg(i);
        entry.bundleid = QStringLiteral("com.example.app%1").arg(i);
        entry.name = QStringLiteral("App %1").arg(i);
        entry.path = QStringLiteral("/Applications/App %1.app").arg(i);
        data.appinfo.insert_or_assign(entry.appkey, entry);
        data.apps[i % 2 ? QStringLiteral("Tools") : QStringLiteral("Internet")].append(
            entry.appkey);
    }
    return data;
}

// Fills the file system holding the path; false when it could not be filled.
bool fill_disk(const QString& filler) {
    const int fd =
        ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    // The last few bytes a block would not fit.
    while (::write(fd, "f", 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

QString yes(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

int disk_full(const QString& filler) {
    QStringList reported;
    SaveFailures::set_handler([&reported](const QString& path, const QString& reason) {
        reported << QFileInfo(path).fileName() + QStringLiteral(" (") + reason + QLatin1Char(')');
    });
    Application::init();
    Programs::set_app_data(sample_record(100));
    say(QStringLiteral("first save: ") + yes(Programs::save_app_data()));
    say(QStringLiteral("first preference: ") +
        yes(PrefsFile::write_one(Prefs::MAX_RECENT_APPS, qint64(15))));
    const QString menu_dat = Programs::get_app_data_file_path();
    const QString prefs = Paths::prefs_file();
    const QByteArray record_before = Programs::app_data().to_json();

    say(QStringLiteral("disk filled: ") + yes(fill_disk(filler)));
    Programs::pin_app(QStringLiteral("App+7#com.example.app7"));
    for (int i = 0; i < 3; ++i) { // more of the record, so that it cannot fit
        Programs::create_app_category(QStringLiteral("More %1").arg(i));
    }
    say(QStringLiteral("save on a full disk: ") + yes(Programs::save_app_data()));
    say(QStringLiteral("preference on a full disk: ") +
        yes(PrefsFile::write_one(Prefs::MENU_DENSITY, qint64(1))));

    bool ok = false;
    const QByteArray stored = [&] {
        QFile file(menu_dat);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const auto parsed = AppData::from_json(stored);
    ok = parsed && parsed->to_json() == record_before;
    say(QStringLiteral("menu.dat as before: ") + yes(ok));
    const auto stored_prefs = PropertyList::read_dict_file(prefs);
    say(QStringLiteral("preferences as before: ") +
        yes(stored_prefs && stored_prefs->value(QStringLiteral("MaxRecentApps")).toInt() == 15 &&
            stored_prefs->value(QStringLiteral("MenuDensity")).toInt() == 0));
    say(QStringLiteral("changes kept in memory: ") +
        yes(Programs::app_data().pinned_apps.contains(QStringLiteral("App+7#com.example.app7")) &&
            Prefs::get(PrefsFile::read(), Prefs::MENU_DENSITY) == 1));
    const QStringList leftovers =
        QDir(QFileInfo(menu_dat).absolutePath()).entryList({QStringLiteral("*.tmp-*")}) +
        QDir(QFileInfo(prefs).absolutePath()).entryList({QStringLiteral("*.tmp-*")});
    say(QStringLiteral("temporary files left: ") + QString::number(leftovers.size()));
    say(QStringLiteral("reported: ") + reported.join(QStringLiteral("; ")));

    QFile::remove(filler);
    say(QStringLiteral("save with room again: ") + yes(Programs::save_app_data()));
    say(QStringLiteral("preference with room again: ") +
        yes(PrefsFile::write_one(Prefs::SAVE_LAST_MENU, false)));
    Programs::reset();
    const bool reloaded =
        Programs::load_app_data() &&
        Programs::app_data().pinned_apps.contains(QStringLiteral("App+7#com.example.app7"));
    say(QStringLiteral("saved changes read back: ") +
        yes(reloaded && Prefs::get(PrefsFile::read(), Prefs::MENU_DENSITY) == 1));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--disk-full")) {
        return disk_full(args[1]);
    }
    std::fputs("usage: save_loop --disk-full <filler>\n", stderr);
    return 2;
}
