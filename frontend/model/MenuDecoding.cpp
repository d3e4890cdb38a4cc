/*
 * Turns the back end's JSON menu lists into TreeItem rows and works out which categories each app
 * belongs to. appRows and myApps build their app rows through app_row, and for_each_element lets a
 * list come as an array or as an object. Decoding is lenient: missing or mistyped members become
 * empty values instead of errors. membership runs last, on rows already decoded.
 */
#include "model/MenuDecoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace MenuDecoding {

namespace {

QString text_of(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// Calls each with every element of an array, or every member's value of an
// object.
template <typename Each> void for_each_element(const QJsonValue& value, Each each) {
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
            each(*it);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            each(it.value());
        }
    }
}

// The caller supplies both pin flags: pinned_item marks a row of the pinned list itself, pinned an
// app that is pinned wherever it is shown. Children stay unset, which sets an app apart from a
// category.
TreeItem app_row(const QJsonObject& entry, bool pinned_item, bool pinned) {
    TreeItem row;
    row.id = text_of(entry, "appkey");
    row.name = text_of(entry, "name");
    for (const QJsonValue& other : entry.value(QLatin1String("altnames")).toArray()) {
        if (other.isString()) {
            row.altNames.append(other.toString());
        }
    }
    row.isPinnedAppMenuItem = pinned_item;
    row.isPinned = pinned;
    row.bundleID = text_of(entry, "bundleid");
    row.iconPath = text_of(entry, "iconpath");
    row.iconPath2x = text_of(entry, "iconpath2x");
    row.path = text_of(entry, "path");
    return row;
}

} // namespace

QList<TreeItem> appRows(const QJsonValue& list) {
    QList<TreeItem> rows;
    if (list.isArray()) {
        rows.reserve(list.toArray().size());
    }
    // Each entry's object taken once: every member looked up in it.
    for_each_element(list, [&rows](const QJsonValue& entry) {
        const QJsonObject object = entry.toObject();
        TreeItem row = app_row(object, false, object.value(QLatin1String("pinned")).toBool());
        row.isHidden = object.value(QLatin1String("hidden")).toBool();
        rows.append(std::move(row));
    });
    return rows;
}

// Pinned apps come first, then the categories in the order of "appcats". That list decides which
// categories exist: an entry in "appcatapps" whose name is not listed there is ignored.
MyApps myApps(const QJsonValue& document) {
    const QJsonObject object = document.toObject();
    MyApps decoded;
    for_each_element(object.value("pinnedapps"), [&decoded](const QJsonValue& entry) {
        decoded.rows.append(app_row(entry.toObject(), true, true));
    });
    const QJsonObject members = object.value("appcatapps").toObject();
    for_each_element(object.value("appcats"), [&](const QJsonValue& name_value) {
        const QString name = name_value.toString();
        TreeItem category;
        category.id = name;
        category.name = name;
        // A listed category without members still gets a row, with an empty list of children.
        category.children = appRows(members.value(name));
        decoded.rows.append(std::move(category));
    });
    for_each_element(object.value("renamedAppcats"), [&decoded](const QJsonValue& rename) {
        const QJsonObject names = rename.toObject();
        decoded.renames.append({text_of(names, "old"), text_of(names, "new")});
    });
    return decoded;
}

// Inverts the tree: if "Games" holds a and b, and "Tools" holds a, the result is a: {Games, Tools}
// and b: {Games}.
QMap<QString, QSet<QString>> membership(const QList<TreeItem>& allApps,
                                        const QList<TreeItem>& myApps) {
    QMap<QString, QSet<QString>> map;
    // Apps in no category get an empty set, so that each app of the list has an entry.
    for (const TreeItem& row : allApps) {
        map.insert(row.id, {});
    }
    for (const TreeItem& row : myApps) {
        // Pinned rows have no children and are skipped, so being pinned does not count as a
        // category.
        if (row.children && !row.children->isEmpty()) {
            for (const TreeItem& child : *row.children) {
                // A member missing from All Apps (fetched before the
                // catalogue changed) still gets its set.
                map[child.id].insert(row.name);
            }
        }
    }
    return map;
}

} // namespace MenuDecoding
