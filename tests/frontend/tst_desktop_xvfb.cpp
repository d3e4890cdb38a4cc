// The menu of a Linux desktop's own apps under a real X server with real
// input: the desktop entries of the XDG folders listed with their theme
// icons, a click that starts one as its entry says, its action from the
// context menu, the start told to the window manager, and an entry dropped
// into the user's folder seen at the next opening.

#include "MenuXvfb.h"

#include <xcb/xcb.h>

using namespace MenuXvfb;

namespace {

// The text in more follows straight after the Exec line, so it can add keys to the main group or
// open a group of its own; it has to bring its own line ends. Without it the entry is just the
// four lines up to Exec.
QByteArray entry(const QByteArray& name, const QByteArray& exec, const QByteArray& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

} // namespace

// Qt Test runs the slots in the order declared here, and they share one menu and one set of
// entries. The test that adds to the user's folder comes last, since it takes Blue Tool out of the
// list the earlier ones expect.
class TestDesktopXvfb : public QObject, public MenuUnderX {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { endMenu(); }
    void cleanup() { closeMenu(); }
    void entries_are_listed_with_their_theme_icons();
    void a_click_starts_the_entry();
    void an_action_starts_from_the_context_menu();
    void a_start_is_told_to_the_window_manager();
    void a_new_entry_shows_at_the_next_opening();

private:
    QString applications() const { return data_.path() + "/share/applications"; }
    QString user_applications() const { return machine_.home(".local/share/applications"); }
    // The script writes a ".part" file and renames it to this path, so once the path exists its
    // content is whole. The tests rely on that: they wait for the file to exist, then read it
    // once.
    QString log() const { return bin_.path() + "/calls.log"; }
    QString id_log() const { return bin_.path() + "/startup-id.log"; }
    // The first line is the working folder, the rest are the arguments, so callers compare from
    // mid(1). Empty lines are skipped, which means an empty argument would not show up here.
    QStringList calls() const {
        return QString::fromUtf8(read_file(log())).split('\n', Qt::SkipEmptyParts);
    }
    // A check that fails in here returns from this helper only, not from the test that called it.
    // The tests therefore wait for the rows they need themselves.
    void openAllApps() {
        click_at(icon());
        QTRY_VERIFY(window_->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        click_at(centre_of(view()->selectorButton(MenuPane::AllApps)));
        QTRY_VERIFY(view()->allAppsView()->isVisible());
    }
    // Names come in the model's row order, so comparing the list checks the sorting as well as the
    // content.
    QStringList shownNames() {
        QStringList names;
        QAbstractItemModel* model = view()->allAppsView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.append(model->index(row, 0).data(Qt::DisplayRole).toString());
        }
        return names;
    }
    // Gives the middle of the row in screen coordinates, as a real click needs them. The list is
    // scrolled first, because a row out of view has its rectangle outside the viewport. A name not
    // listed gives a null point, which callers wait out with isNull() before they click.
    QPoint rowOf(const QString& name) {
        QListView* list = view()->allAppsView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(Qt::DisplayRole).toString() == name) {
                list->scrollTo(index);
                return list->viewport()->mapToGlobal(list->visualRect(index).center());
            }
        }
        return {};
    }

    QTemporaryDir data_;
    QTemporaryDir bin_;
    // Held as a member so that the settings outlast the function that makes them. Declared after
    // the two folders, it is destroyed before them.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

