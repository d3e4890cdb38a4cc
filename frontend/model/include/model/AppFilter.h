#pragma once

#include "model/TreeItem.h"

#include <QList>
#include <QString>

// The menu's type-to-filter: which apps of All Apps a typed text finds, by
// the rule the back end's search window and organizer follow too (NameMatch).
namespace AppFilter {

// A name or a typed text as it is compared: Unicode full case folding, then
// accents taken away ("Éditeur" and "EDITEUR" both give "editeur").
QString comparable(const QString& text);
// Every name an app is found by (its shown name, its other names, its bundle
// identifier's last part), as compared.
QString comparable(const TreeItem& app);

// The apps whose names hold every word of the text (words split at spaces),
// any of the names an app is found by counting,
// compared as above. Apps with a word of their name starting with the
// text's first word come first, then the rest; each group keeps the order
// of apps. An empty text finds nothing.
QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text);
// The same with comparable() of every app made beforehand (one per
// app, in the same order): the menu folds its names once per change.
QList<TreeItem> matches(const QList<TreeItem>& apps, const QStringList& comparable_names,
                        const QString& text);

} // namespace AppFilter
