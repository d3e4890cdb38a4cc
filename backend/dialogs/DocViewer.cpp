#include "dialogs/DocViewer.h"

#include "core/Application.h"
#include "platform/Tools.h"

namespace DocViewer {

void open_document(const QString& document_path) {
    const Platform::ToolResult result = Platform::run_tool(QStringLiteral("open"), {document_path});
    if (!result.ok()) {
        Application::log(
            QStringLiteral("DocViewer.open_document(): Failed to open '%1'; return code %2")
                .arg(document_path)
                .arg(result.started ? result.exit_code : 127));
    }
}

} // namespace DocViewer
