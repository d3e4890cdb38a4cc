/*
 * Finds the apps that fit a text: NameMatch ranks their prepared name forms, and each ranked index
 * picks the app to copy, in ranking order.
 */
#include "model/AppFilter.h"

namespace AppFilter {

NameMatch::Forms forms(const TreeItem& app) {
    return NameMatch::prepare(
        NameMatch::names_of(app.name, app.altNames, app.bundleID.value_or(QString())));
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QList<NameMatch::Forms>& forms,
                        const QString& text, const NameMatch::Launches& launches) {
    QList<NameMatch::Ranked> ranked = NameMatch::ranked(forms, text, launches);
    QList<TreeItem> found;
    found.reserve(ranked.size());
    for (NameMatch::Ranked& app : ranked) {
        // Forms pair with apps by position; an index beyond a shorter apps list is skipped.
        if (app.index < apps.size()) {
            found.append(apps[app.index]);
            // An app matched through any form but 0 keeps the matchedLetters it was copied with.
            if (app.match.form == 0) {
                found.back().matchedLetters = std::move(app.match.ranges);
            }
        }
    }
    return found;
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text) {
    QList<NameMatch::Forms> prepared;
    prepared.reserve(apps.size());
    for (const TreeItem& app : apps) {
        // Appended in apps order, so ranked indexes fit both lists.
        prepared.append(forms(app));
    }
    return matches(apps, prepared, text);
}

} // namespace AppFilter
