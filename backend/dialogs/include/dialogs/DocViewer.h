#pragma once

#include <QString>

// Opens the program's documents with the system's default application.
namespace DocViewer {

// Runs `open` with the path and waits for it; a failure is only logged.
void open_document(const QString& document_path);

} // namespace DocViewer
