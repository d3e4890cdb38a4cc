// The apps of a Linux desktop: desktop entries read as the desktop reads
// them, the folders of the base directory rules with their shadowing, the
// changes the catalogue follows, the catalogue's keys and categories,
// launching as the entry says, and theme icons.

#include "../../backend/programs/DesktopSource.h"
#include "BackEndSupport.h"
#include "CategoryMembers.h"
#include "core/Application.h"
#include "core/Paths.h"
#include "platform/DesktopEntries.h"
#include "platform/FolderWatch.h"
#include "programs/Catalogue.h"
#include "programs/Icons.h"
#include "programs/Launch.h"
#include "programs/Scan.h"
#include "translation/Translation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;
using Kind = Platform::DesktopEntry::Kind;

// The table of entry bodies below has a Kind column, and QTest carries column values through Qt's
// meta-type system, so the enum is made known to it here, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

namespace {

// The extra lines follow Exec, so they stay in the main group until they open another one, and
// they bring their own line ends. The default Exec names a script that init() puts on the PATH; an
// entry whose program is not found would be NOT_SHOWN. Tests that need another command replace
// "present-tool" in the result.
QByteArray app_entry(const QByteArray& name, const QByteArray& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=present-tool\n" + more;
}

void write_png_icon(const QString& path, int size, const QColor& colour) {
    // QImage::save does not create folders.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    // A failed QVERIFY marks the test as failed but returns from this helper alone; the calling
    // test goes on.
    QVERIFY(image.save(path, "PNG"));
}

// An image that cannot be read gives an invalid colour, so a comparison with a real colour fails
// instead of a pixel being read out of range.
QColor centre_of(const QString& png) {
    const QImage image(png);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// An app that the session bus starts by its name: it takes Activate calls
// (on a thread of its own, off the thread that makes them) and notes them.
class ActivatableApp : public QDBusVirtualObject {
public:
    // Raised on the thread that delivers the calls and read on the test's thread, hence atomic.
    QAtomicInt activations;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the message unhandled, so QtDBus answers it with an error and it
        // does not count as an activation.
        if (message.interface() != "org.freedesktop.Application" ||
            message.member() != "Activate") {
            return false;
        }
        // Counted before the reply goes out, so a caller that has its answer finds the call
        // already counted.
        activations.fetchAndAddOrdered(1);
        // QtDBus sends no reply of its own for a virtual object that returns true; without this
        // one the caller would wait until its call times out.
        connection.send(message.createReply());
        return true;
    }
};

} // namespace

// Reads desktop entries and theme icons from temporary folders through the platform functions, the
// catalogue's source and the catalogue itself. init() and cleanup() run around each test function,
// and around each row of a data-driven one, so no row sees another's files. The _data functions
// run before init(), when the folders do not exist yet, so their tables hold relative paths or
// placeholders that the tests complete.
class TestDesktopEntries : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entries_are_read_as_a_desktop_reads_them_data();
    void entries_are_read_as_a_desktop_reads_them();
    void hostile_files_are_read_safely();
    void folders_follow_the_base_directory_rules_data();
    void folders_follow_the_base_directory_rules();
    void ids_shadowing_and_subfolders();
    void changes_are_followed_folder_by_folder();
    void catalogue_keys_names_and_categories();
    void launching_follows_the_entry();
    void activatable_entries_are_activated_over_the_bus();
    void theme_icons_data();
    void theme_icons();
    void catalogue_icons_come_from_the_theme();

private:
    // init() leaves XDG_DATA_HOME without a value, so this is the default place below the
    // temporary home. It does not exist until an entry is written into it, which the test of
    // changes relies on.
    QString user() const { return home_->path() + "/.local/share/applications"; }
    // The number is 1 or 2, as in the XDG_DATA_DIRS that init() sets; sys1 comes first there and
    // so wins over sys2 for the same ID.
    QString system(int i) const { return data_->path() + QString("/sys%1/applications").arg(i); }
    // Returns the full path, which is how the platform functions and the source's find() name an
    // entry.
    QString write_entry(const QString& folder, const QString& file, const QByteArray& body) {
        QDir().mkpath(folder);
        write_file(folder + "/" + file, body);
        return folder + "/" + file;
    }
    // The calls of the recording tool, one argument a line.
    QString log() const { return bin_->path() + "/calls.log"; }

    std::unique_ptr<BackEndHome> home_;
    std::unique_ptr<QTemporaryDir> data_;
    std::unique_ptr<QTemporaryDir> bin_;
    // Each element sets a different variable, so the order in which clear() drops them does not
    // matter.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The folders come first because the variables hold their paths, and the variables come before the
