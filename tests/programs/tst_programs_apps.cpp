/*
 * Checks how app icons are made, how apps are launched and what is reported about apps and
 * categories, using bundles built in temporary folders. Before each test init() makes new folders,
 * points OMBRIX_TOOLS_DIR at an empty tools folder and loads a small record; cleanup() takes this
 * down in reverse. A test calls add_app(), which writes a bundle and enters it in the shared
 * Programs record, then passes the returned key to the Programs functions. Results are judged by
 * paths, by the calls the fake tools logged, and by colour: each icon source is painted in one
 * colour, so the middle pixel of a PNG tells which source it came from.
 */
#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "programs/AppInfo.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace TestSupport;

namespace {

// The colour in the middle of an image file, or an invalid colour when there
// is no image.
QColor colour_of(const QString& png) {
    const QImage image(png);
    // The null check comes first because a null image has no pixel to read. For a 128-pixel image
    // the sample is taken at (64, 64).
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Builds just the 32-byte header of a 64-bit Mach-O file, without any code behind it. The fields
// are little-endian and sit at offsets 0, 4, 8 and 12; the other 16 bytes stay zero.
QByteArray mach_o_thin(quint32 cputype, quint32 subtype) {
    QByteArray header(32, '\0');
    qToLittleEndian<quint32>(0xfeedfacf, header.data());
    qToLittleEndian<quint32>(cputype, header.data() + 4);
    qToLittleEndian<quint32>(subtype, header.data() + 8);
    qToLittleEndian<quint32>(2, header.data() + 12); // an executable
    return header;
}

// Builds a universal file: a big-endian table of two architectures, then the two thin headers at
// the offsets which the table gives. The table is big-endian while the slices are little-endian,
// so the two must not share one writer.
QByteArray mach_o_universal() {
    QByteArray fat(8, '\0');
    qToBigEndian<quint32>(0xcafebabe, fat.data());
    qToBigEndian<quint32>(2, fat.data() + 4);
    // Each row starts with CPU type, subtype, file offset and size. The size of 32 is the length
    // mach_o_thin() returns, and the offsets 4096 and 8192 have to agree with the padding below.
    const quint32 archs[2][5] = {{0x01000007, 3, 4096, 32, 12}, {0x0100000c, 0, 8192, 32, 14}};
    for (const auto& arch : archs) {
        QByteArray entry(20, '\0');
        for (int i = 0; i < 5; ++i) {
            // Five fields of four bytes fill the 20-byte entry; the offset, at i = 2, lands in
            // bytes 8 to 11.
            qToBigEndian<quint32>(arch[i], entry.data() + 4 * i);
        }
        fat += entry;
    }
    // The table takes 8 + 2 * 20 = 48 bytes and is padded to 4096, where the first slice begins.
    // That slice is padded from 32 to 4096 bytes as well, which puts the second one at 8192.
    fat = fat.leftJustified(4096, '\0') + mach_o_thin(0x01000007, 3).leftJustified(4096, '\0') +
          mach_o_thin(0x0100000c, 0);
    return fat;
}

} // namespace

// The fixture is held by pointers so that init() can make it anew for every test and cleanup() can
// release it in a fixed order. Slots ending in _data feed their rows to the slot of the same name
// without that ending.
class TestProgramsApps : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BackEndHome> home_;
    // Parent folder of the bundles. Some tests also put files beside the bundles here, to stand
    // for things outside them.
    std::unique_ptr<QTemporaryDir> apps_;
    // Holds the fake tools and is empty at first, so a tool exists only once a test has written
    // it.
    std::unique_ptr<QTemporaryDir> tools_;
    // Takes the path of tools_, so it is made after that folder and released before it.
    std::unique_ptr<ScopedEnv> tools_env_;

    // Adds an app of the given bundle to the record and returns its key.
    QString add_app(const QString& name, const QVariantMap& info) {
        // The bundle has to be on disk before the key is made, because generate_appkey() is given
        // nothing but its path.
        const QString bundle = make_bundle(apps_->path(), name, info);
        // An icon name in Info.plist refers to an asset catalogue, so the bundle gets a file in
        // that place. Its content is a dummy; the tests that need an icon from it let a fake
        // iconutil supply one.
        if (info.contains("CFBundleIconName")) {
            write_file(bundle + "/Contents/Resources/Assets.car", "assets");
        }
        // Name and bundle identifier make up the key, with a space written as a plus sign: "Photo
        // Booth" gives "Photo+Booth#com.apple.PhotoBooth". Without an identifier the key is the
        // bundle's file name, such as "Notes.app".
        const Programs::AppKey key = Programs::generate_appkey(bundle);
        AppEntry entry;
        entry.appkey = key.key;
        entry.bundleid = key.bundleid;
        entry.name = name;
        entry.path = bundle;
        // Goes into the live record in memory, so set_app_data() must have run before. An app with
        // the same key is replaced, not added twice.
        Programs::app_data().appinfo.insert_or_assign(key.key, entry);
        return key.key;
    }
    // Only puts the path together; the file need not exist, and several tests check that it does
    // not.
    QString icons(const QString& file) const { return Paths::menu_icons() + "/" + file; }
    // One string for each logged call, with the arguments joined by "|". The log grows through a
    // test, so the counts compared are totals since init().
    QStringList calls(const QString& tool) const { return tool_calls(tools_->path(), tool); }

private slots:
    void init();
    void cleanup();

