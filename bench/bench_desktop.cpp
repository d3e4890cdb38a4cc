// A Linux desktop's entries at 2,000 and 10,000 entries (or the sizes named),
// each figure against the least a competent program must do for it,
// measured in the same run and interleaved with it:
//
//   scan        every entry read from scratch (a new process's first look)
//               floor: readdir plus each file read and its four keys taken
//               (Type, Name, Name in the user's language, Icon) by a plain
//               line scanner
//   changed     one entry rewritten in place, until the catalogue lists it
//               again (the status that sees it, the update that reads it,
//               the record brought up to it)
//               floor: that one file read and its four keys taken
//
// Entries carry 24 translations of their name, comment and keywords, as
// real ones do; they sit in two folders of the XDG data folders.

#include "../backend/programs/DesktopSource.h"
#include "ScaleFigures.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "programs/Catalogue.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const LANGUAGES[] = {"ar", "bg", "ca", "cs", "da", "de", "el", "es",
                                 "fi", "fr", "he", "hu", "it", "ja", "ko", "nb",
                                 "nl", "pl", "pt", "ru", "sv", "tr", "uk", "zh_CN"};

QByteArray entry_text(int i, const QByteArray& name) {
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\n";
    for (const char* language : LANGUAGES) {
        text += "Name[" + QByteArray(language) + "]=" + name + " (" + language + ")\n";
    }
    text += "GenericName=Tool\nComment=Does a thing number " + QByteArray::number(i) + "\n";
    for (const char* language : LANGUAGES) {
        text += "Comment[" + QByteArray(language) + "]=Macht Sache " + QByteArray::number(i) +
                " (" + language + ")\n";
    }
    text += "Keywords=tool;thing;number;\n";
    for (const char* language : LANGUAGES) {
        text += "Keywords[" + QByteArray(language) + "]=werkzeug;sache;" + language + ";\n";
    }
    text += "Exec=present-tool --run %U\nIcon=org.example.app" + QByteArray::number(i) +
            "\nTerminal=false\nCategories=Utility;\nStartupNotify=true\n"
            "Actions=new-window;\n\n[Desktop Action new-window]\nName=New Window\n"
            "Exec=present-tool --new-window\n";
    return text;
}

// The floor's reader: the file's bytes, and the four keys of its first group.
struct FourKeys {
    QByteArray type, name, shown, icon;
};

FourKeys four_keys(const char* path) {
    FourKeys keys;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return keys;
    }
    char buffer[64 * 1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) {
        return keys;
    }
    const QByteArray text = QByteArray::fromRawData(buffer, n);
    qsizetype at = 0;
    bool group = false;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) {
            end = text.size();
        }
        const QByteArray line = text.mid(at, end - at);
        at = end + 1;
        if (line.startsWith('[')) {
            if (group) {
                break;
            }
            group = line == "[Desktop Entry]";
        } else if (group) {
            if (line.startsWith("Type=")) {
                keys.type = line.mid(5);
            } else if (line.startsWith("Name=")) {
                keys.name = line.mid(5);
            } else if (line.startsWith("Name[de]=")) {
                keys.shown = line.mid(9);
            } else if (line.startsWith("Icon=")) {
                keys.icon = line.mid(5);
            }
        }
    }
    return keys;
}

int floor_scan(const QStringList& folders) {
    int found = 0;
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder);
        DIR* dir = opendir(path.constData());
        if (!dir) {
            continue;
        }
        while (const dirent* item = readdir(dir)) {
            const size_t length = std::strlen(item->d_name);
            if (length > 8 && std::strcmp(item->d_name + length - 8, ".desktop") == 0) {
                const QByteArray file = path + '/' + item->d_name;
                found += four_keys(file.constData()).name.isEmpty() ? 0 : 1;
            }
        }
        closedir(dir);
    }
    return found;
}

void print_row(const char* what, int entries, double product, double floor) {
    std::printf("| %-8s | %7d | %10.3f ms | %10.3f ms | %6.2f |\n", what, entries, product * 1e3,
                floor * 1e3, product / floor);
    std::fflush(stdout);
}

void measure(int entries) {
    QTemporaryDir workspace;
    const QString home = workspace.path() + "/home";
    const QStringList folders{workspace.path() + "/one/applications",
                              workspace.path() + "/two/applications"};
    for (const QString& folder : folders) {
        QDir().mkpath(folder);
    }
    QDir().mkpath(workspace.path() + "/bin");
    {
        QFile tool(workspace.path() + "/bin/present-tool");
        tool.open(QIODevice::WriteOnly);
        tool.write("#!/bin/sh\nexit 0\n");
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    for (int i = 0; i < entries; ++i) {
        QFile file(folders[i % 2] + QString("/org.example.App%1.desktop").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(entry_text(i, "App " + QByteArray::number(i)));
    }
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (workspace.path() + "/one").toUtf8());
    qputenv("XDG_DATA_DIRS", (workspace.path() + "/two").toUtf8());
    qputenv("PATH", (workspace.path() + "/bin:").toUtf8() + qgetenv("PATH"));
    qputenv("LANGUAGE", "de");
    qunsetenv("OMBRIX_SYSROOT");
    Application::init();
    Programs::reset();
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD); // the record, built once

    constexpr int ROUNDS = 7;
    std::vector<double> scans, scan_floors, changes, change_floors;
    const QString changed = folders[1] + "/org.example.App1.desktop";
    const QByteArray changed_path = QFile::encodeName(changed);
    for (int round = 0; round < ROUNDS; ++round) {
        scans.push_back(seconds_of([&] {
            Programs::internal::DesktopSource source;
            if (source.scan(false).found.size() != size_t(entries)) {
                std::fprintf(stderr, "the scan missed entries\n");
            }
        }));
        scan_floors.push_back(seconds_of([&] {
            if (floor_scan(folders) != entries) {
                std::fprintf(stderr, "the floor missed entries\n");
            }
        }));

        {
            QFile file(changed);
            file.open(QIODevice::ReadWrite | QIODevice::Truncate);
            // Its German name only: the app keeps its key.
            file.write(entry_text(1, "App 1")
                           .replace("Name[de]=App 1 (de)",
                                    "Name[de]=Renamed " + QByteArray::number(round)));
        }
        const QString expected = QString("Renamed %1").arg(round);
        changes.push_back(seconds_of([&] {
            if (!Programs::is_app_folders_recently_modified()) {
                std::fprintf(stderr, "the change was not seen\n");
            }
            const AppData& data = Programs::get_programs_menu_data(RebuildMode::UPDATE);
            const AppEntry* entry = data.appinfo.find("App+1#org.example.App1");
            if (!entry || entry->name != expected) {
                std::fprintf(stderr, "the change was not listed\n");
            }
        }));
        change_floors.push_back(seconds_of([&] {
            if (four_keys(changed_path.constData()).shown.isEmpty()) {
                std::fprintf(stderr, "the floor read nothing\n");
            }
        }));
    }
    print_row("scan", entries, median(scans), median(scan_floors));
    print_row("changed", entries, median(changes), median(change_floors));
    Programs::reset();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes = argc > 1 ? sizes_from(argc, argv) : QList<int>{2000, 10000};
    Translation::init(Paths::catalogues(), "en_US");
    std::printf("| what     | entries |      product |        floor |  ratio |\n"
                "|----------|---------|--------------|--------------|--------|\n");
    for (const int entries : sizes) {
        measure(entries);
    }
    return 0;
}