// calls that start the translation, the application and the catalogue, which are to see the test's
// surroundings.
void TestDesktopEntries::init() {
    home_ = std::make_unique<BackEndHome>();
    data_ = std::make_unique<QTemporaryDir>();
    bin_ = std::make_unique<QTemporaryDir>();
    // "present-tool" is on the PATH; "record" writes its working folder and
    // each argument on a line of calls.log.
    write_script(bin_->path() + "/present-tool", "exit 0\n");
    // The output goes to a ".part" file that is then renamed, so calls.log appears complete or not
    // at all: a test that waits for it to exist can read it at once. mv is named by its full path
    // so that the script does not depend on the PATH it is started with.
    write_script(bin_->path() + "/record",
                 "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + log().toUtf8() +
                     ".part\" && /bin/mv \"" + log().toUtf8() + ".part\" \"" + log().toUtf8() +
                     "\"\n");
    env_.push_back(std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", QByteArray()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", QByteArray()));
    // The order is the precedence: for an ID in both, the entry in sys1 decides.
    env_.push_back(std::make_unique<ScopedEnv>(
        "XDG_DATA_DIRS", (data_->path() + "/sys1:" + data_->path() + "/sys2").toUtf8()));
    // Two names in order of preference; the OnlyShowIn and NotShowIn rows depend on Test coming
    // before Other.
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", "Test:Other"));
    // A language with a country and a modifier, so that Name[de_DE], Name[de@euro] and Name[de]
    // can all match and the rows can tell which one is preferred.
    env_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", "de_DE@euro"));
    // Put in front, so the test's scripts are found first while the system's own tools, such as
    // dbus-daemon, can still be found.
    env_.push_back(
        std::make_unique<ScopedEnv>("PATH", bin_->path().toUtf8() + ":" + qgetenv("PATH")));
    // The program's own language is English while LANGUAGE is German: the German names that the
    // tests expect therefore come from LANGUAGE, not from this setting.
    Translation::init(Paths::catalogues(), "en_US");
    capture_stdout([] { Application::init(); });
    // The catalogue's state belongs to the process, so what an earlier test loaded is dropped
    // before this one starts.
    Programs::reset();
}

// The reverse of init(): the catalogue lets go of its state while the folders still exist, and the
// variables that name the folders go before the folders do.
void TestDesktopEntries::cleanup() {
    Programs::reset();
    Translation::reset();
    env_.clear();
    bin_.reset();
    data_.reset();
    home_.reset();
}

// The kind and the untranslated name are compared in every row; the shown name, generic name and
// keywords only where the kind is SHOWN. In the other rows those three columns are not looked at,
// which is why some repeat the name and others are empty.
void TestDesktopEntries::entries_are_read_as_a_desktop_reads_them_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("generic");
    QTest::addColumn<QStringList>("keywords");

    const QStringList none;
    QTest::newRow("plain") << app_entry("Files") << Kind::SHOWN << "Files"
                           << "Files"
                           << "" << none;
    // The untranslated name stays "Files" beside the shown one, because the catalogue's keys are
    // made from it.
    QTest::newRow("in German") << app_entry("Files", "Name[de]=Dateien\nName[fr]=Fichiers\n")
                               << Kind::SHOWN << "Files"
                               << "Dateien"
                               << "" << none;
    // The closer match wins, not the first in the file: de_DE stands after de here and is still
    // chosen.
    QTest::newRow("the country first")
        << app_entry("Files", "Name[de]=Dateien\nName[de_DE]=Dateien DE\n") << Kind::SHOWN
        << "Files"
        << "Dateien DE"
        << "" << none;
    QTest::newRow("the modifier before the bare language")
        << app_entry("Files", "Name[de]=Dateien\nName[de@euro]=Euro-Dateien\n") << Kind::SHOWN
        << "Files"
        << "Euro-Dateien"
        << "" << none;
    QTest::newRow("escapes") << app_entry("Two\\sWords\\\\Back") << Kind::SHOWN << "Two Words\\Back"
                             << "Two Words\\Back"
                             << "" << none;
    // The action's group has a Name and an Exec too; neither may replace those of the main group.
    QTest::newRow("comments and other groups")
        << QByteArray("# a comment\n[Desktop Entry]\n# another\nType=Application\nName=Real\n"
                      "Exec=present-tool\n[Desktop Action x]\nName=Other\nExec=present-tool\n")
        << Kind::SHOWN << "Real"
        << "Real"
        << "" << none;
    // The German keywords replace the untranslated ones rather than joining them, and the
    // semicolon at the end adds no empty keyword.
    QTest::newRow("generic name and keywords")
        << app_entry("Files", "GenericName=File Manager\nGenericName[de]=Dateiverwaltung\n"
                              "Keywords=folder;file;\nKeywords[de]=Ordner;Datei;\n")
        << Kind::SHOWN << "Files"
        << "Files"
        << "Dateiverwaltung" << QStringList{"Ordner", "Datei"};
    QTest::newRow("hidden") << app_entry("Gone", "Hidden=true\n") << Kind::HIDDEN << "Gone"
                            << ""
                            << "" << none;
    // Hidden counts even without Type, Name and Exec, so a file of two lines in the user's folder
    // is enough to remove a system app.
    QTest::newRow("hidden, even when not valid")
        << QByteArray("[Desktop Entry]\nHidden=true\n") << Kind::HIDDEN << ""
        << ""
        << "" << none;
    QTest::newRow("NoDisplay") << app_entry("Helper", "NoDisplay=true\n") << Kind::NOT_SHOWN
                               << "Helper"
                               << "Helper"
                               << "" << none;
    // The current desktops are Test and Other; neither is in the list, so the entry is not shown.
    QTest::newRow("only on another desktop")
        << app_entry("Panel", "OnlyShowIn=KDE;\n") << Kind::NOT_SHOWN << "Panel"
        << "Panel"
        << "" << none;
    QTest::newRow("only on this desktop, by its second name")
        << app_entry("Panel", "OnlyShowIn=KDE;Other;\n") << Kind::SHOWN << "Panel"
        << "Panel"
        << "" << none;
    QTest::newRow("not on this desktop")
        << app_entry("Panel", "NotShowIn=Test;\n") << Kind::NOT_SHOWN << "Panel"
        << "Panel"
        << "" << none;
    // The current desktops are tried in order: Test is found in OnlyShowIn and settles it, so
    // Other, which NotShowIn names, no longer matters.
    QTest::newRow("the first current desktop decides")
        << app_entry("Panel", "OnlyShowIn=Test;\nNotShowIn=Other;\n") << Kind::SHOWN << "Panel"
        << "Panel"
        << "" << none;
    QTest::newRow("TryExec found")
        << app_entry("Tool", "TryExec=present-tool\n") << Kind::SHOWN << "Tool"
        << "Tool"
        << "" << none;
    // Exec names a program that is there, so TryExec alone is the reason for the result.
    QTest::newRow("TryExec not found")
        << app_entry("Tool", "TryExec=missing-tool\n") << Kind::NOT_SHOWN << "Tool"
        << ""
        << "" << none;
    // Written out in full because app_entry() puts a program that exists into Exec.
    QTest::newRow("Exec not found")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Tool\nExec=missing-tool\n")
        << Kind::NOT_SHOWN << "Tool"
        << ""
        << "" << none;
    // The name is still read from an entry of another type, though the entry is not shown.
    QTest::newRow("a link, not an application")
        << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n")
        << Kind::NOT_SHOWN << "Site"
        << ""
        << "" << none;
    QTest::newRow("no Desktop Entry group")
        << QByteArray("[Other]\nType=Application\nName=Tool\nExec=present-tool\n")
        << Kind::NOT_SHOWN << ""
        << ""
        << "" << none;
    // The bytes FF and FE do not occur in UTF-8. The name is expected to be empty, not patched
    // with replacement characters.
    QTest::newRow("a name that is not UTF-8") << app_entry("Bad\xff\xfe") << Kind::NOT_SHOWN << ""
                                              << ""
                                              << "" << none;
    // The length is given because the bytes end in NULs: 1 + 3 + 3 + 3 = 10, where a plain C
    // string would stop after 7. The literal is split after \x7f since the E that follows is a hex
    // digit and would be taken into the escape.
    QTest::newRow("not a key file") << QByteArray("\x7f"
                                                  "ELF\x02\x01\x01\0\0\0",
                                                  10)
                                    << Kind::NOT_SHOWN << ""
                                    << ""
                                    << "" << none;
}

