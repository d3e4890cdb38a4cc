// The preferences file: every key read with the defaults under it, types
// and key order kept on the way back, a file changed behind the back end
// read again, and one that cannot be written or read left alone while the
// preferences live on in memory.

#include "BackEndSupport.h"
#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"
#include "core/SaveFailures.h"
#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

// The order in which the keys stand in the XML text of the file.
QStringList keys_in_file_order(const QByteArray& xml) {
    QStringList keys;
    qsizetype pos = 0;
    while ((pos = xml.indexOf("<key>", pos)) >= 0) {
        const qsizetype end = xml.indexOf("</key>", pos);
        keys.append(QString::fromUtf8(xml.mid(pos + 5, end - pos - 5)));
        pos = end;
    }
    return keys;
}

} // namespace

class TestPrefsFile : public QObject {
    Q_OBJECT
private slots:
    void read_prefs_fills_missing_keys_and_reads_binary();
    void prefs_file_is_read_again_after_any_change();
    void write_prefs_round_trips_types_in_key_order();
    void unwritable_prefs_keep_the_file_and_the_change_data();
    void unwritable_prefs_keep_the_file_and_the_change();
    void unusable_stored_values_read_as_defaults_data();
    void unusable_stored_values_read_as_defaults();
};

void TestPrefsFile::read_prefs_fills_missing_keys_and_reads_binary() {
    BackEndHome home;
    write_file(Paths::prefs_file(),
               PropertyList::to_binary(QVariantMap{{"MaxRecentApps", 20}, {"MenuDensity", 1}}));
    const QVariantMap prefs = PrefsFile::read();
    QCOMPARE(prefs.value("MaxRecentApps").toInt(), 20);
    QCOMPARE(prefs.value("MenuDensity").toInt(), 1);
    QCOMPARE(prefs.keys(), ALL_PREF_KEYS);
    QCOMPARE(prefs.value("CheckForUpdates"), QVariant(true));
    // Reading never writes.
    QCOMPARE(PropertyList::read_dict_file(Paths::prefs_file())->size(), 2);
}

// A file whose times are a few seconds old is parsed once and then known by
// its stamp; every way of changing it is seen at the next read.
void TestPrefsFile::prefs_file_is_read_again_after_any_change() {
    BackEndHome home;
    const QString path = Paths::prefs_file();
    const QByteArray native = QFile::encodeName(path);
    const auto file_with = [](int recent) {
        return PropertyList::to_xml(QVariantMap{{"MaxRecentApps", recent}});
    };
    const auto recent = [] { return PrefsFile::read().value("MaxRecentApps").toInt(); };
    write_file(path, file_with(20));
    struct stat first {};
    QVERIFY(::stat(native.constData(), &first) == 0);
    // Until the change time is old enough for the parsed file to be kept.
    while (::time(nullptr) <= first.st_ctim.tv_sec + 2) {
        QThread::msleep(100);
    }
    QCOMPARE(recent(), 20);
    QCOMPARE(recent(), 20);

    // The same inode and size, and its times set back: only the change time
    // tells.
    QCOMPARE(file_with(30).size(), file_with(20).size());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(file_with(30)), file_with(30).size());
    }
    const timespec times[2] = {first.st_atim, first.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, native.constData(), times, 0) == 0);
    QCOMPARE(recent(), 30);

    // Replaced by a new file of the same size.
    QString error;
    QVERIFY(Files::write_atomically(path, file_with(40), &error));
    QCOMPARE(recent(), 40);

    QVERIFY(QFile::remove(path));
    QCOMPARE(recent(), 10); // the default
}

void TestPrefsFile::write_prefs_round_trips_types_in_key_order() {
    BackEndHome home;
    capture_stdout([] { Application::init(); });
    QVariantMap prefs = PrefsFile::read();
    prefs.insert("AppFolderLastModTS", 1765789234.567891);
    prefs.insert("MaxRecentApps", 5);
    prefs.insert("SaveLastMenu", false);
    PrefsFile::write(prefs);

    const QByteArray xml = read_file(Paths::prefs_file());
    QVERIFY(xml.startsWith("<?xml"));
    QCOMPARE(keys_in_file_order(xml), ALL_PREF_KEYS);
    const QVariantMap back = PrefsFile::read();
    QCOMPARE(back.value("AppFolderLastModTS").toDouble(), 1765789234.567891);
    QCOMPARE(back.value("MaxRecentApps").typeId(), QMetaType::LongLong);
    QCOMPARE(back.value("SaveLastMenu"), QVariant(false));
    QCOMPARE(back.value("Version"), QVariant("1.0"));
    // Written through a temporary file and a rename: nothing else is left.
    QCOMPARE(QDir(QFileInfo(Paths::prefs_file()).absolutePath()).entryList(QDir::Files),
             QStringList{"Ombrix4Mac.plist"});
}

void TestPrefsFile::unwritable_prefs_keep_the_file_and_the_change_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("disk full") << "size limit";
    QTest::newRow("a folder at the file's path") << "folder";
    QTest::newRow("the preferences folder is a file") << "file as folder";
    QTest::newRow("a file that cannot be read") << "unreadable";
}