void TestDesktopXvfb::initTestCase() {
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs a real X server (tests/support/run-under-xvfb)");
    }
    // A recording program: its working folder, then each argument on a line.
    write_script(bin_.path() + "/record",
                 "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + log().toUtf8() +
                     ".part\" && mv \"" + log().toUtf8() + ".part\" \"" + log().toUtf8() + "\"\n");
    // Another: the startup ID it was given.
    write_script(bin_.path() + "/record-id", "printf '%s' \"$DESKTOP_STARTUP_ID\" > \"" +
                                                 id_log().toUtf8() + ".part\" && mv \"" +
                                                 id_log().toUtf8() + ".part\" \"" +
                                                 id_log().toUtf8() + "\"\n");
    QDir().mkpath(applications());
    // Notify Tool and Quiet Tool run the same program and differ in StartupNotify, so a difference
    // in the recorded ID comes from that key.
    write_file(applications() + "/org.example.Notify.desktop",
               entry("Notify Tool", "record-id", "StartupNotify=true\nIcon=org.example.Red\n"));
    write_file(applications() + "/org.example.Quiet.desktop", entry("Quiet Tool", "record-id"));
    // "again" in Actions is the name that ties the key to its group, and the context menu test
    // looks the action up by it.
    write_file(applications() + "/org.example.Red.desktop",
               entry("Red Tool", "record --red %U",
                     "Icon=org.example.Red\nActions=again;\n"
                     "[Desktop Action again]\nName=Open Again\nExec=record --again\n"));
    write_file(applications() + "/org.example.Blue.desktop",
               entry("Blue Tool", "record --blue %F", "Icon=org.example.Blue\n"));
    // Never expected in a list: the exact comparisons of the shown names fail if NoDisplay is
    // ignored.
    write_file(applications() + "/org.example.Hidden.desktop",
               entry("Hidden Tool", "record", "NoDisplay=true\n"));
    const QString icons = data_.path() + "/share/icons/hicolor";
    write_file(icons + "/index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=64x64/apps,scalable/apps\n"
               "[64x64/apps]\nSize=64\nType=Fixed\n"
               "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    // The red icon exists at 64 pixels only and the blue one is an SVG of 16, while the test
    // expects both at 128: each has to be scaled up, not just copied.
    QDir().mkpath(icons + "/64x64/apps");
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(icons + "/64x64/apps/org.example.Red.png"));
    QDir().mkpath(icons + "/scalable/apps");
    write_file(icons + "/scalable/apps/org.example.Blue.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
               "<rect width='16' height='16' fill='#0000ff'/></svg>");

    startMenu({}, [this] {
        env_.push_back(std::make_unique<ScopedEnv>("OMBRIX_SYSROOT", QByteArray()));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", QByteArray()));
        // Replaces the system's folders instead of adding to them; otherwise the applications
        // installed on the test machine would join the list and break the exact comparisons.
        env_.push_back(
            std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (data_.path() + "/share").toUtf8()));
        // The Exec lines name bare programs, so the folder of the scripts goes first. The old PATH
        // stays behind it, as the scripts themselves call mv.
        env_.push_back(
            std::make_unique<ScopedEnv>("PATH", bin_.path().toUtf8() + ":" + qgetenv("PATH")));
    });
}

void TestDesktopXvfb::entries_are_listed_with_their_theme_icons() {
    openAllApps();
    QTRY_COMPARE(shownNames(), (QStringList{"Blue Tool", "Notify Tool", "Quiet Tool", "Red Tool"}));
    // The icons, made in the background from the theme (an SVG drawn at the size).
    const auto icon_colour = [this](int row) {
        const auto item = view()->allAppsView()->model()->index(row, 0).data(MenuRoles::Item);
        // rows: Blue, Notify, Quiet, Red
        const QImage image(item.value<TreeItem>().iconPath2x.value_or(QString()));
        return image.size() == QSize(128, 128) ? image.pixelColor(64, 64) : QColor();
    };
    QTRY_COMPARE_WITH_TIMEOUT(icon_colour(0), QColor(Qt::blue), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(icon_colour(3), QColor(Qt::red), 10000);
    // And the window shows them: the row's icon is painted in its colour.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QListView* list = view()->allAppsView();
            const QRect row = list->visualRect(list->model()->index(3, 0));
            const QImage shot = list->viewport()->grab(row).toImage();
            // Looks along the middle line of the row, in its first 40 pixels, for one that is
            // nearly pure red. The bounds allow for smoothing, yet a white background
            // (255,255,255) fails on green and blue.
            for (int x = 0; x < std::min(40, shot.width()); ++x) {
                const QColor c = shot.pixelColor(x, shot.height() / 2);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    return true;
                }
            }
            return false;
        }(),
        10000);
}

void TestDesktopXvfb::a_click_starts_the_entry() {
    // A log left by an earlier test would end the wait below before this click had started
    // anything.
    QFile::remove(log());
    openAllApps();
    QTRY_VERIFY(!rowOf("Red Tool").isNull());
    click_at(rowOf("Red Tool"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log()), 10000);
    QCOMPARE(calls().mid(1), QStringList{"--red"}); // no files: %U is dropped
    // The menu has to be gone before it is opened again: openAllApps() first waits for a visible
    // window, and one still closing would pass for the new one.
    QTRY_VERIFY(!window_->isVisible());
    openAllApps(); // the next opening has it in Recent Apps
    QTRY_COMPARE(app_->viewModel()->recentAppsMenuData().value(0).name, QString("Red Tool"));
}

