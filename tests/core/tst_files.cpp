/*
 * Runs the file helpers against real obstacles on disk: links, pipes, folders, devices and a limit
 * on file size. A data row names its obstacle by a string, and the test body turns that string
 * into files before it makes the call, so a new kind of row needs a branch there too. The checks
 * then look at both sides: what the call reported, and what it left on disk, including files it
 * had no business touching. The device rows rely on /dev/zero and /proc/self/mem, so they need
 * Linux.
 */
#include "TestSupport.h"
#include "core/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// The temporary files a write leaves beside its target while it runs.
QStringList temporary_files(const QString& folder) {
    // The text may stand anywhere in a name, so the target's own name must not contain it.
    return folder_entries(folder).filter(".tmp-");
}

} // namespace

// Each test makes its own temporary folder, so no row sees the files of another, and the folder
// goes when the row ends.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void failed_write_leaves_what_was_there_data();
    void failed_write_leaves_what_was_there();
    void link_at_the_path_is_replaced_not_written_through();
    void permissions_of_written_files();
    void read_takes_only_regular_files_data();
    void read_takes_only_regular_files();
    void leftovers_of_cut_short_writes_are_removed();
    void append_adds_or_refuses_without_harm_data();
    void append_adds_or_refuses_without_harm();
};

void TestFiles::failed_write_leaves_what_was_there_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    // A limit on file size plays the full disk, so the expected reason is the system's text for a
    // file that grew too large, not the one for a lack of space.
    QTest::newRow("disk full during the write") << "size limit"
                                                << "File too large";
    QTest::newRow("a folder stands at the path") << "folder"
                                                 << "Is a directory";
    QTest::newRow("a file stands where the folder belongs") << "file as folder"
                                                            << "the folder '%1/sub' cannot be made";
}

void TestFiles::failed_write_leaves_what_was_there() {
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath("state.dat");
    const QByteArray before(2000, 'o');
    std::unique_ptr<FileSizeLimit> limit;
    if (obstacle == "size limit") {
        // Written before the limit is set, because these 2000 bytes are themselves over the 1000
        // allowed.
        write_file(path, before);
        limit = std::make_unique<FileSizeLimit>(1000); // the new content is bigger
    } else if (obstacle == "folder") {
        // The file inside shows whether the folder was kept as it was or cleared away to make
        // room.
        QVERIFY(QDir().mkpath(path));
        write_file(path + "/inside", before);
    } else {
        write_file(dir.filePath("sub"), before);
        path = dir.filePath("sub/state.dat");
    }

    QString error;
    QVERIFY(!Files::write_atomically(path, QByteArray(4000, 'n'), &error));
    limit.reset();
    // Only the last row's reason has a %1 to fill with the folder; arg() leaves the other two
    // unchanged.
    QCOMPARE(error, reason.arg(dir.path()));

    if (obstacle == "size limit") {
        QCOMPARE(read_file(path), before);
    } else if (obstacle == "folder") {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(read_file(path + "/inside"), before);
    } else {
        QCOMPARE(read_file(dir.filePath("sub")), before);
    }
    QCOMPARE(temporary_files(dir.path()), QStringList());
}

void TestFiles::link_at_the_path_is_replaced_not_written_through() {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    write_file(victim, "precious");
    const QString path = dir.filePath("ipc.token");
    QVERIFY(QFile::link(victim, path));

    QString error;
    QVERIFY2(Files::write_atomically(path, "token\n", &error), qPrintable(error));
    QCOMPARE(read_file(victim), QByteArray("precious"));
    // Reading the path back is not enough: through a link that was kept, it would show the new
    // content as well.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(read_file(path), QByteArray("token\n"));
}

void TestFiles::permissions_of_written_files() {
    QTemporaryDir dir;
    QString error;
    const QString secret = dir.filePath("secret");
    QVERIFY(Files::write_atomically(secret, "s", &error,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(secret).constData(), &status), 0);
    // The mask drops the file type bits and leaves the permissions with the set-id and sticky
    // bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));

    const QString plain = dir.filePath("plain");
    QVERIFY(Files::write_atomically(plain, "p", &error));
    // umask() can be read only by setting it, so it is cleared for a moment and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(::stat(QFile::encodeName(plain).constData(), &status), 0);
    // With a umask of 022, for example, this expects 0644.
    QCOMPARE(status.st_mode & 07777, mode_t(0666 & ~mask));
}

void TestFiles::read_takes_only_regular_files_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error_number");
    QTest::addColumn<bool>("missing");
    QTest::newRow("nothing there") << "none" << ENOENT << true;
    QTest::newRow("link to nothing") << "dangling link" << ENOENT << true;
    QTest::newRow("a file where a folder belongs") << "file as folder" << ENOTDIR << true;
    QTest::newRow("a pipe (opening would block)") << "fifo" << EINVAL << false;
    // The device never reaches an end, so the kind of file has to be judged through the link and
    // before reading until the end.
    QTest::newRow("link to an endless device") << "dev zero" << EINVAL << false;
    QTest::newRow("a folder") << "folder" << EISDIR << false;
    QTest::newRow("longer than the limit") << "big" << EFBIG << false;
    // /proc/self/mem passes for a regular file and opens, but reading at its start touches address
    // 0, which is not mapped, so the error comes from the read itself.
    QTest::newRow("a file whose reading fails") << "proc mem" << EIO << false;
}