void TestPrefsFile::unwritable_prefs_keep_the_file_and_the_change() {
    QFETCH(QString, obstacle);
    BackEndHome home;
    const QString path = Paths::prefs_file();
    const QString folder = QFileInfo(path).absolutePath();
    QStringList reports;
    SaveFailures::set_handler([&reports](const QString& file, const QString&) { reports << file; });

    // What stands on disk before, and a check that it still does.
    std::function<void()> unchanged;
    std::unique_ptr<FileSizeLimit> limit;
    if (obstacle == "size limit") {
        capture_stdout([] { Application::init(); });
        const QByteArray before = read_file(path);
        unchanged = [=] { QCOMPARE(read_file(path), before); };
        limit = std::make_unique<FileSizeLimit>(before.size() / 2);
    } else if (obstacle == "folder") {
        write_file(path + "/inside", "kept");
        unchanged = [=] { QCOMPARE(read_file(path + "/inside"), QByteArray("kept")); };
    } else if (obstacle == "file as folder") {
        write_file(folder, "kept");
        unchanged = [=] { QCOMPARE(read_file(folder), QByteArray("kept")); };
    } else {
        // Reading fails at once (root reads any file whatever its mode).
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link("/proc/self/mem", path));
        unchanged = [=] { QCOMPARE(QFileInfo(path).symLinkTarget(), QString("/proc/self/mem")); };
    }

    // Starts, and works from memory.
    capture_stdout([] { Application::init(); });
    QVERIFY(!PrefsFile::write_one(Prefs::MAX_RECENT_APPS, qint64(15)));
    QVERIFY(!PrefsFile::write_one(Prefs::MENU_DENSITY, qint64(1)));
    const Prefs::Dict prefs = PrefsFile::read();
    QCOMPARE(Prefs::get(prefs, Prefs::MAX_RECENT_APPS), 15);
    QCOMPARE(Prefs::get(prefs, Prefs::MENU_DENSITY), 1);
    QCOMPARE(Prefs::get(prefs, Prefs::VERSION), QString("1.0"));
    unchanged();
    // Told once, however often it failed.
    QCOMPARE(reports, QStringList{path});
    if (QFileInfo(folder).isDir()) {
        QCOMPARE(folder_entries(folder).filter(".tmp-"), QStringList());
    }

    if (obstacle == "size limit") {
        // Room again: the next change saves everything kept in memory.
        limit.reset();
        QVERIFY(PrefsFile::write_one(Prefs::SAVE_LAST_MENU, false));
        const QVariantMap stored = read_prefs_file();
        QCOMPARE(stored.value("MaxRecentApps").toInt(), 15);
        QCOMPARE(stored.value("MenuDensity").toInt(), 1);
        QCOMPARE(stored.value("SaveLastMenu"), QVariant(false));
    }
    SaveFailures::set_handler(nullptr);
}

void TestPrefsFile::unusable_stored_values_read_as_defaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored"); // the value as it stands in the file
    QTest::addColumn<QVariant>("read");
    const QVariant ten(qint64(10));
    QTest::newRow("limit as text") << "MaxRecentApps" << QByteArray("<string>abc</string>") << ten;
    QTest::newRow("negative limit")
        << "MaxRecentApps" << QByteArray("<integer>-5</integer>") << ten;
    QTest::newRow("limit beyond 64 bits")
        << "MaxRecentApps" << QByteArray("<integer>20000000000000000000</integer>") << ten;
    QTest::newRow("limit beyond 64 bits signed")
        << "MaxRecentApps" << QByteArray("<integer>18446744073709551615</integer>") << ten;
    QTest::newRow("limit not offered")
        << "MaxRecentApps" << QByteArray("<integer>3</integer>") << ten;
    QTest::newRow("limit offered")
        << "MaxRecentApps" << QByteArray("<integer>15</integer>") << QVariant(qint64(15));
    QTest::newRow("limit as whole real")
        << "MaxRecentApps" << QByteArray("<real>20</real>") << QVariant(qint64(20));
    QTest::newRow("density as text")
        << "MenuDensity" << QByteArray("<string>1</string>") << QVariant(qint64(0));
    QTest::newRow("density out of range")
        << "MenuDensity" << QByteArray("<integer>7</integer>") << QVariant(qint64(0));
    QTest::newRow("density compact")
        << "MenuDensity" << QByteArray("<integer>1</integer>") << QVariant(qint64(1));
    QTest::newRow("switch as number")
        << "FirstRun" << QByteArray("<integer>0</integer>") << QVariant(true);
    QTest::newRow("timestamp as text")
        << "AppFolderLastModTS" << QByteArray("<string>soon</string>") << QVariant(0.0);
    QTest::newRow("version as number")
        << "Version" << QByteArray("<integer>2</integer>") << QVariant(QString());
}

void TestPrefsFile::unusable_stored_values_read_as_defaults() {
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, read);
    BackEndHome home;
    write_file(Paths::prefs_file(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>" +
                   key.toUtf8() + "</key>" + stored + "\n</dict>\n</plist>\n");
    const Prefs::Dict prefs = PrefsFile::read();
    // What get() and the front end's copy both give.
    const QVariant usable = Prefs::usable(prefs).value(key);
    QCOMPARE(usable.toString(), read.toString());
    QCOMPARE(usable.typeId(), read.typeId());
    if (key == "MaxRecentApps") {
        QCOMPARE(Prefs::get(prefs, Prefs::MAX_RECENT_APPS), read.toLongLong());
    } else if (key == "MenuDensity") {
        QCOMPARE(Prefs::get(prefs, Prefs::MENU_DENSITY), read.toLongLong());
    }
}

QTEST_GUILESS_MAIN(TestPrefsFile)
#include "tst_prefs_file.moc"