    void bundle_route_converts_once_and_caches();
    void bundle_route_reads_jpeg2000_representations_data();
    void bundle_route_reads_jpeg2000_representations();
    void bundle_route_picks_named_icon_among_several_data();
    void bundle_route_picks_named_icon_among_several();
    void failed_conversion_is_remembered_until_the_bundle_changes();
    void missing_asset_icon_is_remembered();
    void asset_route_data();
    void asset_route();
    void standin_tools_make_real_pngs();
    void load_app_icons_covers_every_app();
    void menu_icons_are_made_in_the_background();
    void launch_options_and_recent();
    void launch_failures_keep_recent();
    void standin_open_runs_only_the_bundles_own_executable();
    void app_kind_from_file_data();
    void app_kind_from_file();
    void app_info_fields();
    void category_info();
    void unknown_keys_fail();
};

void TestProgramsApps::init() {
    home_ = std::make_unique<BackEndHome>();
    apps_ = std::make_unique<QTemporaryDir>();
    tools_ = std::make_unique<QTemporaryDir>();
    // From here on tools are looked for in the test's own folder. The .icns tests write no tool
    // into it and still expect PNGs, so that conversion must not come to depend on one.
    tools_env_ = std::make_unique<ScopedEnv>("OMBRIX_TOOLS_DIR", tools_->path().toUtf8());
    QDir().mkpath(Paths::menu_icons());
    // The record of the test before is dropped first; set_app_data() below then gives the
    // functions something to work on, as load_app_icons() raises an error without a record.
    Programs::reset();
    AppData data;
    // Tests that add an app named "Hidden" with the identifier com.example.hidden get exactly this
    // key, and so a hidden app.
    data.hidden_apps = {"Hidden#com.example.hidden"};
    Programs::set_app_data(data);
    // Fixes the language, since texts such as "Application (Intel)" are compared in English.
    Translation::init(Paths::catalogues(), "en_US");
}

void TestProgramsApps::cleanup() {
    // Programs and Translation are reset while the folders still exist; the folders go last.
    Programs::reset();
    Translation::reset();
    tools_env_.reset();
    tools_.reset();
    apps_.reset();
    home_.reset();
}

void TestProgramsApps::bundle_route_converts_once_and_caches() {
    const QString key = add_app("Photo Booth", {{"CFBundleIdentifier", "com.apple.PhotoBooth"}});
    const QString icns = apps_->path() + "/Photo Booth.app/Contents/Resources/AppIcon.icns";
    // 256 pixels is larger than both results, so the 64 and 128-pixel images checked below are
    // scaled down from it.
    write_icns(icns, 256, Qt::red);

    const AppIcon icon = Programs::get_app_icon(key);
    QCOMPARE(icon.std_path, icons("Photo+Booth#com.apple.PhotoBooth.png"));
    QCOMPARE(icon.path_2x, icons("Photo+Booth#com.apple.PhotoBooth@2x.png"));
    QCOMPARE(QImage(icon.std_path).size(), QSize(64, 64));
    QCOMPARE(QImage(icon.path_2x).size(), QSize(128, 128));
    QCOMPARE(colour_of(icon.path_2x), QColor(Qt::red));
    QCOMPARE(colour_of(icon.std_path), QColor(Qt::red));

    // Cached: the files stay as made, whatever the bundle holds now...
    write_icns(icns, 256, Qt::blue);
    // Equal icons only mean equal paths here. It is the colour check on the next line that shows
    // the files were not written again.
    QCOMPARE(Programs::get_app_icon(key), icon);
    QCOMPARE(colour_of(icon.path_2x), QColor(Qt::red));
    // ...unless asked to reload.
    QCOMPARE(Programs::get_app_icon(key, true), icon);
    // The paths are the same after a reload while the content is new, so whoever keeps an image in
    // memory by path does not learn of the change from the path.
    QCOMPARE(colour_of(icon.path_2x), QColor(Qt::blue));
}

