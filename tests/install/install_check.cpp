// The install check's eyes on what it cannot read from a shell: the desktop
// entry as GLib (GNOME and the desktops built on it) loads it, the icons as
// images, and an answer of the installed back end.
//
//   install_check entry <file.desktop>   what GLib's loader makes of it, a "key=value" a line
//   install_check argv <file.desktop> <group>   the arguments of the group's Exec, one a line
//   install_check icon <file> <size|scalable>   a PNG of size x size or an SVG, something drawn
//   install_check ask <port> <token file> <request id>   the back end's answer to one request

#include "RawClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <gio/gdesktopappinfo.h>
#include <glib.h>

namespace {

// The format must hold exactly one %s, which takes what. The result is the exit status 1, so a
// caller can report and leave in one return.
int fail(const char* format, const char* what) {
    std::fprintf(stderr, "install_check: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    return 1;
}

// A null value prints as an empty one, so a key the desktop entry lacks still gets its line:
// "comment=".
void line(const char* key, const char* value) {
    std::printf("%s=%s\n", key, value ? value : "");
}

// Prints the arguments of an Exec value as GLib splits it, each under the key.
bool print_argv(const char* key, const char* exec) {
    gchar** argv = nullptr;
    GError* error = nullptr;
    // GLib splits by shell quoting and leaves field codes alone: app --open "a b" %U gives app,
    // --open, a b and %U. It also refuses an empty string. With a null exec the parser is not
    // called and error stays null, which the message below allows for.
    if (!exec || !g_shell_parse_argv(exec, nullptr, &argv, &error)) {
        std::fprintf(stderr, "install_check: cannot split Exec '%s': %s\n", exec ? exec : "",
                     error ? error->message : "no Exec");
        g_clear_error(&error);
        return false;
    }
    for (gchar** arg = argv; *arg; ++arg) {
        line(key, *arg);
    }
    // Frees the strings and the array; the failing path above has no array to free.
    g_strfreev(argv);
    return true;
}

int entry(const char* path) {
    // GLib also returns null when the program that Exec names is not found, so the entry has to be
    // checked where the application is installed.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path);
    if (!info) {
        return fail("GLib does not load '%s' as an application", path);
    }
    GAppInfo* app = G_APP_INFO(info);
    line("name", g_app_info_get_name(app));
    line("generic-name", g_desktop_app_info_get_generic_name(info));
    line("comment", g_app_info_get_description(app));
    line("executable", g_app_info_get_executable(app));
    // The icon belongs to info and is not released here, while the text made from it is ours to
    // free. Both may be null.
    GIcon* icon = g_app_info_get_icon(app);
    gchar* icon_text = icon ? g_icon_to_string(icon) : nullptr;
    line("icon", icon_text);
    g_free(icon_text);
    line("categories", g_desktop_app_info_get_categories(info));
    line("startup-wm-class", g_desktop_app_info_get_startup_wm_class(info));
    line("should-show", g_app_info_should_show(app) ? "true" : "false");
    line("terminal", g_desktop_app_info_get_boolean(info, "Terminal") ? "true" : "false");
    // A failed split is remembered rather than returned, so one run still prints the actions and
    // reports each bad Exec.
    bool ok = print_argv("exec", g_app_info_get_commandline(app));

    // GDesktopAppInfo gives an action's name but not its Exec, so the same file is read a second
    // time as plain keys.
    GKeyFile* keys = g_key_file_new();
    if (!g_key_file_load_from_file(keys, path, G_KEY_FILE_NONE, nullptr)) {
        g_key_file_free(keys);
        g_object_unref(info);
        return fail("cannot read '%s' as a key file", path);
    }
    // The list ends with a null and belongs to info, which must therefore live until the loop is
    // done.
    for (const gchar* const* action = g_desktop_app_info_list_actions(info); *action; ++action) {
        gchar* name = g_desktop_app_info_get_action_name(info, *action);
        const QByteArray prefix = QByteArray("action.") + *action;
        line((prefix + ".name").constData(), name);
        g_free(name);
        const QByteArray group = QByteArray("Desktop Action ") + *action;
        gchar* exec = g_key_file_get_string(keys, group.constData(), "Exec", nullptr);
        // print_argv stands before ok: the other way round, && would skip the remaining actions
        // after the first failure.
        ok = print_argv((prefix + ".exec").constData(), exec) && ok;
        g_free(exec);
    }
    g_key_file_free(keys);
    g_object_unref(info);
    return ok ? 0 : 1;
}

// Reads the group directly, without the application loader, so it works for any group with an
// Exec. A missing group or key gives a null exec, which print_argv reports as "no Exec".
int argv_of(const char* path, const char* group) {
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys, path, G_KEY_FILE_NONE, &error)) {
        g_key_file_free(keys);
        // The message belongs to error, so it is printed before error is freed and the status is
        // kept meanwhile.
        const int status = fail("cannot read the key file: %s", error->message);
        g_error_free(error);
        return status;
    }
    gchar* exec = g_key_file_get_string(keys, group, "Exec", nullptr);
    const bool ok = print_argv("exec", exec);
    g_free(exec);
    g_key_file_free(keys);
    return ok ? 0 : 1;
}

