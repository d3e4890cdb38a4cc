#pragma once

// The system appearance off macOS: the stand-in setting OMBRIX_APPEARANCE
// ("light" or "dark") gives both programs the palette of that appearance;
// without it they keep the desktop's own palette.
namespace Appearance {

void apply_standin_appearance();

} // namespace Appearance
