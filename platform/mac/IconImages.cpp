// App icons on macOS: "sips" converts the ".icns" file, once per size.

#include "platform/IconImages.h"

#include "platform/Tools.h"

namespace Platform {

bool make_icon_pngs(const QString& icns, const QString& png_2x, const QString& png_std,
                    QString* error) {
    const auto run = [&icns, error](int size, const QString& out) {
        const QString px = QString::number(size);
        const ToolResult result =
            run_tool(QStringLiteral("sips"),
                     {QStringLiteral("-s"), QStringLiteral("format"), QStringLiteral("png"),
                      QStringLiteral("-z"), px, px, icns, QStringLiteral("--out"), out});
        // 127 is reported when the tool never started, as a shell does for a command it cannot
        // find; otherwise the tool's own code, or -1 after a timeout or a signal.
        if (!result.ok() && error) {
            *error = QStringLiteral("'sips' command error, return code %1")
                         .arg(result.started ? result.exit_code : 127);
        }
        return result.ok();
    };
    // A failed 128 run stops here, so *error keeps its reason; when only the 64 run fails, the
    // file at png_2x stays behind.
    return run(128, png_2x) && run(64, png_std);
}

} // namespace Platform