void TestDesktopEntries::entries_are_read_as_a_desktop_reads_them() {
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    const QString path = write_entry(system(1), "org.example.Tool.desktop", body);
    const Platform::DesktopEntry entry = Platform::read_desktop_entry(path);
    // Compared as numbers, so a mismatch prints the two values of the enum.
    QCOMPARE(int(entry.kind), int(kind));
    QTEST(entry.name, "name");
    // The remaining fields are checked for entries that are shown; QTEST compares a field with the
    // column of that name in the current row.
    if (entry.kind == Kind::SHOWN) {
        QTEST(entry.shown_name, "shown");
        QTEST(entry.generic_name, "generic");
        QTEST(entry.keywords, "keywords");
    }
}

// Whatever a file in the folders holds, reading it neither hangs, nor runs
// anything, nor takes more than the limit.
void TestDesktopEntries::hostile_files_are_read_safely() {
    // Made by hand because the pipe and the link below are created before write_entry() first
    // makes the folder.
    QDir().mkpath(system(1));
    const QString fifo = system(1) + "/fifo.desktop";
    // A pipe that nobody writes to: opening it for reading in the ordinary way would block, and
    // the test would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(int(Platform::read_desktop_entry(fifo).kind), int(Kind::NOT_SHOWN));

    const QString device = system(1) + "/zero.desktop";
    // A link to a device without an end: reading until the end of the file would not finish.
    QVERIFY(QFile::link("/dev/zero", device));
    QCOMPARE(int(Platform::read_desktop_entry(device).kind), int(Kind::NOT_SHOWN));

    // A valid entry apart from its length. The comment's value alone is as long as the limit, so
    // with the lines before it the file is over the limit, and its size is what rules it out.
    QByteArray huge = app_entry("Huge") + "Comment=";
    huge.append(QByteArray(Platform::MAX_DESKTOP_ENTRY_SIZE, 'x'));
    QCOMPARE(int(Platform::read_desktop_entry(write_entry(system(1), "huge.desktop", huge)).kind),
             int(Kind::NOT_SHOWN));

    // Shell characters anywhere are text: nothing is run to read them.
    const QString marker = bin_->path() + "/ran";
    // The text holds no backslash, so it must come back as the name unchanged; had a shell seen
    // either form of substitution, the marker file would exist.
    const QByteArray evil = "$(touch " + marker.toUtf8() + ") `touch " + marker.toUtf8() + "`;|&";
    const Platform::DesktopEntry shell = Platform::read_desktop_entry(write_entry(
        system(1), "shell.desktop",
        app_entry(evil, "TryExec=present-tool\nIcon=" + evil + "\nGenericName=" + evil + "\n")));
    QCOMPARE(int(shell.kind), int(Kind::SHOWN));
    QCOMPARE(shell.name, QString::fromUtf8(evil));
    QVERIFY(!QFileInfo::exists(marker));

    // A folder named like an entry is not one.
    QVERIFY(QDir().mkpath(system(1) + "/folder.desktop"));
    QCOMPARE(int(Platform::read_desktop_entry(system(1) + "/folder.desktop").kind),
             int(Kind::NOT_SHOWN));
}