// Icons of the late 2000s keep their large representations as JPEG 2000:
// the best one is chosen among all, as on the Mac, not the small PNG blown
// up. (red-128.jp2 is a 128-pixel red square from opj_compress.)
void TestProgramsApps::bundle_route_reads_jpeg2000_representations_data() {
    QTest::addColumn<QStringList>("entries"); // type:content, content a colour@size or "jp2"
    QTest::addColumn<QColor>("expected");
    // The double-size icon needs 128 pixels. The blue PNG has 32 and the JPEG 2000 square has 128,
    // so red has to win.
    QTest::newRow("small PNG, large JPEG 2000")
        << QStringList{"icp5:blue@32", "ic07:jp2"} << QColor(Qt::red);
    // Both entries are large enough for 128 pixels; the 256-pixel green one loses because the
    // smaller one is the closer fit.
    QTest::newRow("the smallest of 128 or more, PNG or not")
        << QStringList{"ic08:green@256", "ic07:jp2"} << QColor(Qt::red);
    // The same JPEG 2000 square is filed under the larger type ic08 here. The expected colour is
    // built from the name "green", which is #008000 and differs from Qt::green, #00ff00.
    QTest::newRow("a PNG at the size beats a larger JPEG 2000")
        << QStringList{"ic07:green@128", "ic08:jp2"} << QColor("green");
    // When the better entry cannot be decoded, the next one has to serve: the 32-pixel blue PNG is
    // enlarged instead of the default icon being given.
    QTest::newRow("damaged JPEG 2000: the PNG")
        << QStringList{"icp5:blue@32", "ic07:jp2-cut"} << QColor(Qt::blue);
}

void TestProgramsApps::bundle_route_reads_jpeg2000_representations() {
    QFETCH(QStringList, entries);
    QFETCH(QColor, expected);
    QFile jp2_file(QStringLiteral(OMBRIX_SOURCE_DIR) + "/tests/programs/red-128.jp2");
    QVERIFY(jp2_file.open(QIODevice::ReadOnly));
    const QByteArray jp2 = jp2_file.readAll();
    // The .icns container stores its lengths with the highest byte first. For example 136 becomes
    // the bytes 00 00 00 88.
    const auto big_endian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
        }
        return bytes;
    };
    QByteArray body;
    for (const QString& entry : entries) {
        // The entry "icp5:blue@32" splits into the type "icp5" and the content "blue@32", which is
        // split again at the "@" into colour and side length.
        const QString type = entry.section(':', 0, 0);
        const QString content = entry.section(':', 1);
        QByteArray data;
        if (content == "jp2") {
            data = jp2;
        } else if (content == "jp2-cut") {
            // The first half keeps the start of the file, so the entry still looks like JPEG 2000
            // but its image data breaks off.
            data = jp2.left(jp2.size() / 2);
        } else {
            QImage image(content.section('@', 1).toInt(), content.section('@', 1).toInt(),
                         QImage::Format_ARGB32);
            image.fill(QColor(content.section('@', 0, 0)));
            // The buffer writes straight into data, so the encoded PNG is there once save() has
            // returned.
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&buffer, "PNG"));
        }
        // An entry's length counts its own header, four bytes of type and four of length: 100
        // bytes of image are announced as 108. Leaving out the 8 would make a reader look for the
        // next entry at the wrong place.
        body += type.toLatin1() + big_endian(quint32(data.size() + 8)) + data;
    }
    const QString key = add_app("Old", {{"CFBundleIdentifier", "org.example.old"}});
    // The file as a whole follows the same rule, "icns" and then the total length including these
    // first 8 bytes.
    write_file(apps_->path() + "/Old.app/Contents/Resources/Old.icns",
               "icns" + big_endian(quint32(body.size() + 8)) + body);

    const AppIcon icon = Programs::get_app_icon(key);
    // The size is checked for each row, so the row that falls back to the 32-pixel PNG must come
    // out at 128 pixels too.
    QCOMPARE(QImage(icon.path_2x).size(), QSize(128, 128));
    QCOMPARE(colour_of(icon.path_2x), expected);
}

void TestProgramsApps::bundle_route_picks_named_icon_among_several_data() {
    // A QVariant lets a row have no value at all; the invalid one leaves the key out of
    // Info.plist, which is not the same as an empty name.
    QTest::addColumn<QVariant>("icon_file"); // CFBundleIconFile, or none
    QTest::addColumn<QString>("expected");
    QTest::newRow("named without extension") << QVariant("main") << "main.icns";
    QTest::newRow("named with extension") << QVariant("main.icns") << "main.icns";
    // In name order a-link.icns comes before document.icns, but it leads out of the bundle and
    // must be passed over.
    QTest::newRow("not named: first in name order") << QVariant() << "document.icns";
    QTest::newRow("named file missing: first in name order") << QVariant("gone") << "document.icns";
    // Another file must never become the app's icon.
    QTest::newRow("named outside the bundle: first in name order")
        << QVariant("../../../secret") << "document.icns";
    // The name matches link.icns inside the bundle, yet that is a link to secret.icns next to the
    // bundle, so where the file really lies decides.
    QTest::newRow("named link that leads outside: first in name order")
        << QVariant("link") << "document.icns";
    // The file sub/main.icns does exist in the bundle, painted yellow. Only a plain file name is
    // accepted, so it is not taken.
    QTest::newRow("named with a folder: first in name order")
        << QVariant("sub/main") << "document.icns";
}

