/*
 * Opens a document with the platform's open tool and, when that fails, shows the Markdown file of
 * the same base name in a window of its own. If that file cannot be read either, a message box
 * names the document. Both fallbacks return as soon as their window is shown.
 */
#include "dialogs/DocViewer.h"

#include "core/Application.h"
#include "core/Files.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Visual.h"
#include "platform/Tools.h"
#include "translation/Translation.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

DocumentWindow::DocumentWindow(const QString& markdown, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Application::get_app_name());
    resize(560, 640);
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    browser_->setMarkdown(markdown);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt's own catalogue is not loaded: the button's text is ours.
    buttons->button(QDialogButtonBox::Close)->setText(Translation::text("Close"));
    // Close has the reject role, so the button box emits rejected() for it and not accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
}

namespace DocViewer {

void open_document(const QString& document_path) {
    const Platform::ToolResult result = Platform::run_tool(QStringLiteral("open"), {document_path});
    if (result.ok()) {
        return;
    }
    // A tool that never started has no exit code of its own, so 127 is logged in its place.
    Application::log(
        QStringLiteral("DocViewer.open_document(): Failed to open '%1'; return code %2")
            .arg(document_path)
            .arg(result.started ? result.exit_code : 127));
    // Nothing here opens the document: the program shows it itself.
    const QFileInfo document(document_path);
    bool readable = false;
    // completeBaseName() drops only the last suffix: for /docs/guide.v2.pdf the file tried is
    // /docs/guide.v2.md.
    const QByteArray text = Files::read_all(document.absolutePath() + QLatin1Char('/') +
                                                document.completeBaseName() + QStringLiteral(".md"),
                                            &readable);
    if (readable) {
        auto* window = new DocumentWindow(QString::fromUtf8(text));
        // The window has no parent and no pointer to it is kept, so it has to delete itself when
        // closed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    auto* box = new MessageBox(nullptr, Translation::text("The document could not be opened."),
                               document_path, true, true);
    show_modal(box);
}

} // namespace DocViewer