void TestDesktopEntries::folders_follow_the_base_directory_rules_data() {
    QTest::addColumn<QByteArray>("data_home");
    QTest::addColumn<QByteArray>("data_dirs");
    // This table is filled before init() has made the temporary home, so the real path cannot be
    // written here; the test puts it in.
    QTest::addColumn<QStringList>("expected"); // "~" for the home folder

    QTest::newRow("defaults") << QByteArray() << QByteArray()
                              << QStringList{"~/.local/share/applications",
                                             "/usr/local/share/applications",
                                             "/usr/share/applications"};
    QTest::newRow("set") << QByteArray("/data/home") << QByteArray("/a:/b/")
                         << QStringList{"/data/home/applications", "/a/applications",
                                        "/b/applications"};
    // A relative XDG_DATA_HOME counts as not set. The list splits into "", "", /a, rel, /a/ and
    // /b: the empty and relative parts drop out, and /a/ is the same folder as /a, which leaves /a
    // and /b.
    QTest::newRow("relative and empty parts are ignored, doubles once")
        << QByteArray("relative") << QByteArray("::/a:rel:/a/:/b")
        << QStringList{"~/.local/share/applications", "/a/applications", "/b/applications"};
}

void TestDesktopEntries::folders_follow_the_base_directory_rules() {
    QFETCH(QByteArray, data_home);
    QFETCH(QByteArray, data_dirs);
    QFETCH(QStringList, expected);
    // These stand in for the values that init() set and end with the function, before cleanup()
    // drops its own.
    const ScopedEnv home("XDG_DATA_HOME", data_home);
    const ScopedEnv dirs("XDG_DATA_DIRS", data_dirs);
    expected.replaceInStrings(QRegularExpression("^~"), QDir::homePath());
    QCOMPARE(Platform::desktop_entry_folders(), expected);
}

// The first folder that has an ID decides it: a user's entry replaces the
// system's (also under another name), a hidden one removes it; IDs of
// subfolders join the path with "-"; links to folders are not followed.
void TestDesktopEntries::ids_shadowing_and_subfolders() {
    write_entry(system(1), "org.example.Files.desktop", app_entry("Files"));
    write_entry(system(2), "org.example.Files.desktop", app_entry("Old Files"));
    write_entry(user(), "org.example.Mail.desktop", app_entry("My Mail"));
    write_entry(system(1), "org.example.Mail.desktop", app_entry("Mail"));
    write_entry(user(), "org.example.Game.desktop", app_entry("Game", "Hidden=true\n"));
    write_entry(system(2), "org.example.Game.desktop", app_entry("Game"));
    // The subfolder and the file name make the ID kde-editor.desktop, the same as the file in sys1
    // on the next line, so sys1's "Editor First" is the one listed.
    write_entry(system(2) + "/kde", "editor.desktop", app_entry("Editor"));
    write_entry(system(1), "kde-editor.desktop", app_entry("Editor First"));
    // Not hidden but not to be shown either: it must be missing from the list as well.
    write_entry(system(2), "helper.desktop", app_entry("Helper", "NoDisplay=true\n"));
    write_entry(data_->path() + "/outside", "linked.desktop", app_entry("Linked"));
    // If the link were followed, this entry would turn up as an extra ID in the list.
    QVERIFY(QFile::link(data_->path() + "/outside", system(2) + "/linked"));
    // The content is a valid entry; the missing .desktop ending is what keeps it out.
    write_file(system(2) + "/notes.txt", app_entry("Not an entry"));

    Programs::internal::DesktopSource source;
    const auto changes = source.scan();
    QHash<QString, QString> listed; // id: name
    for (const auto& app : source.apps()) {
        listed.insert(app.id, app.facts.name);
    }
    const QHash<QString, QString> expected{{"org.example.Files.desktop", "Files"},
                                           {"org.example.Mail.desktop", "My Mail"},
                                           {"kde-editor.desktop", "Editor First"}};
    QCOMPARE(listed, expected);
    // For a source that has not been scanned before, the three listed apps are all new. Shadowed,
    // hidden and unshown entries are not reported as gone, as they were not listed earlier.
    QCOMPARE(changes.found.size(), size_t(3));
    QVERIFY(changes.gone.empty());
    // find() takes the path of the entry. In the key the space of "My Mail" becomes a plus sign,
    // and the ID follows without its .desktop ending.
    QCOMPARE(source.find(user() + "/org.example.Mail.desktop")->facts.key.key,
             QString("My+Mail#org.example.Mail"));
}