// Something is drawn: not every pixel is transparent.
bool drawn(const QImage& image) {
    // One pixel with some alpha is enough; an image without pixels counts as not drawn.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

int icon(int argc, char** argv) {
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QByteArray size = argv[3];
    // Qt picks its platform plugin while the application object is built, so this must come first;
    // offscreen lets the check run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (size == "scalable") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail("cannot read '%s'", argv[2]);
        }
        const QByteArray svg = file.readAll();
        QSvgRenderer renderer(svg);
        // The renderer also accepts compressed SVG; the search for "<svg" in the raw bytes turns
        // that down.
        if (!svg.contains("<svg") || !renderer.isValid()) {
            return fail("'%s' is not an SVG image", argv[2]);
        }
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which drawn() could take for a picture.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        return drawn(image) ? 0 : fail("'%s' draws nothing", argv[2]);
    }
    QImageReader reader(path);
    // The format is empty when no image can be read, so a missing file ends here too.
    if (reader.format() != "png") {
        return fail("'%s' is not a PNG image", argv[2]);
    }
    const QImage image = reader.read();
    const int wanted = size.toInt();
    // A size that is not a number becomes 0, the width and height of a failed read; the null test
    // keeps those two from matching.
    if (image.isNull() || image.width() != wanted || image.height() != wanted) {
        std::fprintf(stderr, "install_check: '%s' is %dx%d, not %dx%d\n", argv[2], image.width(),
                     image.height(), wanted, wanted);
        return 1;
    }
    return drawn(image) ? 0 : fail("'%s' is blank", argv[2]);
}

int ask(const char* port, const char* token_file, const char* request) {
    QFile file(QString::fromLocal8Bit(token_file));
    if (!file.open(QIODevice::ReadOnly)) {
        return fail("cannot read the token '%s'", token_file);
    }
    TestSupport::RawClient client;
    // The token is trimmed because a line end in its file is not part of it.
    if (!client.connect_to(static_cast<quint16>(std::atoi(port)), file.readAll().trimmed())) {
        return fail("nobody answers on port %s", port);
    }
    // The request goes into the JSON unescaped, so it must be a plain id: ping becomes {"id":
    // "ping"}.
    if (!client.send(QByteArray(R"({"id": ")") + request + R"("})")) {
        return fail("cannot send '%s'", request);
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        // What has arrived is taken in and looked through before open is tested, so an answer sent
        // just before the connection closed still counts.
        const bool open = client.take_arrived();
        const QList<QByteArray> answers = client.take_responses();
        if (!answers.isEmpty()) {
            std::fwrite(answers.first().constData(), 1, size_t(answers.first().size()), stdout);
            std::printf("\n");
            return 0;
        }
        if (!open) {
            return fail("the back end ended the connection before it answered '%s'", request);
        }
        QThread::msleep(10);
    }
    return fail("no answer to '%s'", request);
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "entry") == 0 && argc == 3) {
        return entry(argv[2]);
    }
    if (std::strcmp(mode, "argv") == 0 && argc == 4) {
        return argv_of(argv[2], argv[3]);
    }
    if (std::strcmp(mode, "icon") == 0 && argc == 4) {
        return icon(argc, argv);
    }
    if (std::strcmp(mode, "ask") == 0 && argc == 5) {
        return ask(argv[2], argv[3], argv[4]);
    }
    // Status 2 sets a wrong call apart from a failed check, which gives 1. A wrong number of
    // arguments to a known mode ends here as well.
    std::fprintf(stderr,
                 "usage: install_check entry FILE | argv FILE GROUP | icon FILE SIZE|scalable"
                 " | ask PORT TOKEN_FILE REQUEST\n");
    return 2;
}
