#include "platform/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace Platform {

namespace {

QPalette dark_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor("#26262a"));
    palette.setColor(QPalette::WindowText, QColor("#f2f2f5"));
    palette.setColor(QPalette::Base, QColor("#1c1c1f"));
    palette.setColor(QPalette::AlternateBase, QColor("#2c2c30"));
    palette.setColor(QPalette::Text, QColor("#f2f2f5"));
    palette.setColor(QPalette::PlaceholderText, QColor("#8e8e93"));
    palette.setColor(QPalette::Button, QColor("#3a3a3f"));
    palette.setColor(QPalette::ButtonText, QColor("#f2f2f5"));
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    palette.setColor(QPalette::Highlight, QColor("#3d7cf5"));
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    palette.setColor(QPalette::Link, QColor("#6ea4ff"));
    palette.setColor(QPalette::Mid, QColor("#48484e"));
    palette.setColor(QPalette::ToolTipBase, QColor("#3a3a3f"));
    palette.setColor(QPalette::ToolTipText, QColor("#f2f2f5"));
    return palette;
}

QPalette light_palette() {
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    palette.setColor(QPalette::Window, QColor("#ececec"));
    palette.setColor(QPalette::Highlight, QColor("#3478f6"));
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    palette.setColor(QPalette::PlaceholderText, QColor("#8e8e93"));
    return palette;
}

} // namespace

void apply_system_appearance() {
    const QString appearance = qEnvironmentVariable("OMBRIX_APPEARANCE").toLower();
    if (appearance != QLatin1String("dark") && appearance != QLatin1String("light")) {
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(appearance == QLatin1String("dark") ? dark_palette()
                                                                 : light_palette());
}

} // namespace Platform