// A scan lists again only the folders that changed and reads again only the
// entries that changed; the changes name what came, what went and what was
// renamed, and the source tells when a scan is due.
void TestDesktopEntries::changes_are_followed_folder_by_folder() {
    const QString files = write_entry(system(1), "org.example.Files.desktop", app_entry("Files"));
    write_entry(system(2), "org.example.Mail.desktop", app_entry("Mail"));
    Programs::internal::DesktopSource source;
    QVERIFY(source.changed()); // never scanned
    QCOMPARE(source.scan().found.size(), size_t(2));
    QVERIFY(!source.changed());
    // found holds what is new since the previous scan, not the whole list, so a second scan with
    // nothing changed returns nothing.
    QVERIFY(source.scan().found.empty());

    // Dropped into the user's folder, which did not exist yet.
    write_entry(user(), "org.example.New.desktop", app_entry("New"));
    QVERIFY(source.changed());
    auto changes = source.scan();
    // One and not three: the two entries known from before are not reported again.
    QCOMPARE(changes.found.size(), size_t(1));
    QCOMPARE(changes.found.front()->facts.name, QString("New"));
    QVERIFY(!source.changed());

    // Written in place: the folder's times do not move, the watch tells.
    {
        // The block closes the file, so the new content is written out before the source is asked
        // about changes. Truncating keeps the same file in place, with no entry of the folder
        // added or removed.
        QFile file(files);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        file.write(app_entry("Files", "Name[de]=Dateien\n"));
    }
    QVERIFY(source.changed());
    changes = source.scan();
    // A rename is reported as a pair: the app under its old name in gone and under its new name in
    // found.
    QCOMPARE(changes.gone.size(), size_t(1));
    QCOMPARE(changes.gone.front()->facts.name, QString("Files"));
    QCOMPARE(changes.found.size(), size_t(1));
    QCOMPARE(changes.found.front()->facts.name, QString("Dateien"));

    // A user's entry now shadows the system's; then both go.
    write_entry(user(), "org.example.Mail.desktop", app_entry("Mail", "NoDisplay=true\n"));
    QVERIFY(source.changed());
    changes = source.scan();
    QCOMPARE(changes.gone.size(), size_t(1));
    QVERIFY(changes.found.empty());
    QVERIFY(QFile::remove(user() + "/org.example.Mail.desktop"));
    // With the user's file gone, the system's Mail has no entry in front of it and counts as newly
    // found.
    QCOMPARE(source.scan().found.size(), size_t(1)); // the system's again
    QVERIFY(QFile::remove(system(2) + "/org.example.Mail.desktop"));
    QVERIFY(QFile::remove(files));
    QVERIFY(source.changed());
    changes = source.scan();
    // Mail and Files go in one scan; "New" in the user's folder is the one app left.
    QCOMPARE(changes.gone.size(), size_t(2));
    QCOMPARE(source.apps().size(), size_t(1));

    // The watch names the entries that changed in a folder, once.
    Platform::FolderWatch watch;
    // The folder already exists because "New" was written there; watching starts before the two
    // files are written, so that both are noticed.
    QVERIFY(watch.add(user()));
    write_entry(user(), "a.desktop", app_entry("A"));
    write_entry(user(), "b.desktop", app_entry("B"));
    QStringList names = watch.take_changed().value(user());
    // Sorted because the test does not depend on the order in which the names are reported.
    names.sort();
    QCOMPARE(names, (QStringList{"a.desktop", "b.desktop"}));
    QVERIFY(watch.take_changed().isEmpty());
}

// Through the catalogue: the keys are made from the untranslated name and
// the ID, so that pins survive a change of language; the names shown are
// the user's; the first run fills the default categories from the entries'
// main categories; an entry added is seen by the status and listed.
void TestDesktopEntries::catalogue_keys_names_and_categories() {
    // GTK stands first but is not a main category; System is, and it leads to Utilities below.
    write_entry(system(1), "org.example.Files.desktop",
                app_entry("Files", "Name[de]=Dateien\nCategories=GTK;System;FileTools;\n"
                                   "GenericName=File Manager\nGenericName[de]=Dateiverwaltung\n"
                                   "Keywords[de]=Ordner;Dateien;Explorer;\n"));
    write_entry(system(1), "org.example.Player.desktop",
                app_entry("Player", "Categories=Audio;Player;\n"));
    write_entry(system(1), "chess.desktop", app_entry("Chess", "Categories=Game;BoardGame;\n"));
    write_entry(system(1), "odd+id.desktop", app_entry("Odd"));

    const AppData& data = Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QCOMPARE(data.appinfo.size(), 4);
    const AppEntry* files = data.appinfo.find("Files#org.example.Files");
    QVERIFY(files);
    QCOMPARE(files->name, QString("Dateien"));
    // Found by its untranslated name, its generic name and its keywords too
    // (the shown name once).
    QCOMPARE(files->altnames, (QStringList{"Files", "Dateiverwaltung", "Ordner", "Explorer"}));
    QCOMPARE(files->path, system(1) + "/org.example.Files.desktop");
    QCOMPARE(files->bundleid, std::optional<QString>("org.example.Files"));
    // The plus sign rules out the form of name and identifier, so the key is the whole ID, with
    // its .desktop ending.
    QVERIFY(data.appinfo.contains("odd+id.desktop")); // not an identifier: known by its ID
    QCOMPARE(members(data, "Utilities"), QStringList{"Files#org.example.Files"});
    QCOMPARE(members(data, "Entertainment"),
             (QStringList{"Chess#chess", "Player#org.example.Player"}));
    // Saved to disk so that the pin is still there after the reset below, which drops what is in
    // memory.
    Programs::app_data().pinned_apps = {"Files#org.example.Files"};
    QVERIFY(Programs::save_app_data());

    // Another language: the same keys, other names.
    {
        const ScopedEnv english("LANGUAGE", "en");
        // Stands for a new process: the record has to come from the disk and the entries have to
        // be read again, now in English.
        Programs::reset();
        QVERIFY(Programs::is_app_folders_recently_modified()); // a new process reads them
        const AppData& again = Programs::get_programs_menu_data(RebuildMode::FULL_REBUILD);
        QCOMPARE(again.appinfo.find("Files#org.example.Files")->name, QString("Files"));
        // The pin made under German still finds its app: the key holds the untranslated "Files",
        // not "Dateien".
        QCOMPARE(again.pinned_apps, QStringList{"Files#org.example.Files"});
    }

    // The language is German again. This update brings the catalogue level with the folders, so
    // that the next check starts from "nothing changed" and the new entry alone can alter it.
    Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(!Programs::is_app_folders_recently_modified());
    // The user's folder did not exist until now, so an app in a folder that has just appeared must
    // be noticed too.
    write_entry(user(), "org.example.Notes.desktop", app_entry("Notes", "Categories=Office;\n"));
    QVERIFY(Programs::is_app_folders_recently_modified());
    const AppData& updated = Programs::get_programs_menu_data(RebuildMode::UPDATE);
    QVERIFY(updated.appinfo.contains("Notes#org.example.Notes"));
    QVERIFY(members(updated, "Productivity").contains("Notes#org.example.Notes"));
    QVERIFY(!Programs::is_app_folders_recently_modified());
}

