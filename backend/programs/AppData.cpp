#include "programs/AppData.h"

#include "core/JsonText.h"

#include <QSet>
#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

// The record nests three levels deep; anything much deeper is not one.
constexpr int MAX_NESTING = 32;

ordered_json to_array(const QStringList& list) {
    ordered_json array = ordered_json::array();
    for (const QString& item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}

QString to_qstring(const ordered_json& value) {
    const auto& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString quoted(const std::string& name) {
    return QStringLiteral("'%1'").arg(QString::fromStdString(name));
}

// Reads a stored record leniently: a member of the wrong type is skipped or
// repaired, and each repair is noted, so that one bad value never costs the
// rest of the record.
class Reader {
public:
    explicit Reader(QStringList* repairs) : repairs_(repairs) {}

    void note(const QString& repair) {
        if (repairs_) {
            repairs_->append(repair);
        }
    }

    // The texts of a list member, each once, in order; anything else in the
    // list is dropped.
    QStringList texts(const ordered_json& value, const QString& where) {
        QStringList list;
        if (!value.is_array()) {
            note(QStringLiteral("%1 is not a list; taken as empty").arg(where));
            return list;
        }
        list.reserve(static_cast<qsizetype>(value.size()));
        QSet<QString> seen;
        qsizetype dropped = 0;
        qsizetype repeated = 0;
        for (const ordered_json& item : value) {
            if (!item.is_string()) {
                ++dropped;
                continue;
            }
            QString text = to_qstring(item);
            if (seen.contains(text)) {
                ++repeated;
                continue;
            }
            seen.insert(text);
            list.append(std::move(text));
        }
        if (dropped > 0) {
            note(QStringLiteral("dropped %1 entries of %2 that are not texts")
                     .arg(dropped)
                     .arg(where));
        }
        if (repeated > 0) {
            note(QStringLiteral("dropped %1 repeated entries of %2").arg(repeated).arg(where));
        }
        return list;
    }

    QStringList texts(const ordered_json& root, const char* member) {
        const auto it = root.find(member);
        if (it == root.end()) {
            note(QStringLiteral("'%1' is missing; taken as empty").arg(QLatin1String(member)));
            return {};
        }
        return texts(*it, QStringLiteral("'%1'").arg(QLatin1String(member)));
    }

    bool flag(const ordered_json& item, const char* member, const std::string& key) {
        const auto it = item.find(member);
        if (it != item.end() && it->is_boolean()) {
            return it->get<bool>();
        }
        note(QStringLiteral("'%1' of app %2 is not true or false; taken as false")
                 .arg(QLatin1String(member), quoted(key)));
        return false;
    }

    std::optional<AppEntry> entry(const std::string& key, const ordered_json& item) {
        if (!item.is_object()) {
            note(QStringLiteral("app %1 is not an object; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        const auto path = item.find("path");
        if (path == item.end() || !path->is_string() ||
            path->get_ref<const std::string&>().empty()) {
            note(QStringLiteral("app %1 has no path; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        AppEntry entry;
        entry.path = to_qstring(*path);
        entry.appkey = QString::fromStdString(key);
        const auto appkey = item.find("appkey");
        if (appkey == item.end() || !appkey->is_string() || to_qstring(*appkey) != entry.appkey) {
            note(
                QStringLiteral("the 'appkey' of app %1 does not match; repaired").arg(quoted(key)));
        }
        const auto bundleid = item.find("bundleid");
        if (bundleid != item.end() && bundleid->is_string()) {
            entry.bundleid = to_qstring(*bundleid);
        } else if (bundleid == item.end() || !bundleid->is_null()) {
            note(QStringLiteral("the 'bundleid' of app %1 is not a text; taken as none")
                     .arg(quoted(key)));
        }
        const auto name = item.find("name");
        if (name != item.end() && name->is_string()) {
            entry.name = to_qstring(*name);
        } else {
            QString folder =
                entry.path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
            if (folder.endsWith(QLatin1String(".app"))) {
                folder.chop(4);
            }
            entry.name = folder;
            note(QStringLiteral("the 'name' of app %1 is not a text; taken from its folder")
                     .arg(quoted(key)));
        }
        entry.newinstc = flag(item, "newinstc", key);
        entry.runbkgd = flag(item, "runbkgd", key);
        entry.hideapp = flag(item, "hideapp", key);
        return entry;
    }

private:
    QStringList* repairs_;
};

} // namespace

void AppData::clear() {
    *this = AppData{};
}

QByteArray AppData::to_json() const {
    ordered_json root = ordered_json::object();
    root["categories"] = to_array(categories);
    ordered_json apps_json = ordered_json::object();
    for (const auto& [name, keys] : apps) {
        apps_json[name.toStdString()] = to_array(keys);
    }
    root["apps"] = std::move(apps_json);
    ordered_json info_json = ordered_json::object();
    auto& info_members = info_json.get_ref<ordered_json::object_t&>();
    info_members.reserve(static_cast<size_t>(appinfo.size()));
    for (const auto& [key, entry] : appinfo) {
        // Members appended in place: the catalogue's biggest part is written
        // without a lookup per member.
        ordered_json item = ordered_json::object();
        auto& members = item.get_ref<ordered_json::object_t&>();
        members.reserve(7);
        members.emplace_back("bundleid", entry.bundleid
                                             ? ordered_json(entry.bundleid->toStdString())
                                             : ordered_json());
        members.emplace_back("appkey", entry.appkey.toStdString());
        members.emplace_back("name", entry.name.toStdString());
        members.emplace_back("path", entry.path.toStdString());
        members.emplace_back("newinstc", entry.newinstc);
        members.emplace_back("runbkgd", entry.runbkgd);
        members.emplace_back("hideapp", entry.hideapp);
        info_members.emplace_back(key.toStdString(), std::move(item));
    }
    root["appinfo"] = std::move(info_json);
    root["recent"] = to_array(recent);
    root["pinned_apps"] = to_array(pinned_apps);
    root["hidden_apps"] = to_array(hidden_apps);
    root["use_asset_icons"] = to_array(use_asset_icons);
    const std::string text = root.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<AppData> AppData::from_json(const QByteArray& json, QStringList* repairs) {
    if (!JsonText::nesting_within(json, MAX_NESTING)) {
        return std::nullopt;
    }
    ordered_json root;
    try {
        root = ordered_json::parse(json.cbegin(), json.cend());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        return std::nullopt;
    }
    Reader reader(repairs);
    AppData data;
    data.categories = reader.texts(root, "categories");
    const auto apps_json = root.find("apps");
    if (apps_json != root.end() && apps_json->is_object()) {
        for (const auto& [name, keys] : apps_json->items()) {
            data.apps[QString::fromStdString(name)] =
                reader.texts(keys, QStringLiteral("category %1").arg(quoted(name)));
        }
    } else {
        reader.note(QStringLiteral("'apps' is not an object; taken as empty"));
    }
    const auto info_json = root.find("appinfo");
    if (info_json != root.end() && info_json->is_object()) {
        data.appinfo.reserve(static_cast<qsizetype>(info_json->size()));
        for (const auto& [key, item] : info_json->items()) {
            if (auto entry = reader.entry(key, item)) {
                QString appkey = entry->appkey; // the entry moves into the map
                data.appinfo.insert_or_assign(std::move(appkey), std::move(*entry));
            }
        }
    } else {
        reader.note(QStringLiteral("'appinfo' is not an object; taken as empty"));
    }
    data.recent = reader.texts(root, "recent");
    data.pinned_apps = reader.texts(root, "pinned_apps");
    data.hidden_apps = reader.texts(root, "hidden_apps");
    data.use_asset_icons = reader.texts(root, "use_asset_icons");
    return data;
}