void TestProgramsApps::bundle_route_picks_named_icon_among_several() {
    QFETCH(QVariant, icon_file);
    QFETCH(QString, expected);
    QVariantMap info{{"CFBundleIdentifier", "org.example.viewer"}};
    if (icon_file.isValid()) {
        info.insert("CFBundleIconFile", icon_file);
    }
    const QString key = add_app("Viewer", info);
    // From this folder "../../../secret" climbs over Contents and Viewer.app to the folder of the
    // bundles, where the red secret.icns lies. The file really exists, so a wrongly followed name
    // would show as red.
    const QString resources = apps_->path() + "/Viewer.app/Contents/Resources/";
    // A colour of its own for each file, to tell which one was taken.
    const QHash<QString, QColor> colours{{"main.icns", Qt::blue}, {"document.icns", Qt::green}};
    write_icns(resources + "main.icns", 32, colours["main.icns"]);
    write_icns(resources + "document.icns", 32, colours["document.icns"]);
    // White and yellow are not in the colours table: no row expects these two files, and taking
    // either of them fails the comparison.
    write_icns(resources + "zdoc.icns", 32, Qt::white);
    write_icns(resources + "sub/main.icns", 32, Qt::yellow);
    // Files outside the bundle, one reached through links that sort first.
    write_icns(apps_->path() + "/secret.icns", 32, Qt::red);
    QVERIFY(QFile::link(apps_->path() + "/secret.icns", resources + "link.icns"));
    QVERIFY(QFile::link(apps_->path() + "/secret.icns", resources + "a-link.icns"));

    const AppIcon icon = Programs::get_app_icon(key);
    // The expected file name is the key into the table of colours, so the name in the row must be
    // spelled as it is there.
    QCOMPARE(colour_of(icon.path_2x), colours[expected]);
}

void TestProgramsApps::failed_conversion_is_remembered_until_the_bundle_changes() {
    const QString key = add_app("Chess", {{"CFBundleIdentifier", "com.apple.Chess"}});
    const QString icns = apps_->path() + "/Chess.app/Contents/Resources/Chess.icns";
    // The default icon is one file, used for both the standard and the double size.
    const AppIcon default_icon{Programs::get_default_icon_path(),
                               Programs::get_default_icon_path()};
    write_file(icns, "not an image");
    // The time is set by hand, so that the test decides when the bundle counts as changed.
    set_modification_time(icns, 1700000000);

    QCOMPARE(Programs::get_app_icon(key), default_icon);
    QVERIFY(Programs::get_default_icon_path().endsWith("/img/macwnd.png"));
    QVERIFY(QFileInfo(Programs::get_default_icon_path()).isFile());
    // A failed conversion must leave no PNG behind, because a file under this name would be taken
    // for the app's icon later.
    QVERIFY(!QFileInfo::exists(icons(key + ".png")));
    // The same bundle (its files' times unchanged) is not tried again: even
    // an icon that would now convert is not looked at by the next menu build.
    write_icns(icns, 32, Qt::gray);
    // Writing the good icon gave the file a new time. Putting the old one back makes the bundle
    // look unchanged, and without this the next call would be right to convert.
    set_modification_time(icns, 1700000000);
    QCOMPARE(Programs::get_app_icon(key), default_icon);
    QVERIFY(!QFileInfo::exists(icons(key + ".png")));
    // A full rebuild asks anew.
    QCOMPARE(Programs::get_app_icon(key, true).std_path, icons(key + ".png"));
    QCOMPARE(colour_of(icons(key + ".png")), QColor(Qt::gray));
    // A success removes the .noicon mark; a mark left behind would contradict the PNG beside it.
    QVERIFY(!QFileInfo::exists(icons(key + ".noicon")));

    // The app is updated with a broken icon, then a good one: each change is
    // tried again.
    QFile::remove(icons(key + ".png"));
    // With the standard PNG gone the cache cannot answer, so this broken file is really looked at.
    write_file(icns, "broken again");
    set_modification_time(icns, 1800000000);
    QCOMPARE(Programs::get_app_icon(key), default_icon);
    QVERIFY(QFileInfo::exists(icons(key + ".noicon")));
    write_icns(icns, 32, Qt::darkGreen);
    // A time other than the 1800000000 of the failed attempt is what lifts the mark, this time
    // without asking for a reload.
    set_modification_time(icns, 1800000100);
    QCOMPARE(Programs::get_app_icon(key).std_path, icons(key + ".png"));
    QCOMPARE(colour_of(icons(key + ".png")), QColor(Qt::darkGreen));
    QVERIFY(!QFileInfo::exists(icons(key + ".noicon")));
}