// The entry's Exec line with its field codes, in its Path, never through a
// shell; its actions; a D-Bus activatable entry with no bus to ask is
// started from its Exec line; the launch is recent.
void TestDesktopEntries::launching_follows_the_entry() {
    const QString work = data_->path() + "/work";
    QVERIFY(QDir().mkpath(work));
    const QString marker = bin_->path() + "/ran";
    // The replacement touches the main Exec line and not the action's, which runs "record"
    // already. The C++ literal writes \\$HOME into the file: the entry's string rules make that
    // \$HOME, and the quoting rules of Exec make it $HOME, passed on as text.
    const QString path = write_entry(
        system(1), "org.example.Rec.desktop",
        app_entry("Rec", "Name[de]=Rekorder\nIcon=rec-icon\nPath=" + work.toUtf8() +
                             "\nActions=new-window;missing;\n"
                             "[Desktop Action new-window]\nName=New Window\n"
                             "Name[de]=Neues Fenster\nExec=record --new-window %U\n")
            .replace("Exec=present-tool", "Exec=record %U %f --name %c %k %i \"two words\" "
                                          "\"$(touch " +
                                              marker.toUtf8() + ")\" \\\\$HOME 100%%"));
    // The first line is the working folder and the arguments follow; skipping empty parts drops
    // the piece after the last line end.
    const auto calls = [this] {
        const QByteArray text = read_file(log());
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    };

    QString error;
    QVERIFY2(Platform::launch_desktop_entry(path, {}, &error), qPrintable(error));
    // The launched program runs on its own, so its log may appear after the launch has returned;
    // the same wait follows the later launches.
    QTRY_VERIFY(QFileInfo::exists(log()));
    // With no files given, %U and %f vanish without leaving an empty argument. %c is the
    // translated name, %k the path of the entry, %i becomes the two arguments --icon and rec-icon,
    // and %% a single percent sign. The first item shows that Path was the working folder.
    QCOMPARE(calls(), (QStringList{work, "--name", "Rekorder", path, "--icon", "rec-icon",
                                   "two words", "$(touch " + marker + ")", "$HOME", "100%"}));
    QVERIFY(!QFileInfo::exists(marker));

    const QList<Platform::DesktopAction> actions = Platform::desktop_entry_actions(path);
    QCOMPARE(actions.size(), 1); // "missing" has no group
    QCOMPARE(actions.front().id, QString("new-window"));
    QCOMPARE(actions.front().name, QString("Neues Fenster"));
    // The old log has to go before another launch, or the wait that follows would end at once with
    // the previous call's content.
    QVERIFY(QFile::remove(log()));
    QVERIFY(Platform::launch_desktop_entry(path, "new-window", &error));
    QTRY_VERIFY(QFileInfo::exists(log()));
    // The working folder is skipped. %U again adds nothing, so the action's own option is the only
    // argument.
    QCOMPARE(calls().mid(1), QStringList{"--new-window"});
    // "missing" is listed under Actions but has no group, so there is no command to run and the
    // launch reports failure.
    QVERIFY(!Platform::launch_desktop_entry(path, "missing", &error));

    // In a terminal: the first terminal found on the PATH runs the command.
    {
        const QString terminal_log = bin_->path() + "/terminal.log";
        const QByteArray fake = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                terminal_log.toUtf8() + ".part\" && /bin/mv \"" +
                                terminal_log.toUtf8() + ".part\" \"" + terminal_log.toUtf8() +
                                "\"\n";
        write_script(bin_->path() + "/x-terminal-emulator", fake);
        write_script(bin_->path() + "/xterm", fake);
        const QString in_terminal = write_entry(
            system(1), "org.example.Term.desktop",
            app_entry("Term", "Terminal=true\n").replace("present-tool", "record --in-terminal"));
        // With the test's folder alone on the PATH, a real terminal on the machine cannot be
        // picked instead of the two scripts.
        const ScopedEnv only_ours("PATH", bin_->path().toUtf8());
        QVERIFY(!Platform::desktop_entry_lacks_terminal(in_terminal));
        QVERIFY2(Platform::launch_desktop_entry(in_terminal, {}, &error), qPrintable(error));
        QTRY_VERIFY(QFileInfo::exists(terminal_log));
        const QStringList words =
            QString::fromUtf8(read_file(terminal_log)).split('\n', Qt::SkipEmptyParts);
        // At least one word must come before the command. What a terminal needs in front of it
        // depends on which one was found, so just the last two words are compared.
        QVERIFY2(words.size() >= 3, qPrintable(words.join(' ')));
        QCOMPARE(words.mid(words.size() - 2), (QStringList{"record", "--in-terminal"}));

        // With no terminal there, the catalogue says so before it tries.
        QVERIFY(QFile::remove(bin_->path() + "/x-terminal-emulator"));
        QVERIFY(QFile::remove(bin_->path() + "/xterm"));
        QVERIFY(Platform::desktop_entry_lacks_terminal(in_terminal));
        // The PATH still has no terminal here, but this entry does not ask for one.
        QVERIFY(!Platform::desktop_entry_lacks_terminal(path)); // no terminal asked for
    }

    // D-Bus activatable, and no bus reachable: its Exec line.
    const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const QString activatable = write_entry(
        system(1), "org.example.Bus.desktop",
        app_entry("Bus", "DBusActivatable=true\n").replace("present-tool", "record --from-exec"));
    QVERIFY(QFile::remove(log()));
    QVERIFY(Platform::launch_desktop_entry(activatable, {}, &error));
    QTRY_VERIFY(QFileInfo::exists(log()));
    QCOMPARE(calls().mid(1), QStringList{"--from-exec"});

    // Through the catalogue: recent, and a gone entry is not installed.
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);
    QVERIFY(QFile::remove(log()));
    QCOMPARE(Programs::launch("Rec#org.example.Rec"), LaunchOutcome::STARTED);
    QTRY_VERIFY(QFileInfo::exists(log()));
    // The latest launch comes first. value(0) gives an empty string for an empty list, so a launch
    // that was not noted fails the comparison instead of reading out of range.
    QCOMPARE(Programs::app_record().recent.value(0), QString("Rec#org.example.Rec"));
    QVERIFY(QFile::remove(activatable));
    // The catalogue was built with this entry, so the missing file has to be noticed at the launch
    // itself.
    QCOMPARE(Programs::launch("Bus#org.example.Bus"), LaunchOutcome::NOT_INSTALLED);
    // An app for a terminal, and no terminal: said before anything is tried.
    const ScopedEnv no_terminal("PATH", bin_->path().toUtf8());
    QCOMPARE(Programs::launch("Term#org.example.Term"), LaunchOutcome::NO_TERMINAL);
}

