#include "platform/Appearance.h"

#include "StandInStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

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
    // Each colour above is set for every state; a disabled control needs its
    // own, or it looks as usable as the others.
    for (const auto& [role, colour] :
         {std::pair{QPalette::WindowText, "#6e6e74"}, std::pair{QPalette::Text, "#6e6e74"},
          std::pair{QPalette::ButtonText, "#6e6e74"}, std::pair{QPalette::Button, "#2e2e32"},
          std::pair{QPalette::Base, "#222225"}, std::pair{QPalette::Highlight, "#4a4a50"},
          std::pair{QPalette::HighlightedText, "#a0a0a6"}}) {
        palette.setColor(QPalette::Disabled, role, QColor(colour));
    }
    return palette;
}

QPalette light_palette() {
    // The style is only asked for its palette: it is not kept.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    palette.setColor(QPalette::Window, QColor("#ececec"));
    palette.setColor(QPalette::Highlight, QColor("#3478f6"));
    palette.setColor(QPalette::BrightText, QColor("#ffffff"));
    palette.setColor(QPalette::PlaceholderText, QColor("#8e8e93"));
    // Fusion's own disabled colours stay; the highlight set above is blue
    // in every state, and a disabled checked box must not look usable.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor("#b9b9be"));
    return palette;
}

} // namespace

void apply_system_appearance() {
    const QString appearance = qEnvironmentVariable("OMBRIX_APPEARANCE").toLower();
    if (appearance != QLatin1String("dark") && appearance != QLatin1String("light")) {
        return;
    }
    // Fusion, with control boundaries that stand out of these palettes.
    QApplication::setStyle(new StandInStyle);
    QApplication::setPalette(appearance == QLatin1String("dark") ? dark_palette()
                                                                 : light_palette());
}

} // namespace Platform