void TestDesktopXvfb::an_action_starts_from_the_context_menu() {
    QFile::remove(log());
    openAllApps();
    QTRY_VERIFY(!rowOf("Red Tool").isNull());
    xdotool({"mousemove", QString::number(rowOf("Red Tool").x()),
             QString::number(rowOf("Red Tool").y()), "click", "3"});
    QMenu* menu = nullptr;
    // The active popup may be none or a widget of another kind; the cast gives null for both, and
    // the check is tried again until the context menu is up.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QAction* again = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toString() == "again") {
            again = action;
        }
    }
    QVERIFY(again);
    QCOMPARE(again->text(), QString("Open Again"));
    // The action's rectangle is in the menu's own coordinates, the click in those of the screen.
    click_at(menu->mapToGlobal(menu->actionGeometry(again).center()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log()), 10000);
    QCOMPARE(calls().mid(1), QStringList{"--again"});
}

// An entry that says it ends a start notice (StartupNotify) is started
// with DESKTOP_STARTUP_ID, and the window manager is told of the start with
// that ID first; one that does not gets none.
void TestDesktopXvfb::a_start_is_told_to_the_window_manager() {
    // A connection of the test's own, opened before the click so that the messages queue up on it
    // however late they are read. xcb_connect() does not return null on failure; the error has to
    // be asked for.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(x));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Start messages are sent to the root window for clients that select property changes there,
    // so without this mask none would arrive.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const auto atom = [x](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    xcb_flush(x);
    QByteArray message; // the first message, whole
    // Each client message carries 20 bytes, and the text ends at its first zero byte. A text of 50
    // bytes and its zero come as one BEGIN and two more, the last filled up with zeros. Once the
    // text ends in a zero, or a second BEGIN comes, nothing further is added. The result is true
    // when the text is whole; what was read stays in message between calls.
    const auto read_messages = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The top bit marks an event sent by another client, as these are, and has to be
            // masked off before the type is compared.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
                if ((client->type == begin && message.isEmpty()) ||
                    (client->type == more && !message.isEmpty() && !message.endsWith('\0'))) {
                    message.append(reinterpret_cast<const char*>(client->data.data8), 20);
                }
            }
            std::free(event);
        }
        return message.contains('\0');
    };

    QFile::remove(id_log());
    openAllApps();
    QTRY_VERIFY(!rowOf("Notify Tool").isNull());
    click_at(rowOf("Notify Tool"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(id_log()), 10000);
    const QByteArray id = read_file(id_log());
    QVERIFY(id.startsWith("ombrix-"));
    QTRY_VERIFY_WITH_TIMEOUT(read_messages(), 5000);
    const QByteArray text = message.left(message.indexOf('\0'));
    // The ID the program found in its environment has to be the very one announced, or the window
    // manager could not match the two.
    QVERIFY2(text.startsWith("new: ID=\"" + id + "\" NAME=\"Notify Tool\""), text.constData());
    QVERIFY2(text.contains(" APPLICATION_ID=\"" + QFile::encodeName(applications()) +
                           "/org.example.Notify.desktop\""),
             text.constData());
    xcb_disconnect(x);

    QFile::remove(id_log());
    openAllApps();
    QTRY_VERIFY(!rowOf("Quiet Tool").isNull());
    click_at(rowOf("Quiet Tool"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(id_log()), 10000);
    // With no ID set the script still creates its file, only empty, so the wait above ends and
    // emptiness is the proof.
    QCOMPARE(read_file(id_log()), QByteArray());
}

void TestDesktopXvfb::a_new_entry_shows_at_the_next_opening() {
    openAllApps();
    QTRY_COMPARE(shownNames(), (QStringList{"Blue Tool", "Notify Tool", "Quiet Tool", "Red Tool"}));
    key("Escape");
    QTRY_VERIFY(!window_->isVisible());
    // The user's folder did not exist; a user's entry also hides the system's.
    QDir().mkpath(user_applications());
    write_file(user_applications() + "/org.example.Green.desktop", entry("Green Tool", "record"));
    // The same file name as the system's entry is what makes this one take its place; Hidden=true
    // then removes it. Four names less Blue Tool plus Green Tool leave four.
    write_file(user_applications() + "/org.example.Blue.desktop",
               entry("Blue Tool", "record", "Hidden=true\n"));
    openAllApps();
    QTRY_COMPARE(shownNames(),
                 (QStringList{"Green Tool", "Notify Tool", "Quiet Tool", "Red Tool"}));
}

QTEST_MAIN(TestDesktopXvfb)
#include "tst_desktop_xvfb.moc"