// With a session bus, a D-Bus activatable entry is activated by its name
// (org.example.Act.desktop is the app org.example.Act at /org/example/Act)
// and its Exec line is not run; with no app of that name on the bus, the
// call fails and the Exec line starts it.
void TestDesktopEntries::activatable_entries_are_activated_over_the_bus() {
    QProcess daemon;
    // A private bus for this test. --nofork keeps the daemon a child of this process, so that
    // killing it ends the bus; --print-address=1 writes the address to standard output, where it
    // is read below.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000)) {
        QSKIP("needs dbus-daemon");
    }
    QTRY_VERIFY(daemon.canReadLine());
    const QByteArray address = daemon.readLine().trimmed();
    const ScopedEnv bus_address("DBUS_SESSION_BUS_ADDRESS", address);
    // Scope guards run in reverse order of declaration, so the one below closes the connection and
    // ends the thread before this one stops the bus.
    const auto stop = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished(5000);
    });

    // A connection of its own, under its own name, made straight to the private address.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), "app");
    QVERIFY(bus.isConnected());
    ActivatableApp app;
    QThread thread;
    // Registered first (the bus gives the object a child of its own), then
    // moved: its calls come on its thread.
    QVERIFY(bus.registerVirtualObject("/org/example/Act", &app));
    thread.start();
    // On its own thread the object can answer while the test's thread is busy inside the launch,
    // so a launch that waits for the reply there can get it.
    app.moveToThread(&thread);
    // The object is unregistered and the connection closed first, so that no new calls come in;
    // then the thread is ended and waited for, because a QThread must not be destroyed while it
    // runs.
    const auto end = qScopeGuard([&] {
        QDBusConnection("app").unregisterObject("/org/example/Act");
        QDBusConnection::disconnectFromBus("app");
        thread.quit();
        thread.wait();
    });
    // The name is taken last, when the object is in place on its running thread, so a call sent to
    // the name finds something to answer it.
    QVERIFY(bus.registerService("org.example.Act"));

    const QString activatable = write_entry(
        system(1), "org.example.Act.desktop",
        app_entry("Act", "DBusActivatable=true\n").replace("present-tool", "record --from-exec"));
    QString error;
    QVERIFY2(Platform::launch_desktop_entry(activatable, {}, &error), qPrintable(error));
    QTRY_COMPARE(app.activations.loadAcquire(), 1);
    // An absence cannot be waited for, so the test gives a wrongly started Exec line some time to
    // write its log before it checks that there is none.
    QTest::qWait(200); // no Exec line follows an answered activation
    QVERIFY(!QFileInfo::exists(log()));

    // No app of that name: started from its Exec line.
    const QString other = write_entry(
        system(1), "org.example.Gone.desktop",
        app_entry("Gone", "DBusActivatable=true\n").replace("present-tool", "record --from-exec"));
    QVERIFY2(Platform::launch_desktop_entry(other, {}, &error), qPrintable(error));
    // Longer than the default wait: the call over the bus has to fail before the Exec line is
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log()), 10000);
    QCOMPARE(QString::fromUtf8(read_file(log())).split('\n', Qt::SkipEmptyParts).mid(1),
             QStringList{"--from-exec"});
    // The count has not moved, so the second launch did not reach the first app.
    QCOMPARE(app.activations.loadAcquire(), 1);
}