void TestProgramsApps::missing_asset_icon_is_remembered() {
    // The fake fails every time, so each further attempt would add a line to its log.
    write_fake_tool(tools_->path(), "iconutil", "exit 1\n");
    const QString key = add_app("Passwords", {{"CFBundleIdentifier", "com.apple.Passwords"},
                                              {"CFBundleIconName", "AppIcon"}});
    const QString info = apps_->path() + "/Passwords.app/Contents/Info.plist";
    Programs::get_app_icon(key);
    Programs::get_app_icon(key);
    // Two requests and one run: the failure was remembered between them.
    QCOMPARE(calls("iconutil").size(), 1);
    // The .noicon rule covers Info.plist as well, not just the icon file; this bundle has no .icns
    // whose time could change.
    set_modification_time(info, 1800000000); // the app was updated
    Programs::get_app_icon(key);
    QCOMPARE(calls("iconutil").size(), 2);
}

void TestProgramsApps::asset_route_data() {
    QTest::addColumn<bool>("listed");      // in use_asset_icons
    QTest::addColumn<QVariantMap>("info"); // empty: no Info.plist
    QTest::addColumn<int>("iconutil_status");
    QTest::addColumn<bool>("made"); // the app's own icon results
    QTest::addColumn<int>("iconutil_runs");

    const QVariantMap named{{"CFBundleIdentifier", "com.apple.Passwords"},
                            {"CFBundleIconName", "AppIcon"}};
    const QVariantMap unnamed{{"CFBundleIdentifier", "com.apple.Passwords"}};
    QTest::newRow("listed, extracted") << true << named << 0 << true << 1;
    QTest::newRow("listed, iconutil fails") << true << named << 1 << false << 1;
    // Without an icon name there is nothing to ask iconutil for, so it must not run. The status is
    // 0, which shows that the default icon does not come from a failing tool.
    QTest::newRow("listed, no icon name") << true << unnamed << 0 << false << 0;
    QTest::newRow("listed, no Info.plist") << true << QVariantMap() << 0 << false << 0;
    // The app is not listed, but with no .icns to convert the asset catalogue is the way that
    // remains.
    QTest::newRow("no .icns in the bundle, extracted") << false << named << 0 << true << 1;
}

void TestProgramsApps::asset_route() {
    QFETCH(bool, listed);
    QFETCH(QVariantMap, info);
    QFETCH(int, iconutil_status);
    QFETCH(bool, made);
    QFETCH(int, iconutil_runs);

    // A fake iconutil that extracts a purple icon.
    const QString extracted = tools_->path() + "/extracted.icns";
    write_icns(extracted, 64, Qt::magenta);
    // The fake copies to its sixth argument, the output path: the arguments are -c, icns, the
    // catalogue, the icon name, -o and the output. If the order of the real call changes, this
    // number has to change too.
    write_fake_tool(tools_->path(), "iconutil",
                    iconutil_status == 0 ? "cp '" + extracted.toUtf8() + "' \"$6\"\nexit 0\n"
                                         : "exit " + QByteArray::number(iconutil_status) + "\n");
    const QString key = add_app("Passwords", info);
    // add_app() writes the catalogue only for a bundle with an icon name. Writing it for all rows
    // makes the missing name, not a missing file, the reason in the rows without one.
    write_file(apps_->path() + "/Passwords.app/Contents/Resources/Assets.car", "BOMStore");
    if (listed) {
        Programs::app_data().use_asset_icons.append(key);
    }

    const AppIcon icon = Programs::get_app_icon(key);
    const QString car = apps_->path() + "/Passwords.app/Contents/Resources/Assets.car";
    const QString icns = icons(key + ".icns");
    // Checked before the first call is read, because first() needs a list that is not empty.
    QCOMPARE(calls("iconutil").size(), iconutil_runs);
    if (iconutil_runs > 0) {
        QCOMPARE(calls("iconutil").first(), "-c|icns|" + car + "|AppIcon|-o|" + icns);
    }
    if (made) {
        QCOMPARE(icon.std_path, icons(key + ".png"));
        QVERIFY(QFileInfo(icns).isFile()); // the intermediate file stays
        QCOMPARE(colour_of(icon.path_2x), QColor(Qt::magenta));
    } else {
        // A failure falls back for both sizes together, never for just one of them.
        QCOMPARE(icon,
                 AppIcon({Programs::get_default_icon_path(), Programs::get_default_icon_path()}));
        QVERIFY(!QFileInfo::exists(icons(key + ".png")));
    }
}

