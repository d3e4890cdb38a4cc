#include "model/AppFilter.h"

#include "namematch/NameMatch.h"

namespace AppFilter {

QString comparable(const QString& text) {
    return NameMatch::comparable(text);
}

QString comparable(const TreeItem& app) {
    return NameMatch::comparable(
        NameMatch::names_of(app.name, app.altNames, app.bundleID.value_or(QString())));
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QStringList& comparable_names,
                        const QString& text) {
    QList<TreeItem> found;
    for (const qsizetype i : NameMatch::matches(comparable_names, text)) {
        if (i < apps.size()) {
            found.append(apps[i]);
        }
    }
    return found;
}

QList<TreeItem> matches(const QList<TreeItem>& apps, const QString& text) {
    QStringList names;
    names.reserve(apps.size());
    for (const TreeItem& app : apps) {
        names.append(comparable(app));
    }
    return matches(apps, names, text);
}

} // namespace AppFilter
