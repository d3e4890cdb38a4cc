#pragma once

#include <QString>

// Adds the hostile bundles to <root>/Applications/Hostile and the link
// <root>/Applications/root -> "/"; what was there before under those names
// goes. False when a file could not be written.
bool make_hostile(const QString& root);