void TestProgramsApps::standin_tools_make_real_pngs() {
    // The bundled stand-ins: the icon is really converted, iconutil really
    // refuses.
    ScopedEnv bundled("OMBRIX_TOOLS_DIR", OMBRIX_HELPERS_DIR);
    const QString key = add_app("Paint", {{"CFBundleIdentifier", "com.example.paint"}});
    // The three channels of this colour all differ, so swapping red and blue would show, as
    // #0080ff.
    write_icns(apps_->path() + "/Paint.app/Contents/Resources/Paint.icns", 256, QColor("#ff8000"));
    const AppIcon icon = Programs::get_app_icon(key);
    QCOMPARE(icon.std_path, icons(key + ".png"));
    const QImage std_image(icon.std_path);
    const QImage image_2x(icon.path_2x);
    QCOMPARE(std_image.size(), QSize(64, 64));
    QCOMPARE(image_2x.size(), QSize(128, 128));
    QCOMPARE(QColor(image_2x.pixel(64, 64)).name(), QString("#ff8000"));

    const QString assets = add_app(
        "Weather", {{"CFBundleIdentifier", "com.apple.weather"}, {"CFBundleIconName", "AppIcon"}});
    write_file(apps_->path() + "/Weather.app/Contents/Resources/Assets.car", "BOMStore");
    QCOMPARE(Programs::get_app_icon(assets).std_path, Programs::get_default_icon_path());
}

void TestProgramsApps::load_app_icons_covers_every_app() {
    // Undoes the record that init() loaded, to reach the state before any record exists.
    Programs::reset();
    try {
        Programs::load_app_icons();
        QFAIL("no error before the record is loaded");
    } catch (const OmbrixError& error) {
        QCOMPARE(error.message(), QString("Programs.load_app_icons(): _appdata not initialized"));
    }
    // add_app() writes into the record, so an empty one has to be in place first.
    Programs::set_app_data(AppData{});
    const QString a = add_app("A", {{"CFBundleIdentifier", "a"}});
    const QString hidden = add_app("Hidden", {{"CFBundleIdentifier", "com.example.hidden"}});
    Programs::app_data().hidden_apps = {hidden};
    write_icns(apps_->path() + "/A.app/Contents/Resources/A.icns", 32, Qt::red);
    const AppIconMap map = Programs::load_app_icons();
    // The hidden app is in the map as well: being hidden does not exclude an app from having its
    // icon made.
    QCOMPARE(map.keys(), QStringList({a, hidden}));
    QCOMPARE(map.value(a).std_path, icons(a + ".png"));
    QCOMPARE(map.value(hidden).std_path, Programs::get_default_icon_path()); // no icon anywhere
}

void TestProgramsApps::menu_icons_are_made_in_the_background() {
    const QString good = add_app("Good", {{"CFBundleIdentifier", "com.example.good"}});
    write_icns(apps_->path() + "/Good.app/Contents/Resources/Good.icns", 32, Qt::cyan);
    const QString broken = add_app("Broken", {{"CFBundleIdentifier", "com.example.broken"}});
    write_file(apps_->path() + "/Broken.app/Contents/Resources/Broken.icns", "not an image");
    // Adding apps alone makes no icons, so nothing may be reported yet.
    QVERIFY(!Programs::take_new_icons());

    // A start surveys the icons folder and queues the missing icons; the
    // menu names the files each app's icon will have, at once. The broken
    // bundle's job may have failed already by the time the menu asks: then
    // the menu is given the default icon instead.
    Programs::survey_icons();
    // The path is a promise: the file may not exist yet when the menu is given its name.
    QCOMPARE(Programs::icon_for_menu(good).std_path, icons(good + ".png"));
    const QString broken_first = Programs::icon_for_menu(broken).std_path;
    QVERIFY2(broken_first == icons(broken + ".png") ||
                 broken_first == Programs::get_default_icon_path(),
             qPrintable(broken_first));
    // Waits until the queued jobs are done. The checks on files below would otherwise depend on
    // timing.
    Programs::wait_for_icons();
    QCOMPARE(Programs::icon_for_menu(broken).std_path, Programs::get_default_icon_path());
    QVERIFY(!QFileInfo::exists(icons(broken + ".png")));
    QCOMPARE(colour_of(icons(good + "@2x.png")), QColor(Qt::cyan));
    // Made since: the menus are to be fetched again, once.
    QVERIFY(Programs::take_new_icons());
    // Asking clears the answer, so a second request without new icons gives false and the menus
    // are not fetched over and over.
    QVERIFY(!Programs::take_new_icons());

    // The next start finds the file that is there, and gives the default
    // icon for the bundle that gave none; nothing more to make.
    Programs::stop_icons();
    // Stopping and surveying again plays the part of a new start; the icons folder keeps what the
    // first round left in it.
    Programs::survey_icons();
    QCOMPARE(Programs::icon_for_menu(good).path_2x, icons(good + "@2x.png"));
    QCOMPARE(Programs::icon_for_menu(broken).std_path, Programs::get_default_icon_path());
    Programs::wait_for_icons();
    // Nothing was queued: the good app has its files, and the broken one is remembered as having
    // no icon.
    QVERIFY(!Programs::take_new_icons());

    // An icon the folder lost since (removed by hand) is made again at the
    // next start.
    QVERIFY(QFile::remove(icons(good + ".png")));
    Programs::stop_icons();
    Programs::survey_icons();
    // Only the standard PNG was removed, so one missing file out of the two is enough for the icon
    // to be made again.
    Programs::wait_for_icons();
    QVERIFY(QFileInfo::exists(icons(good + ".png")));
    QVERIFY(Programs::take_new_icons());
}

