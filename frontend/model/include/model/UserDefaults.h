#pragma once

#include <QMap>
#include <QString>
#include <optional>

// The front end's own stored settings: on macOS its user defaults (domain
// com.ombrix.Ombrix), elsewhere the equivalent QSettings file.
namespace UserDefaults {

// "ExpandedAppCats": category name -> expanded. nullopt when absent or not a
// dictionary of booleans.
std::optional<QMap<QString, bool>> expandedAppCats();
void setExpandedAppCats(const QMap<QString, bool>& expanded);

// "LastMenu": the menu selector as an integer; nullopt when absent or not one.
std::optional<int> lastMenu();
void setLastMenu(int menu);

} // namespace UserDefaults
