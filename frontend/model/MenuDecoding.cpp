#include "model/MenuDecoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace MenuDecoding {

namespace {

QString text_of(const QJsonValue& object, const char* key) {
    return object.toObject().value(QLatin1String(key)).toString();
}

bool bool_of(const QJsonValue& object, const char* key) {
    return object.toObject().value(QLatin1String(key)).toBool();
}

// The elements of an array, or the members' values of an object.
QList<QJsonValue> elements_of(const QJsonValue& value) {
    QList<QJsonValue> elements;
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            elements.append(element);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            elements.append(it.value());
        }
    }
    return elements;
}

TreeItem app_row(const QJsonValue& entry, bool pinned_item, bool pinned) {
    TreeItem row;
    row.id = text_of(entry, "appkey");
    row.name = text_of(entry, "name");
    row.isPinnedAppMenuItem = pinned_item;
    row.isPinned = pinned;
    row.bundleID = text_of(entry, "bundleid");
    row.iconPath = text_of(entry, "iconpath");
    row.iconPath2x = text_of(entry, "iconpath2x");
    return row;
}

} // namespace

QList<TreeItem> appRows(const QJsonValue& list) {
    QList<TreeItem> rows;
    for (const QJsonValue& entry : elements_of(list)) {
        rows.append(app_row(entry, false, bool_of(entry, "pinned")));
    }
    return rows;
}

MyApps myApps(const QJsonValue& document) {
    const QJsonObject object = document.toObject();
    MyApps decoded;
    for (const QJsonValue& entry : elements_of(object.value("pinnedapps"))) {
        decoded.rows.append(app_row(entry, true, true));
    }
    const QJsonObject members = object.value("appcatapps").toObject();
    for (const QJsonValue& name_value : elements_of(object.value("appcats"))) {
        const QString name = name_value.toString();
        TreeItem category;
        category.id = name;
        category.name = name;
        category.children = appRows(members.value(name));
        decoded.rows.append(std::move(category));
    }
    for (const QJsonValue& rename : elements_of(object.value("renamedAppcats"))) {
        decoded.renames.append({text_of(rename, "old"), text_of(rename, "new")});
    }
    return decoded;
}

QMap<QString, QSet<QString>> membership(const QList<TreeItem>& allApps,
                                        const QList<TreeItem>& myApps) {
    QMap<QString, QSet<QString>> map;
    for (const TreeItem& row : allApps) {
        map.insert(row.id, {});
    }
    for (const TreeItem& row : myApps) {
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