void TestProgramsApps::launch_options_and_recent() {
    write_fake_tool(tools_->path(), "open");
    const QString key = add_app("Terminal", {{"CFBundleIdentifier", "com.apple.Terminal"}});
    AppEntry* entry = Programs::app_data().appinfo.find(key);
    entry->newinstc = entry->runbkgd = entry->hideapp = true;
    // A copy of the path, because add_app() inserts into the record further down and a pointer to
    // an entry may not outlive that.
    const QString path = entry->path;

    capture_stdout([&] { Programs::launch(key); });
    // The options map to the arguments of "open": newinstc gives -n, runbkgd gives -g and hideapp
    // gives -j, in this order and before the path.
    QCOMPARE(calls("open"), QStringList({"-n|-g|-j|" + path}));
    QCOMPARE(Programs::app_data().recent, QStringList({key}));
    QVERIFY(QFileInfo(Programs::get_app_data_file_path()).isFile()); // saved

    // Options off: only the path. A hidden app is launched but not recorded.
    entry->newinstc = entry->hideapp = false;
    Programs::launch(key);
    const QString hidden = add_app("Hidden", {{"CFBundleIdentifier", "com.example.hidden"}});
    QCOMPARE(Programs::launch(hidden), LaunchOutcome::STARTED);
    // Two launches of Terminal and one of the hidden app.
    QCOMPARE(calls("open").size(), 3);
    QVERIFY(calls("open").contains("-g|" + path));
    // The second launch of Terminal did not list it twice, and the hidden app did not get in
    // although it was started.
    QCOMPARE(Programs::app_data().recent, QStringList({key}));
}

void TestProgramsApps::standin_open_runs_only_the_bundles_own_executable() {
    // An executable named with a path would start another program.
    const QString marker = apps_->path() + "/evil-ran";
    // The script leaves a file behind when it runs, so the last check can tell whether it was
    // started.
    write_script(apps_->path() + "/evil", "touch '" + marker.toUtf8() + "'\n");
    // Seen from Contents/MacOS, "../../../evil" is the script beside the bundle, so the name leads
    // to a program that exists.
    const QString bundle =
        make_bundle(apps_->path(), "Trojan", {{"CFBundleExecutable", "../../../evil"}});
    // A proper executable is present too, which shows that the refusal comes from the name in
    // Info.plist and not from an empty folder.
    write_script(bundle + "/Contents/MacOS/Trojan", "exit 0\n");
    QProcess open;
    open.start(QString(OMBRIX_HELPERS_DIR) + "/open", {bundle});
    QVERIFY(open.waitForFinished(10000));
    // A crash could also give an exit code other than 0; this makes sure that the tool ended by
    // itself.
    QCOMPARE(open.exitStatus(), QProcess::NormalExit);
    QVERIFY(open.exitCode() != 0);
    QVERIFY2(open.readAllStandardError().contains("names an executable outside itself"),
             "the refusal is explained");
    QVERIFY(!QFileInfo::exists(marker));
}

void TestProgramsApps::launch_failures_keep_recent() {
    const QString key = add_app("Terminal", {{"CFBundleIdentifier", "com.apple.Terminal"}});
    // The tools folder holds no "open".
    QCOMPARE(Programs::launch(key), LaunchOutcome::FAILED);
    // "open" runs and fails.
    write_fake_tool(tools_->path(), "open", "echo 'LSOpenURLsWithRole() failed' >&2\nexit 1\n");
    QCOMPARE(Programs::launch(key), LaunchOutcome::FAILED);
    // The first attempt found no tool and so left nothing in the log; only the failing "open" is
    // counted.
    QCOMPARE(calls("open").size(), 1);
    // The bundle is gone: "open" is not even asked.
    QVERIFY(QDir(Programs::app_data().appinfo.find(key)->path).removeRecursively());
    QCOMPARE(Programs::launch(key), LaunchOutcome::NOT_INSTALLED);
    QCOMPARE(calls("open").size(), 1);
    // None of the three failures may reach the recent apps, which record successful launches only.
    QVERIFY(Programs::app_data().recent.isEmpty());
}

