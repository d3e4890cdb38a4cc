// Stand-in for macOS "sips": converts an image (".icns" included, through
// Qt's image plugins) to another format at a pixel size.
//
//   sips -s format png -z <height> <width> <input> --out <output>
//
// From an image file with several representations (an ".icns" file) it takes
// the smallest one at least as large as the requested size, or the largest.

#include "../BestRepresentation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "Error: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QByteArray format;
    int height = 0;
    int width = 0;
    QString input;
    QString output;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "-s" || arg == "--setProperty") {
            if (i + 2 >= args.size()) {
                return fail("-s needs a property and a value");
            }
            if (args[i + 1] == "format") {
                format = args[i + 2].toLatin1().toLower();
            }
            i += 2;
        } else if (arg == "-z" || arg == "--resampleHeightWidth") {
            if (i + 2 >= args.size()) {
                return fail("-z needs a height and a width");
            }
            bool ok_h = false;
            bool ok_w = false;
            height = args[i + 1].toInt(&ok_h);
            width = args[i + 2].toInt(&ok_w);
            if (!ok_h || !ok_w || height <= 0 || width <= 0) {
                return fail("-z needs positive pixel sizes");
            }
            i += 2;
        } else if (arg == "--out" || arg == "-o") {
            if (i + 1 >= args.size()) {
                return fail("--out needs a file");
            }
            output = args[++i];
        } else if (arg.startsWith('-')) {
            return fail("option not available on this system: " + arg);
        } else if (input.isEmpty()) {
            input = arg;
        } else {
            return fail("only one image at a time on this system");
        }
    }
    if (input.isEmpty()) {
        return fail("no image file given");
    }
    if (!QFileInfo(input).isFile()) {
        return fail(QStringLiteral("%1 not a valid file - skipping").arg(input));
    }
    if (output.isEmpty()) {
        output = input;
    }
    if (format.isEmpty()) {
        format = QFileInfo(output).suffix().toLatin1().toLower();
    }

    QImageReader reader(input);
    QImage image = StandIn::best_representation(reader, std::max(height, width));
    if (image.isNull()) {
        return fail(QStringLiteral("Cannot read %1: %2").arg(input, reader.errorString()));
    }
    if (height > 0) {
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!image.save(output, format.constData())) {
        return fail(QStringLiteral("Cannot write %1").arg(output));
    }
    std::printf("%s\n  %s\n", input.toLocal8Bit().constData(), output.toLocal8Bit().constData());
    return 0;
}