// The expected paths are relative because the table is filled before init() has made the data
// folder; theme_icons() builds the files they point to.
void TestDesktopEntries::theme_icons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("expected"); // below the data folder; empty for none

    QTest::newRow("exact size") << "files" << 64 << "hicolor"
                                << "sys1/icons/hicolor/64x64/apps/files.png";
    // The theme has this icon at 48 and 64; 64 is nearer to 128, by 64 against 80.
    QTest::newRow("closest size") << "files" << 128 << "hicolor"
                                  << "sys1/icons/hicolor/64x64/apps/files.png";
    // The folder is declared for sizes from 8 to 512, which takes in 128. The icon lies under sys2
    // while the theme's index is under sys1: one theme may be spread over several data folders.
    QTest::newRow("scalable") << "mail" << 128 << "hicolor"
                              << "sys2/icons/hicolor/scalable/apps/mail.svg";
    QTest::newRow("the theme first") << "files" << 64 << "Test"
                                     << "sys1/icons/Test/64x64/apps/files.png";
    // The search goes from Test to Parent, neither of which has the icon, and ends in hicolor.
    QTest::newRow("inherited, then hicolor") << "mail" << 64 << "Test"
                                             << "sys2/icons/hicolor/scalable/apps/mail.svg";
    QTest::newRow("an unknown theme falls back to hicolor")
        << "files" << 64 << "Nowhere"
        << "sys1/icons/hicolor/64x64/apps/files.png";
    QTest::newRow("unthemed, XPM") << "old" << 64 << "hicolor"
                                   << "sys2/icons/old.xpm";
    // The ending is not part of the icon's name: "files.png" must find what "files" finds, not
    // look for files.png.png.
    QTest::newRow("named with its extension") << "files.png" << 64 << "hicolor"
                                              << "sys1/icons/hicolor/64x64/apps/files.png";
    QTest::newRow("not found") << "nothing" << 64 << "hicolor"
                               << "";
    QTest::newRow("a path out of the folders") << "../../../etc/passwd" << 64 << "hicolor"
                                               << "";
    // The name is not followed out of the icons folder as a path; the search goes on with hicolor,
    // as it does for a theme that does not exist.
    QTest::newRow("a theme name out of the folders") << "files" << 64 << "../sys1"
                                                     << "sys1/icons/hicolor/64x64/apps/files.png";
}

void TestDesktopEntries::theme_icons() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, theme);
    QFETCH(QString, expected);
    const QString root = data_->path();
    // The sizes and types here are what the rows are worked out from: two fixed folders, and a
    // scalable one for 8 to 512.
    write_file(root + "/sys1/icons/hicolor/index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,64x64/apps,scalable/apps\n"
               "[48x48/apps]\nSize=48\nType=Fixed\n[64x64/apps]\nSize=64\nType=Fixed\n"
               "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    write_png_icon(root + "/sys1/icons/hicolor/48x48/apps/files.png", 48, Qt::red);
    write_png_icon(root + "/sys1/icons/hicolor/64x64/apps/files.png", 64, Qt::red);
    write_file(root + "/sys2/icons/hicolor/scalable/apps/mail.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
               "<rect width='16' height='16' fill='#0000ff'/></svg>");
    write_file(root + "/sys1/icons/Test/index.theme",
               "[Icon Theme]\nName=Test\nInherits=Parent\nDirectories=64x64/apps\n"
               "[64x64/apps]\nSize=64\nType=Threshold\n");
    write_png_icon(root + "/sys1/icons/Test/64x64/apps/files.png", 64, Qt::green);
    // Test inherits Parent and Parent inherits Test: the search has to notice a theme it has
    // already visited, or it would go round without end.
    write_file(root + "/sys1/icons/Parent/index.theme",
               "[Icon Theme]\nName=Parent\nInherits=Test\nDirectories=\n");
    write_file(root + "/sys2/icons/old.xpm", "/* XPM */\n");
    // Called after the files are written, so that what was remembered of themes from an earlier
    // row, whose folder is gone, does not decide this one.
    Platform::forget_theme_icons();
    QCOMPARE(Platform::find_theme_icon(name, size, theme),
             expected.isEmpty() ? QString() : root + "/" + expected);
}

// The catalogue's icon files of a desktop app: both sizes from the theme
// (an SVG drawn at each), the default icon when the theme has none.
void TestDesktopEntries::catalogue_icons_come_from_the_theme() {
    // The scalable folder is the theme's only one, so both sizes below must come from the same
    // SVG.
    write_file(data_->path() + "/sys1/icons/hicolor/index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n"
               "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    write_file(data_->path() + "/sys1/icons/hicolor/scalable/apps/org.example.Files.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
               "<rect width='16' height='16' fill='#0000ff'/></svg>");
    write_entry(system(1), "org.example.Files.desktop",
                app_entry("Files", "Icon=org.example.Files\n"));
    // The entry names an icon that the theme does not have, which leads to the default icon
    // checked at the end.
    write_entry(system(1), "org.example.Plain.desktop", app_entry("Plain", "Icon=no-such-icon\n"));
    Programs::get_programs_menu_data(RebuildMode::NO_REBUILD);

    const AppIcon icon = Programs::get_app_icon("Files#org.example.Files", false);
    // The SVG's own size is 16 by 16, so 128 and 64 show that it was drawn for each file instead
    // of being kept at its own size.
    QCOMPARE(QImage(icon.path_2x).size(), QSize(128, 128));
    QCOMPARE(QImage(icon.std_path).size(), QSize(64, 64));
    // The rectangle fills the whole image with #0000ff, so the centre must be exactly this blue at
    // both sizes; an empty drawing of the right size would fail here.
    QCOMPARE(centre_of(icon.path_2x), QColor(Qt::blue));
    QCOMPARE(centre_of(icon.std_path), QColor(Qt::blue));
    QCOMPARE(Programs::get_app_icon("Plain#org.example.Plain", false).std_path,
             Programs::get_default_icon_path());
}

QTEST_MAIN(TestDesktopEntries)
#include "tst_desktop_entries.moc"
