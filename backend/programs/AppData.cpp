#include "programs/AppData.h"

#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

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

// Throws nlohmann's type_error when the member is missing or not a list of texts.
QStringList to_list(const ordered_json& object, const char* member) {
    const ordered_json& array = object.at(member);
    if (!array.is_array()) {
        throw std::invalid_argument(member);
    }
    QStringList list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const ordered_json& item : array) {
        list.append(to_qstring(item));
    }
    return list;
}

bool to_bool(const ordered_json& object, const char* member) {
    return object.at(member).get<bool>();
}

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

std::optional<AppData> AppData::from_json(const QByteArray& json) {
    try {
        const ordered_json root = ordered_json::parse(json.cbegin(), json.cend());
        if (!root.is_object()) {
            return std::nullopt;
        }
        AppData data;
        data.categories = to_list(root, "categories");
        const ordered_json& apps_json = root.at("apps");
        if (!apps_json.is_object()) {
            return std::nullopt;
        }
        for (const auto& [name, keys] : apps_json.items()) {
            data.apps[QString::fromStdString(name)] = to_list(apps_json, name.c_str());
        }
        const ordered_json& info_json = root.at("appinfo");
        if (!info_json.is_object()) {
            return std::nullopt;
        }
        data.appinfo.reserve(static_cast<qsizetype>(info_json.size()));
        for (const auto& [key, item] : info_json.items()) {
            AppEntry entry;
            const ordered_json& bundleid = item.at("bundleid");
            if (!bundleid.is_null()) {
                entry.bundleid = to_qstring(bundleid);
            }
            entry.appkey = to_qstring(item.at("appkey"));
            entry.name = to_qstring(item.at("name"));
            entry.path = to_qstring(item.at("path"));
            entry.newinstc = to_bool(item, "newinstc");
            entry.runbkgd = to_bool(item, "runbkgd");
            entry.hideapp = to_bool(item, "hideapp");
            data.appinfo.insert_or_assign(QString::fromStdString(key), std::move(entry));
        }
        data.recent = to_list(root, "recent");
        data.pinned_apps = to_list(root, "pinned_apps");
        data.hidden_apps = to_list(root, "hidden_apps");
        data.use_asset_icons = to_list(root, "use_asset_icons");
        return data;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