void TestProgramsApps::app_kind_from_file_data() {
    QTest::addColumn<QByteArray>("executable"); // empty: none named in Info.plist
    QTest::addColumn<QString>("kind");
    QTest::newRow("universal") << mach_o_universal() << "Application (Universal)";
    QTest::newRow("Apple silicon") << mach_o_thin(0x0100000c, 0) << "Application (Apple Silicon)";
    QTest::newRow("Intel") << mach_o_thin(0x01000007, 3) << "Application (Intel)";
    // A file that is not Mach-O gives the plain kind without an architecture, the same as having
    // no executable at all.
    QTest::newRow("script") << QByteArray("#!/bin/sh\necho hi\n") << "Application";
    QTest::newRow("no executable named") << QByteArray() << "Application";
}

void TestProgramsApps::app_kind_from_file() {
    QFETCH(QByteArray, executable);
    QFETCH(QString, kind);
    QVariantMap info{{"CFBundleIdentifier", "com.example.tool"}};
    // An empty executable stands for none named, so neither the key in Info.plist nor the file is
    // written.
    if (!executable.isEmpty()) {
        info.insert("CFBundleExecutable", "tool");
    }
    const QString key = add_app("Tool", info);
    if (!executable.isEmpty()) {
        write_file(apps_->path() + "/Tool.app/Contents/MacOS/tool", executable);
    }
    QCOMPARE(Programs::get_app_info(key).type, kind);

    // The same app is asked about again after the language changes, so the kind has to be
    // translated at each request and not kept from the first.
    Translation::init(Paths::catalogues(), "de_DE");
    QVERIFY(Programs::get_app_info(key).type.startsWith("Programm"));
}

void TestProgramsApps::app_info_fields() {
    const QString key = add_app("Notes", {});
    QCOMPARE(key, QString("Notes.app"));
    AppData& data = Programs::app_data();
    data.apps["Work"] = {key};
    data.apps["Empty"] = {};
    // The key "x" belongs to no app; a list may hold such keys without disturbing the lookup of
    // the others.
    data.apps["Home"] = {"x", key};
    const AppInfo info = Programs::get_app_info(key);
    QCOMPARE(info.appkey, key);
    QCOMPARE(info.name, QString("Notes"));
    QCOMPARE(info.path, apps_->path() + "/Notes.app");
    // The bundle has no icon, and still the paths are those its own icon would have, not the
    // default icon's.
    QCOMPARE(info.iconpath, icons("Notes.app.png"));
    QCOMPARE(info.iconpath2x, icons("Notes.app@2x.png"));
    // In the order of the lists, which is neither sorted nor reversed; the empty list contributes
    // nothing.
    QCOMPARE(info.categories, QStringList({"Work", "Home"}));
    QCOMPARE(info.type, QString("Application")); // no Info.plist
    QCOMPARE(info.appinfotype, AppInfoType::APP);
}

void TestProgramsApps::category_info() {
    AppData& data = Programs::app_data();
    add_app("A", {{"CFBundleIdentifier", "a"}});
    add_app("Hidden", {{"CFBundleIdentifier", "com.example.hidden"}});
    data.categories = {"Work", "Games"};
    data.apps["Work"] = {"A#a", "Hidden#com.example.hidden"};
    // Two of these keys are not in the record, but the count below is 3: recent apps are counted
    // as listed, without looking them up.
    data.recent = {"A#a", "Gone#g", "x"};

    const auto count = [](const QString& name) {
        return Programs::get_app_category_info(name).num_apps;
    };
    QCOMPARE(count("Work"), 2);
    QCOMPARE(count("Games"), 0);    // a name without a list
    QCOMPARE(count("all apps"), 2); // hidden apps count
    QCOMPARE(count("recent apps"), 3);
    const AppCategoryInfo info = Programs::get_app_category_info("Work");
    QCOMPARE(info.name, QString("Work"));
    QCOMPARE(info.appinfotype, AppInfoType::APP_CATEGORY);
}

void TestProgramsApps::unknown_keys_fail() {
    // Each pair holds a call and the exact message it must raise. The calls are wrapped in
    // functions so that they run inside the try block below.
    const QList<std::pair<std::function<void()>, QString>> cases = {
        {[] { Programs::get_app_icon("X#x"); },
         "Programs.get_app_icon(): App not found for key 'X#x'"},
        {[] { Programs::launch("X#x"); }, "Programs.launch(): App not found for key 'X#x'"},
        {[] { Programs::get_app_info("X#x"); },
         "Programs.get_app_info(): App not found for key 'X#x'"},
        {[] { Programs::get_app_category_info("work"); },
         "Programs.get_app_category_info(): App category not found for key 'work'"},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            // Reached only if the call raised nothing. QFAIL does not raise an OmbrixError, so the
            // handler below cannot take it for the expected one.
            QFAIL(qPrintable("no error: " + message));
        } catch (const OmbrixError& error) {
            QCOMPARE(error.message(), message);
        }
    }
}

// Runs the slots with an application object made by Qt. The .moc file after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestProgramsApps)
#include "tst_programs_apps.moc"
