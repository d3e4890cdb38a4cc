// Writes folders of application bundles that look like a Mac's.
//
//   make_apps --sample <root>        about thirty realistic bundles under
//                                    <root>/Applications and <root>/System/Applications
//   make_apps --scale <N> <root>     N generated bundles under <root>/Applications
//   make_apps --hostile <root>       adds bundles made to break a scanner under
//                                    <root>/Applications/Hostile, and a link
//                                    <root>/Applications/root -> /
//
// Bundles carry XML or binary Info.plist files, real .icns icons, localized
// names, nested folders and nested bundles. Their executables are small
// scripts that record each launch in "~/Library/Logs/Ombrix Sample Apps/launches.log".

#include "HostileBundles.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <optional>

namespace {

// One row of the table below, filled by position, so a new field belongs at the end, with a
// default that keeps the existing rows valid. The defaults describe the plain case: XML
// Info.plist, one .icns icon, no localized name, no inner bundle.
struct Sample {
    const char* folder;   // below the root
    const char* name;     // bundle folder without ".app"
    const char* bundleid; // nullptr: the bundle has no Info.plist
    const char* color;    // icon colour
    bool binary = false;  // binary Info.plist
    enum Icon { ICNS, SEVERAL_ICNS, ASSETS_ONLY } icon = ICNS;
    enum Localized { NONE, UTF16_BOM, UTF16_NO_BOM, UTF8 } localized = NONE;
    const char* bundle_name = nullptr; // CFBundleName when it differs from the folder name
    const char* nested = nullptr;      // a bundle inside this one (Contents/Applications)
};

// What a Mac's application folders typically hold, in the categories and pins
// of the delivered defaults, plus the awkward cases a scanner must handle.
const Sample SAMPLES[] = {
    {"Applications", "Safari", "com.apple.Safari", "#1E88E5"},
    {"Applications", "Pages", "com.apple.iWork.Pages", "#FF9500"},
    {"Applications", "Numbers", "com.apple.iWork.Numbers", "#34C759"},
    {"Applications", "Keynote", "com.apple.iWork.Keynote", "#0A84FF"},
    {"Applications", "Xcode", "com.apple.dt.Xcode", "#147EFB", false, Sample::ICNS, Sample::NONE,
     nullptr, "Instruments"},
    {"Applications", "Visual Studio Code", "com.microsoft.VSCode", "#007ACC"},
    {"Applications", "GarageBand", "com.apple.garageband10", "#F25A29"},
    {"Applications", "iMovie", "com.apple.iMovieApp", "#6E44FF"},
    {"Applications", "Spotify", "com.spotify.client", "#1DB954", true},
    {"Applications", "Firefox", "org.mozilla.firefox", "#FF7139", false, Sample::SEVERAL_ICNS},
    {"Applications", "Slack", "com.tinyspeck.slackmacgap", "#4A154B"},
    {"Applications", "Legacy Tool", nullptr, "#8E8E93"},
    {"Applications/Utilities", "The Unarchiver", "com.macpaw.site.theunarchiver", "#C69C6D"},
    {"System/Applications", "Mail", "com.apple.mail", "#2F7CF6"},
    {"System/Applications", "Calendar", "com.apple.iCal", "#FF3B30", true},
    {"System/Applications", "Notes", "com.apple.Notes", "#FFCC00"},
    {"System/Applications", "Reminders", "com.apple.reminders", "#FF9F0A"},
    {"System/Applications", "Music", "com.apple.Music", "#FA2D48"},
    {"System/Applications", "Photos", "com.apple.Photos", "#FF2D55"},
    {"System/Applications", "Messages", "com.apple.MobileSMS", "#30D158"},
    {"System/Applications", "Maps", "com.apple.Maps", "#64D2FF"},
    {"System/Applications", "Calculator", "com.apple.calculator", "#3A3A3C", false, Sample::ICNS,
     Sample::UTF16_NO_BOM},
    {"System/Applications", "Font Book", "com.apple.FontBook", "#5E5CE6", false, Sample::ICNS,
     Sample::UTF16_BOM, "FontBook"},
    {"System/Applications", "System Settings", "com.apple.systempreferences", "#8E8E93", false,
     Sample::ICNS, Sample::UTF8, "SystemSettings"},
    {"System/Applications", "Passwords", "com.apple.Passwords", "#0A84FF", false,
     Sample::ASSETS_ONLY},
    {"System/Applications", "Weather", "com.apple.weather", "#32ADE6", false, Sample::ASSETS_ONLY},
    {"System/Applications/Utilities", "Terminal", "com.apple.Terminal", "#1C1C1E"},
    {"System/Applications/Utilities", "Activity Monitor", "com.apple.ActivityMonitor", "#30D158"},
    {"System/Applications/Utilities", "Disk Utility", "com.apple.DiskUtility", "#AEAEB2"},
    {"System/Applications/Utilities", "Migration Assistant", "com.apple.MigrationAssistant",
     "#0A84FF"},
};

// Makes missing parent folders first, so callers can write a bundle's files in any order. The
// result of mkpath is not looked at, because a folder that could not be made shows up as a failing
// open.
bool write_file(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The order matters: the write runs only once the open has succeeded, and a short write counts
    // as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        std::fprintf(stderr, "make_apps: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// An app icon: a tile in the app's colour with its initial, or a page for
// a document icon.
QImage draw_icon(const QString& name, const QColor& color, int size, bool document = false) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, the margin around the tile would show
    // garbage instead of being see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measures are fractions of the size, so the icon looks the same at each resolution: for 256
    // the inset is 25.6 and the tile 204.8 wide.
    const qreal inset = size * 0.1;
    const QRectF tile(inset, inset, size - 2 * inset, size - 2 * inset);
    if (document) {
        painter.setBrush(QColor("#FAFAFA"));
        painter.setPen(QPen(color, size / 40.0));
        // The page loses another tenth of the size on the left and right, so it is 0.6 of the size
        // wide and 0.8 high, which tells it from the square app tile.
        painter.drawRoundedRect(tile.adjusted(size * 0.1, 0, -size * 0.1, 0), size * 0.04,
                                size * 0.04);
    } else {
        QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
        gradient.setColorAt(0, color.lighter(125));
        gradient.setColorAt(1, color.darker(110));
        painter.setBrush(gradient);
        // The default pen would draw a dark outline around the tile.
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(tile, size * 0.18, size * 0.18);
    }
    QFont font;
    // 256 gives 107 pixels (107.52 cut off). Qt refuses a pixel size of zero, so the icon size
    // must be at least 3.
    font.setPixelSize(static_cast<int>(size * 0.42));
    font.setBold(true);
    painter.setFont(font);
    // White reads well on the coloured tile but would vanish on the nearly white page.
    painter.setPen(document ? color : QColor(Qt::white));
    painter.drawText(tile, Qt::AlignCenter, name.left(1).toUpper());
    return image;
}

// The format is named outright instead of being taken from the file's extension. Writing needs
// Qt's icns image plugin; where it is not installed the write fails and the reason is printed.
bool write_icns(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, "icns");
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_apps: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// The name replaces both %1 marks, while the date pattern stays as it is because none of its
// percent signs is followed by a digit. The name ends up inside a double-quoted shell string, so
// it must not contain quotes, backquotes or dollar signs.
QByteArray launch_script(const QString& name) {
    return QStringLiteral(
               "#!/bin/sh\n"
               "# %1: a sample app that records its launch.\n"
               "log_dir=\"$HOME/Library/Logs/Ombrix Sample Apps\"\n"
               "mkdir -p \"$log_dir\"\n"
               "echo \"$(date '+%Y-%m-%d %H:%M:%S') %1 $*\" >> \"$log_dir/launches.log\"\n")
        .arg(name)
        .toUtf8();
}

bool write_executable(const QString& path, const QString& name) {
    if (!write_file(path, launch_script(name))) {
        return false;
    }
    // The file must exist by now, as the execute bits are added to the permissions it already has:
    // 0644 becomes 0755.
    return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                           QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

QByteArray strings_file(const QString& display_name, Sample::Localized encoding) {
    const QString text =
        QStringLiteral(
            "/* Localized versions of Info.plist keys */\n\n"
            "CFBundleName = \"%1\";\n"
            "CFBundleDisplayName = \"%1\";\n"
            "NSHumanReadableCopyright = \"Copyright © 2025 Sample Inc. All rights reserved.\";\n")
            .arg(display_name);
    switch (encoding) {
    case Sample::UTF16_BOM: {
        // Little-endian with a byte order mark: the file starts FF FE, then 2F 00 for the first
        // slash.
        QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return encoder.encode(text);
    }
    case Sample::UTF16_NO_BOM: {
        // Without the flag no mark is written, so the file starts 00 2F 00 2A and a reader has to
        // tell the byte order from the zero bytes.
        QStringEncoder encoder(QStringEncoder::Utf16BE);
        return encoder.encode(text);
    }
    // Covers UTF8, and NONE as well, though make_bundle does not call this for NONE.
    default:
        return text.toUtf8();
    }
}

// Writes the executable, icons and strings first and Info.plist after them, since the steps
// between add their keys to the info map. The first failure ends the work and leaves what was
// written so far in place.
bool make_bundle(const QString& root, const Sample& sample) {
    const QString name = QString::fromUtf8(sample.name);
    const QString bundle = root + '/' + sample.folder + '/' + name + ".app";
    const QString contents = bundle + "/Contents";
    const QColor color(sample.color);
    // With an Info.plist the executable's name differs from the folder's ("Font Book" runs
    // FontBook) and has to be looked up there. Without one it keeps the folder's name, space
    // included, so "Legacy Tool" can still be matched to its bundle.
    const QString executable = sample.bundleid ? name.simplified().remove(' ') : name;
    if (!write_executable(contents + "/MacOS/" + executable, name)) {
        return false;
    }
    QVariantMap info;
    if (sample.bundleid) {
        info = {{"CFBundleIdentifier", sample.bundleid},
                {"CFBundleName", sample.bundle_name ? sample.bundle_name : sample.name},
                {"CFBundleExecutable", executable},
                {"CFBundlePackageType", "APPL"},
                {"CFBundleShortVersionString", "1.0"},
                {"CFBundleVersion", "1"},
                {"LSMinimumSystemVersion", "13.0"}};
    }
    // Each case writes the icon files and records the key that points to them. For a bundle
    // without an Info.plist the key goes into a map that is not written, so its icon can be found
    // only by looking in Resources.
    switch (sample.icon) {
    case Sample::ICNS:
        if (!write_icns(contents + "/Resources/AppIcon.icns", draw_icon(name, color, 256))) {
            return false;
        }
        info.insert("CFBundleIconFile", "AppIcon");
        break;
    case Sample::SEVERAL_ICNS:
        // The document icon sorts first; CFBundleIconFile (without its
        // extension, as many apps write it) names the app icon.
        if (!write_icns(contents + "/Resources/document.icns", draw_icon(name, color, 256, true)) ||
            !write_icns(contents + "/Resources/firefox.icns", draw_icon(name, color, 512))) {
            return false;
        }
        info.insert("CFBundleIconFile", "firefox");
        break;
    case Sample::ASSETS_ONLY:
        // An asset catalogue stands here as opaque bytes: only macOS reads it.
        if (!write_file(contents + "/Resources/Assets.car",
                        QByteArray("BOMStore") + QByteArray(248, '\0'))) {
            return false;
        }
        info.insert("CFBundleIconName", "AppIcon");
        break;
    }
    if (sample.localized != Sample::NONE) {
        info.insert("LSHasLocalizedDisplayName", true);
        if (!write_file(contents + "/Resources/en.lproj/InfoPlist.strings",
                        strings_file(name, sample.localized))) {
            return false;
        }
    }
    // Comes after the icon and localization steps because they insert keys into info; written
    // earlier, the file would lack them.
    if (sample.bundleid &&
        !write_file(contents + "/Info.plist",
                    sample.binary ? PropertyList::to_binary(info) : PropertyList::to_xml(info))) {
        return false;
    }
    if (sample.nested) {
        // The empty folder gives a double slash in the path, which the file system reads as one.
        // The inner sample leaves nested at nullptr, so the recursion ends after one level. The
        // identifier is fixed, so a second row with a nested bundle would share it.
        const Sample inner{"", sample.nested, "com.apple.dt.Instruments", "#FF9F0A"};
        return make_bundle(contents + "/Applications", inner);
    }
    return true;
}

bool make_sample(const QString& root) {
    for (const Sample& sample : SAMPLES) {
        if (!make_bundle(root, sample)) {
            return false;
        }
    }
    return true;
}

// The icon is drawn and encoded once, and its bytes are copied into each bundle, which keeps large
// counts quick.
bool make_scale(const QString& root, int count) {
    QByteArray icns;
    {
        // QImageWriter is given a path in write_icns, so the bytes take a detour through a
        // temporary file, read back and removed before the bundles are made.
        const QString first = root + "/.icon.icns";
        if (!write_icns(first, draw_icon("A", QColor("#5E5CE6"), 128))) {
            return false;
        }
        QFile file(first);
        file.open(QIODevice::ReadOnly);
        icns = file.readAll();
        file.remove();
    }
    for (int i = 1; i <= count; ++i) {
        // Padded to five digits, 7 gives "App 00007", so names sort in number order up to 99999.
        const QString name = QStringLiteral("App %1").arg(i, 5, 10, QLatin1Char('0'));
        // One bundle in ten sits in a group folder, as suites do.
        const QString folder = root + "/Applications" +
                               (i % 10 == 0 ? QStringLiteral("/Group %1").arg(i / 100) : QString());
        const QString contents = folder + '/' + name + ".app/Contents";
        const QString executable = name.simplified().remove(' ');
        const QVariantMap info{{"CFBundleIdentifier", QStringLiteral("com.example.app%1").arg(i)},
                               {"CFBundleName", name},
                               {"CFBundleExecutable", executable},
                               {"CFBundleIconFile", "AppIcon"},
                               {"CFBundlePackageType", "APPL"}};
        // Odd numbers get XML and even ones binary, half of each; the bundles in group folders,
        // being multiples of ten, are all binary.
        if (!write_file(contents + "/Info.plist",
                        i % 2 ? PropertyList::to_xml(info) : PropertyList::to_binary(info)) ||
            !write_file(contents + "/Resources/AppIcon.icns", icns) ||
            !write_executable(contents + "/MacOS/" + executable, name)) {
            return false;
        }
    }
    // No generated bundle goes here. mkpath also returns true for a folder that exists, as this
    // one does after main.
    return QDir().mkpath(root + "/System/Applications");
}

// Exit code 2 marks a wrong command line, against 1 for files that could not be written.
int usage() {
    std::fprintf(stderr, "usage: make_apps --sample <root>\n       make_apps --scale <N> <root>\n"
                         "       make_apps --hostile <root>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QGuiApplication, which picks its platform on construction. The
    // application object is needed for drawing text in draw_icon, and the offscreen platform lets
    // that work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString root;
    std::optional<int> scale;
    // Handled before the clean-up below because this mode adds to a tree that is already there.
    if (args.size() == 2 && args[0] == "--hostile") {
        return make_hostile(args[1]) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "--sample") {
        root = args[1];
    } else if (args.size() == 3 && args[0] == "--scale") {
        bool ok = false;
        scale = args[1].toInt(&ok);
        // Text that is not a number leaves ok false; zero and negative counts are refused as well.
        if (!ok || *scale <= 0) {
            return usage();
        }
        root = args[2];
    } else {
        return usage();
    }
    // Start from a clean tree so that a rerun gives the same folders.
    for (const char* sub : {"Applications", "System"}) {
        // Everything in these two folders is lost, so the root must be a scratch folder. A link
        // inside them, like the one --hostile leaves, is removed itself and not followed.
        QDir(root + '/' + sub).removeRecursively();
    }
    QDir().mkpath(root + "/Applications");
    QDir().mkpath(root + "/System/Applications");
    // An empty scale means --sample, the one other mode that gets this far.
    const bool ok = scale ? make_scale(root, *scale) : make_sample(root);
    return ok ? 0 : 1;
}
