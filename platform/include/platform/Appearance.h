#pragma once

// The system appearance, light or dark, for both programs.
//
// macOS hands Qt the system's palette itself. Off macOS the stand-in setting
// OMBRIX_APPEARANCE ("light" or "dark") gives the application the palette of
// that appearance; without it the desktop's own palette stays.
namespace Platform {

// Called once, right after the application object exists.
void apply_system_appearance();

} // namespace Platform
