// Build-time tool: typesets a Markdown document as a PDF page by page.
//   md2pdf <in.md> <out.pdf> <title>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

// Reads the whole Markdown source into a text document and prints it through an A4 PDF writer; a
// wrong argument count exits with 2, an unreadable source with 1.
int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this must come first
    // for a build without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: md2pdf <in.md> <out.pdf> <title>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "md2pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QString::fromUtf8(argv[3]));
    writer.setCreator(QStringLiteral("Ombrix for Mac"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    // The document has no page size of its own, so print() breaks a temporary copy into pages to
    // fit the writer, whose page setup must therefore be complete by now.
    document.print(&writer);
    return 0;
}
