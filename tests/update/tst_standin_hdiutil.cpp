// The stand-in hdiutil: disk images as tar archives, attached under
// $OMBRIX_SYSROOT/Volumes and detached again; images that would put a file
// outside the volume are refused and leave nothing behind.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// One archive entry as a test spells it out. The third field is the bytes of a file or the target
// of a link; folders and pipes leave it empty.
struct Entry {
    QByteArray name;
    char type = 'f'; // f file, d folder, l link, p pipe
    QByteArray content_or_target;
    // Negative means unset, because 0 is itself a valid mode.
    int mode = -1; // the permission bits, when not the usual ones
};

// A gzip-compressed tar archive holding exactly these entries.
void write_image(const QString& path, const QList<Entry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // A failure returns from this helper only, and the test then goes on without a usable image.
    QVERIFY(archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        // Owned by whoever runs the test: an extractor that restores modes
        // would then restore set-user-ID and set-group-ID bits too.
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        switch (e.type) {
        case 'd':
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content_or_target.constData());
            archive_entry_set_perm(entry, 0777);
            break;
        case 'p':
            archive_entry_set_filetype(entry, AE_IFIFO);
            archive_entry_set_perm(entry, 0644);
            break;
        default:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // The size stands in the tar header, ahead of the data; data beyond the declared size
            // would not be written.
            archive_entry_set_size(entry, e.content_or_target.size());
        }
        // Comes after the switch so that a given mode replaces the default of its type.
        if (e.mode >= 0) {
            archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        }
        archive_write_header(writer, entry);
        if (e.type == 'f') {
            archive_write_data(writer, e.content_or_target.constData(), e.content_or_target.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and the rest of the gzip stream; the image is complete
    // only after this.
    archive_write_close(writer);
    archive_write_free(writer);
}

struct Run {
    int status;
    QString out;
    QString err;
};

Run hdiutil(const QString& root, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OMBRIX_SYSROOT", root);
    process.setProcessEnvironment(env);
    process.start(QString(OMBRIX_HELPERS_DIR) + "/hdiutil", arguments);
    process.waitForFinished(20000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Tests pick entries by index, so the order matters: 0 is the volume folder, 4 the link that
// climbs out. From inside "Ombrix 1.1", the target "../../Applications/.." goes up past the top of
// the archive and ends there, while "Ombrix.app/Contents" stays within the volume.
const QList<Entry> GOOD = {{"Ombrix 1.1/", 'd', {}},
                           {"Ombrix 1.1/Ombrix.app/", 'd', {}},
                           {"Ombrix 1.1/Ombrix.app/Contents/", 'd', {}},
                           {"Ombrix 1.1/Ombrix.app/Contents/Info.plist", 'f', "<plist/>"},
                           {"Ombrix 1.1/Applications", 'l', "../../Applications/.."},
                           {"Ombrix 1.1/Current", 'l', "Ombrix.app/Contents"}};

} // namespace

class TestStandinHdiutil : public QObject {
    Q_OBJECT
private slots:
    void attach_and_detach();
    void privilege_bits_are_dropped_data();
    void privilege_bits_are_dropped();
    void refused_images_data();
    void refused_images();
    void detach_only_what_it_mounted();
};

void TestStandinHdiutil::attach_and_detach() {
    QTemporaryDir root;
    QList<Entry> good = GOOD;
    good.removeAt(4); // the link that climbs out is a refused case below
    write_image(root.filePath("update.tar.gz"), good);

    const Run first = hdiutil(root.path(), {"attach", root.filePath("update.tar.gz")});
    QCOMPARE(first.status, 0);
    const QString mount = root.filePath("Volumes/Ombrix 1.1");
    // Only the last line is read: device, type and mount point, separated by tabs. The type may be
    // padded with spaces, hence the trimmed() below.
    const QStringList last = first.out.trimmed().split('\n').last().split('\t');
    QCOMPARE(last.size(), 3);
    QVERIFY(last[0].startsWith("/dev/disk"));
    QCOMPARE(last[1].trimmed(), QString("Apple_HFS"));
    QCOMPARE(last[2], mount);
    QCOMPARE(read_file(mount + "/Ombrix.app/Contents/Info.plist"), QByteArray("<plist/>"));
    // symLinkTarget() gives an absolute path, so the relative target is compared as resolved from
    // the folder of the link.
    QCOMPARE(QFileInfo(mount + "/Current").symLinkTarget(),
             QFileInfo(mount + "/Ombrix.app/Contents").absoluteFilePath());

    // The name is taken: a free variant.
    const Run second =
        hdiutil(root.path(), {"attach", "-nobrowse", root.filePath("update.tar.gz")});
    QCOMPARE(second.status, 0);
    // The leading tab ties the match to the whole last field: the path must be the first mount
    // with " 1" added, and nothing before it.
    QVERIFY(second.out.trimmed().endsWith("\t" + mount + " 1"));

    QCOMPARE(hdiutil(root.path(), {"detach", mount}).status, 0);
    QVERIFY(!QFileInfo::exists(mount));
    // Detaching the first mount must remove its folder and leave the second one, made from the
    // same image, in place.
    QCOMPARE(folder_entries(root.filePath("Volumes")), QStringList({"Ombrix 1.1 1"}));
}

// The expected mode is the stored one without the bits 06000: 06777 becomes 0777, and 01777 has
// none of them and stays. The values 0777 and 0775 also demand that the umask has no say, since a
// umask of 022 would turn both into 0755.
void TestStandinHdiutil::privilege_bits_are_dropped_data() {
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("stored");   // the mode in the image
    QTest::addColumn<int>("attached"); // the mode on disk
    QTest::newRow("set-user-ID program") << 'f' << 04755 << 0755;
    QTest::newRow("set-group-ID program") << 'f' << 02755 << 0755;
    QTest::newRow("both, world-writable") << 'f' << 06777 << 0777;
    QTest::newRow("set-group-ID folder") << 'd' << 02775 << 0775;
    QTest::newRow("sticky folder") << 'd' << 01777 << 01777; // left as it is
    QTest::newRow("plain program") << 'f' << 0750 << 0750;
}

// An image is a download: nothing in it may run with other rights than the
// user's.
void TestStandinHdiutil::privilege_bits_are_dropped() {
    QFETCH(char, type);
    QFETCH(int, stored);
    QFETCH(int, attached);
    QTemporaryDir root;
    const QByteArray name =
        type == 'd' ? "Vol/Ombrix.app/" : "Vol/Ombrix.app/Contents/MacOS/Ombrix";
    // Ombrix.app and Contents have no entries ahead of the MacOS folder, so the extractor has to
    // create them itself. In the folder rows the entry for Ombrix.app comes after a folder inside
    // it, so its mode must be applied to a folder that already exists.
    write_image(root.filePath("update.tar.gz"),
                {{"Vol/", 'd', {}},
                 {"Vol/Ombrix.app/Contents/MacOS/", 'd', {}},
                 {name, type, type == 'f' ? QByteArray("#!/bin/sh\n") : QByteArray(), stored}});
    const Run run = hdiutil(root.path(), {"attach", root.filePath("update.tar.gz")});
    QCOMPARE(run.status, 0);
    struct stat info {};
    // mid(4) cuts off "Vol/": "Vol/Ombrix.app/" is looked up as "Volumes/Vol/Ombrix.app/".
    const QString path = root.filePath("Volumes/Vol/") + QString::fromUtf8(name).mid(4);
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // The mask 07777 drops the file type and keeps the permissions together with the set-ID and
    // sticky bits.
    QCOMPARE(int(info.st_mode & 07777), attached);
}

// Each message is a fragment that the error text must contain, so a row fails if its image is
// refused for another reason.
void TestStandinHdiutil::refused_images_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("message");
    QTest::newRow("absolute path") << QList<Entry>{{"/tmp/evil", 'f', "x"}} << "outside";
    // The first ".." leaves Vol, the second the top of the archive, so the path comes down to
    // "../evil".
    QTest::newRow("climbing path")
        << QList<Entry>{{"Vol/", 'd', {}}, {"Vol/../../evil", 'f', "x"}} << "outside";
    QTest::newRow("link out of the volume") << QList<Entry>{GOOD[0], GOOD[4]} << "points outside";
    QTest::newRow("absolute link")
        << QList<Entry>{{"Vol/", 'd', {}}, {"Vol/etc", 'l', "/etc"}} << "points outside";
    // The mount takes its name from the single top folder, and two of them leave no one name to
    // use.
    QTest::newRow("two volumes") << QList<Entry>{{"One/", 'd', {}}, {"Two/", 'd', {}}}
                                 << "more than one volume";
    QTest::newRow("a pipe") << QList<Entry>{{"Vol/", 'd', {}}, {"Vol/fifo", 'p', {}}}
                            << "neither a file";
}

void TestStandinHdiutil::refused_images() {
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, message);
    QTemporaryDir root;
    write_image(root.filePath("bad.tar.gz"), entries);
    const Run run = hdiutil(root.path(), {"attach", root.filePath("bad.tar.gz")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A caller that reads the mount point from the last line of output must find none.
    QVERIFY(run.out.isEmpty());
    // Holds whether Volumes is empty or was never made; a hidden leftover would show up.
    QVERIFY(folder_entries(root.filePath("Volumes")).isEmpty()); // nothing left behind
    // This looks in the real /tmp, not below root, so a file of that name from elsewhere fails the
    // test too.
    QVERIFY(!QFileInfo::exists("/tmp/evil"));
}

void TestStandinHdiutil::detach_only_what_it_mounted() {
    QTemporaryDir root;
    // Damaged, not an image, missing: each refused with a message.
    write_image(root.filePath("good.tar.gz"),
                {{"Vol/", 'd', {}}, {"Vol/f", 'f', QByteArray(50000, 'x')}});
    // Half of the file still starts as proper gzip and then breaks off, unlike the plain text in
    // the next image, which is wrong from its first byte. The third image, none.tar.gz, is never
    // written.
    QByteArray bytes = read_file(root.filePath("good.tar.gz"));
    write_file(root.filePath("cut.tar.gz"), bytes.left(bytes.size() / 2));
    write_file(root.filePath("text.tar.gz"), "not an archive at all");
    for (const QString& image :
         {QString("cut.tar.gz"), QString("text.tar.gz"), QString("none.tar.gz")}) {
        const Run run = hdiutil(root.path(), {"attach", root.filePath(image)});
        QCOMPARE(run.status, 1);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(folder_entries(root.filePath("Volumes")).isEmpty());
    }
    // A folder elsewhere is never removed by detach.
    QVERIFY(QDir().mkpath(root.filePath("Keep")));
    // Keep lies below root but not in Volumes, and no attach made it, so detach has to refuse it
    // and leave it there.
    const Run run = hdiutil(root.path(), {"detach", root.filePath("Keep")});
    QCOMPARE(run.status, 1);
    QVERIFY(QFileInfo::exists(root.filePath("Keep")));
}

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestStandinHdiutil)
#include "tst_standin_hdiutil.moc"
