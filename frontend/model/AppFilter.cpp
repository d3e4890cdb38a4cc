#include "model/AppFilter.h"

namespace AppFilter {

NameMatch::Forms forms(const TreeItem& app) {
    return NameMatch::prepare(
        NameMatch::names_of(app.name, app.altNames, app.bundleID.value_or(QString())));
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QList<NameMatch::Forms>& forms,
                        const QString& text, const NameMatch::Launches& launches) {
    QList<TreeItem> found;
    for (const NameMatch::Ranked& ranked : NameMatch::ranked(forms, text, launches)) {
        if (ranked.index < apps.size()) {
            TreeItem row = apps[ranked.index];
            row.matchedLetters = NameMatch::shownRanges(ranked.match);
            found.append(std::move(row));
        }
    }
    return found;
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text) {
    QList<NameMatch::Forms> prepared;
    prepared.reserve(apps.size());
    for (const TreeItem& app : apps) {
        prepared.append(forms(app));
    }
    return matches(apps, prepared, text);
}

} // namespace AppFilter