void TestFiles::read_takes_only_regular_files() {
    QFETCH(QString, kind);
    QFETCH(int, error_number);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    QString path = dir.filePath("Info.plist");
    if (kind == "dangling link") {
        QVERIFY(QFile::link(dir.filePath("gone"), path));
    } else if (kind == "file as folder") {
        write_file(dir.filePath("Contents"), "x");
        path = dir.filePath("Contents/Info.plist");
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "dev zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "big") {
        // One byte over the limit given below; the file called fine has exactly 1024 and must
        // still be read whole.
        write_file(path, QByteArray(1025, 'x'));
    } else if (kind == "proc mem") {
        QVERIFY(QFile::link("/proc/self/mem", path));
    }
    QElapsedTimer timer;
    timer.start();
    const Files::ReadResult result = Files::read_file(path, 1024);
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(result.error_number, error_number);
    QCOMPARE(result.missing(), missing);
    // A failed read hands out nothing, not even the first 1024 bytes of the file that is too long.
    QVERIFY(result.data.isEmpty());

    write_file(dir.filePath("fine"), QByteArray(1024, 'f'));
    const Files::ReadResult fine = Files::read_file(dir.filePath("fine"), 1024);
    QVERIFY(fine.ok());
    QCOMPARE(fine.data, QByteArray(1024, 'f'));
}

void TestFiles::leftovers_of_cut_short_writes_are_removed() {
    QTemporaryDir dir;
    const QString path = dir.filePath("menu.dat");
    const QStringList ours = {"menu.dat.tmp-a1B2c3", "menu.dat.Xy34Zw"};
    // Near misses that must stay: five characters after .tmp- instead of six, seven letters after
    // the dot in corrupt, and a proper leftover that belongs to another target.
    const QStringList others = {"menu.dat", "menu.dat.corrupt", "menu.dat.tmp-12345",
                                "other.dat.tmp-a1B2c3", "menu.dat.corrupt-1"};
    for (const QString& name : ours + others) {
        write_file(dir.filePath(name), "x");
    }
    QCOMPARE(Files::remove_write_leftovers(path), 2);
    QStringList expected = others;
    expected.sort();
    QCOMPARE(folder_entries(dir.path()), expected);
}

// A durable append: made with its folder, added to, cut back when the disk
// fills, never through a link nor blocked by a pipe; emptying likewise.
void TestFiles::append_adds_or_refuses_without_harm_data() {
    QTest::addColumn<QString>("there"); // what stands at the path first
    QTest::addColumn<bool>("appended");
    QTest::addColumn<QByteArray>("after"); // the file's content afterwards
    QTest::addColumn<bool>("emptied");     // what empty_file() says then
    QTest::newRow("nothing, no folder") << "nothing" << true << QByteArray("record\n") << true;
    QTest::newRow("a file") << "file" << true << QByteArray("first\nrecord\n") << true;
    // The limit is 10 bytes: after the 6 of "first\n" only 4 of the 7 new ones fit, so a partial
    // "reco" must be cut off again. Emptying works because the limit is gone by then.
    QTest::newRow("disk full") << "size limit" << false << QByteArray("first\n") << true;
    QTest::newRow("a link") << "link" << false << QByteArray() << false;
    QTest::newRow("a pipe") << "fifo" << false << QByteArray() << false;
}

void TestFiles::append_adds_or_refuses_without_harm() {
    QFETCH(QString, there);
    QFETCH(bool, appended);
    QFETCH(QByteArray, after);
    QFETCH(bool, emptied);
    QTemporaryDir dir;
    // Only the first row's path lies in a folder that does not exist yet, which the append has to
    // make.
    const QString path = dir.filePath(there == "nothing" ? "sub/journal" : "journal");
    const QString target = dir.filePath("target");
    write_file(target, "target\n");
    if (there == "file" || there == "size limit") {
        write_file(path, "first\n");
    } else if (there == "link") {
        QVERIFY(QFile::link(target, path));
    } else if (there == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QString error;
    QElapsedTimer timer;
    timer.start();
    {
        // Lives only in this block, so the limit covers the append but not the checks and the
        // emptying after it.
        std::optional<FileSizeLimit> limit;
        if (there == "size limit") {
            limit.emplace(10);
        }
        QCOMPARE(Files::append_durably(path, "record\n", &error), appended);
    }
    // Opening a pipe to write normally waits for a reader, and there is none here.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(error.isEmpty(), appended);
    if (there == "link" || there == "fifo") {
        QCOMPARE(read_file(target), QByteArray("target\n")); // not written through
    } else {
        QCOMPARE(read_file(path), after);
    }
    // Emptying must refuse the link and the pipe too; the target is read once more afterwards,
    // since truncating through the link would clear it.
    QCOMPARE(Files::empty_file(path), emptied);
    QCOMPARE(read_file(target), QByteArray("target\n"));
    if (emptied) {
        QCOMPARE(QFileInfo(path).size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
