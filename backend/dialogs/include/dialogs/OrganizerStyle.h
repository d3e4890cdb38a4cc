#pragma once

#include <QColor>
#include <QString>

// The organizer's look: its style sheet for an appearance and a system
// version, and the image suffix of the system's accent colour.
namespace OrganizerStyle {

// "-graphite", "-purple", ... for the accent colours the check-box images
// exist for; empty for blue and for any colour not in the table.
QString accent_suffix(const QColor& accent);

struct Look {
    bool dark = false;
    QString os_version; // "15.0", "26.0", ...
    QColor accent;
};
QString style_sheet(const Look& look);

} // namespace OrganizerStyle
