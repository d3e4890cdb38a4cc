/*
 * Turns the app record, the preferences and the change flags into the JSON the menu reads. The
 * documents are built as trees from plain arguments, with icons looked up beforehand by the
 * caller, while the short status answer is written directly as text. Nothing here keeps state
 * between calls. The category list from sorted_categories() sets both the order of the names and
 * which member lists are written, so the two always agree.
 */
#include "service/MenuDocs.h"

#include "DocText.h"
#include "core/Ordering.h"
#include "core/Prefs.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <vector>

namespace MenuDocs {

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Entries sorted by their "name" member.
Json sorted_array(std::vector<Json> entries) {
    // Every entry must already hold a string under "name". The sort is stable, so entries that
    // compare equal keep the order they came in.
    Ordering::stable_sort_by_name(entries, [](const Json& entry) {
        return QString::fromStdString(entry["name"].get<std::string>());
    });
    Json array = Json::array();
    for (Json& entry : entries) {
        array.push_back(std::move(entry));
    }
    return array;
}

// Chooses the JSON form by the type stored in the variant and calls itself for lists and maps, so
// nested preferences keep their shape.
Json to_json(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return utf8(value.toDateTime().toString(Qt::ISODate));
    // JSON has no type for raw bytes, so they travel as Base64: the two bytes "Hi" become "SGk=".
    // The result is plain ASCII, which makes the Latin-1 step lossless.
    case QMetaType::QByteArray:
        return utf8(QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant& item : value.toList()) {
            array.push_back(to_json(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object[utf8(it.key())] = to_json(it.value());
        }
        return object;
    }
    // A null value becomes JSON null; other types are written in their string form.
    default:
        return value.isNull() ? Json() : Json(utf8(value.toString()));
    }
}

} // namespace

// Some members are left out rather than written empty, and a reader must allow for that:
// "altnames" appears only when there are any, "hidden" only when true, and "pinned" only when the
// caller passes a value. A missing bundle id is still written, as null.
Json app_entry(const AppEntry& entry, const AppIcon& icon, std::optional<bool> pinned,
               bool hidden) {
    Json json = Json::object();
    json["bundleid"] = entry.bundleid ? Json(utf8(*entry.bundleid)) : Json();
    json["appkey"] = utf8(entry.appkey);
    json["name"] = utf8(entry.name);
    if (!entry.altnames.isEmpty()) {
        Json names = Json::array();
        for (const QString& name : entry.altnames) {
            names.push_back(utf8(name));
        }
        json["altnames"] = std::move(names);
    }
    json["path"] = utf8(entry.path);
    json["newinstc"] = entry.newinstc;
    json["runbkgd"] = entry.runbkgd;
    json["hideapp"] = entry.hideapp;
    json["iconpath"] = utf8(icon.std_path);
    json["iconpath2x"] = utf8(icon.path_2x);
    if (pinned) {
        json["pinned"] = *pinned;
    }
    if (hidden) {
        json["hidden"] = true;
    }
    return json;
}

QStringList sorted_categories(const AppData& data) {
    std::vector<QString> names;
    for (const QString& name : data.categories) {
        // Drops names without a member list. my_apps_document() dereferences data.apps.find(name)
        // without a test and depends on this.
        if (data.apps.contains(name)) {
            names.push_back(name);
        }
    }
    Ordering::stable_sort_by_name(names, [](const QString& name) { return name; });
    return QStringList(names.begin(), names.end());
}

Json my_apps_document(const AppData& data, const AppIconMap& icons, const QList<Rename>& renamed) {
    const QStringList categories = sorted_categories(data);
    Json appcats = Json::array();
    for (const QString& name : categories) {
        appcats.push_back(utf8(name));
    }

    // Pinned apps keep the order of the record and carry no "pinned" member, as the list itself
    // says it. Keys without app information are skipped; hidden apps are not filtered out here.
    std::vector<Json> pinned;
    for (const QString& key : data.pinned_apps) {
        if (const AppEntry* entry = data.appinfo.find(key)) {
            pinned.push_back(app_entry(*entry, icons.value(key), std::nullopt));
        }
    }

    Json appcatapps = Json::object();
    for (const QString& name : categories) {
        std::vector<Json> members;
        for (const QString& key : *data.apps.find(name)) {
            const AppEntry* entry = data.appinfo.find(key);
            // Hidden and unknown apps are left out. A category that loses all its members this way
            // stays in the document with an empty array.
            if (entry && !data.hidden_apps.contains(key)) {
                members.push_back(
                    app_entry(*entry, icons.value(key), data.pinned_apps.contains(key)));
            }
        }
        appcatapps[utf8(name)] = sorted_array(std::move(members));
    }

    Json renames = Json::array();
    for (const auto& [old_name, new_name] : renamed) {
        Json rename = Json::object();
        rename["old"] = utf8(old_name);
        rename["new"] = utf8(new_name);
        renames.push_back(std::move(rename));
    }

    Json document = Json::object();
    document["appcats"] = std::move(appcats);
    document["pinnedapps"] = Json(std::move(pinned)); // in the user's order
    document["appcatapps"] = std::move(appcatapps);
    document["renamedAppcats"] = std::move(renames);
    return document;
}

QByteArray status_text(bool app_folder_modified, bool recent_modified, bool appcats_modified,
                       bool pinned_modified) {
    const auto flag = [](bool value) { return value ? QByteArrayView("true") : "false"; };
    QByteArray text;
    // Exactly the longest answer: the fixed parts take 92 bytes and four times "false" takes 20,
    // together 112, so the appends never need to grow the buffer.
    text.reserve(112);
    text.append("{\"appFolderModified\": ")
        .append(flag(app_folder_modified))
        .append(", \"recentAppsModified\": ")
        .append(flag(recent_modified))
        .append(", \"appcatsModified\": ")
        .append(flag(appcats_modified))
        .append(", \"pinnedAppsModified\": ")
        .append(flag(pinned_modified))
        .append('}');
    return text;
}

Json prefs_document(const QVariantMap& prefs) {
    return to_json(QVariant(Prefs::usable(prefs)));
}

// Several conditions can hold at once and the first match wins: with a download dialog open during
// a check, the answer is "downloading". The organizer counts only when no update activity is going
// on.
QString update_status(bool organizer_open, bool update_dlg_open, bool download_dlg_open,
                      bool restart_dlg_open, bool check_under_way) {
    if (update_dlg_open) {
        return QStringLiteral("updateAvailable");
    }
    if (download_dlg_open) {
        return QStringLiteral("downloading");
    }
    if (restart_dlg_open) {
        return QStringLiteral("readyToInstall");
    }
    if (check_under_way) {
        return QStringLiteral("checking");
    }
    return organizer_open ? QStringLiteral("settingsDlgOpen") : QStringLiteral("noUpdate");
}

} // namespace MenuDocs
