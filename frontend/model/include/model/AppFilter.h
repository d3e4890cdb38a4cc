#pragma once

#include "model/TreeItem.h"
#include "namematch/NameMatch.h"

#include <QList>
#include <QString>

// The menu's type-to-filter: which apps of All Apps a typed text finds, best
// first, by the rule the back end's search window and organizer follow too
// (NameMatch): exact names, then prefixes, word starts, substrings and
// subsequences; apps launched more (and more recently) first among equals.
namespace AppFilter {

// Every name an app is found by (its shown name, its other names, its bundle
// identifier's last part), made ready for matching.
NameMatch::Forms forms(const TreeItem& app);

// The apps the text finds, best first, each with the letters of its shown
// name that matched (TreeItem::matchedLetters). launches(i) tells how much
// the app at i was used. An empty text finds nothing.
QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text);
// The same with forms() of every app made beforehand (one per app, in the
// same order): the menu prepares its names once per change.
QList<TreeItem> matches(const QList<TreeItem>& apps, const QList<NameMatch::Forms>& forms,
                        const QString& text, const NameMatch::Launches& launches = {});

} // namespace AppFilter
