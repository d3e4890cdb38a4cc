#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// Opens the program's documents (the licence agreement, the
// acknowledgements) with the system's default application; where nothing
// opens them, in a window of the program's own.
namespace DocViewer {

// Runs `open` with the path and waits for it. When that fails, the document
// is shown in the program's own window from its text (the Markdown source
// kept beside each PDF); when that is missing too, a message says so.
void open_document(const QString& document_path);

} // namespace DocViewer

// The program's own window for one of its documents.
class DocumentWindow : public QDialog {
    Q_OBJECT
public:
    DocumentWindow(const QString& markdown, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};
