#include "service/MenuDocs.h"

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
    Ordering::stable_sort_by_name(entries, [](const Json& entry) {
        return QString::fromStdString(entry["name"].get<std::string>());
    });
    Json array = Json::array();
    for (Json& entry : entries) {
        array.push_back(std::move(entry));
    }
    return array;
}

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
    default:
        return value.isNull() ? Json() : Json(utf8(value.toString()));
    }
}

// A growing text written through a cursor: room is made once per piece, then
// bytes are stored without QByteArray's checks on every character.
class TextOut {
public:
    explicit TextOut(qsizetype capacity) {
        buffer_.resize(std::max<qsizetype>(capacity, 64));
        cursor_ = buffer_.data();
    }
    void room(qsizetype count) {
        const qsizetype used = cursor_ - buffer_.data();
        if (used + count > buffer_.size()) {
            buffer_.resize(std::max(buffer_.size() * 2, used + count));
            cursor_ = buffer_.data() + used;
        }
    }
    template <size_t N> void literal(const char (&text)[N]) {
        room(N - 1);
        std::memcpy(cursor_, text, N - 1);
        cursor_ += N - 1;
    }
    void bytes(const char* data, qsizetype count) {
        room(count);
        std::memcpy(cursor_, data, static_cast<size_t>(count));
        cursor_ += count;
    }
    qsizetype size() const { return cursor_ - buffer_.data(); }
    // After room() for it.
    void put(char c) { *cursor_++ = c; }
    QByteArray take() {
        buffer_.resize(cursor_ - buffer_.data());
        return std::move(buffer_);
    }

private:
    QByteArray buffer_;
    char* cursor_ = nullptr;
};

// A text as WireJson::to_text() writes it: quoted; DEL and every character
// above 7-bit ASCII as a \u escape of its UTF-16 units; control characters
// escaped. A lone surrogate half is "?", as in the UTF-8 the tree is built from.
void append_wire_text(TextOut& out, const QString& text) {
    static const char* const HEX = "0123456789abcdef";
    const qsizetype size = text.size();
    out.room(size * 6 + 2); // each unit at most a \u escape
    const auto unicode_escape = [&out](char16_t unit) {
        out.put('\\');
        out.put('u');
        out.put(HEX[(unit >> 12) & 0xF]);
        out.put(HEX[(unit >> 8) & 0xF]);
        out.put(HEX[(unit >> 4) & 0xF]);
        out.put(HEX[unit & 0xF]);
    };
    const auto escape = [&out](char c) {
        out.put('\\');
        out.put(c);
    };
    out.put('"');
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x20 && unit < 0x7f && unit != '"' && unit != '\\') {
            out.put(static_cast<char>(unit));
            continue;
        }
        if (unit >= 0x80) {
            if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                QChar::isLowSurrogate(units[i + 1].unicode())) {
                unicode_escape(unit);
                unicode_escape(units[++i].unicode());
            } else if (QChar::isSurrogate(unit)) {
                out.put('?');
            } else {
                unicode_escape(unit);
            }
            continue;
        }
        switch (unit) {
        case '"':
            escape('"');
            break;
        case '\\':
            escape('\\');
            break;
        case '\b':
            escape('b');
            break;
        case '\f':
            escape('f');
            break;
        case '\n':
            escape('n');
            break;
        case '\r':
            escape('r');
            break;
        case '\t':
            escape('t');
            break;
        default: // the other control characters and DEL
            unicode_escape(unit);
        }
    }
    out.put('"');
}

} // namespace

QByteArray all_apps_text(const AppData& data, const std::function<AppIcon(const QString&)>& icon_of,
                         qsizetype* count) {
    AllAppsWriter writer;
    return writer.text(data, icon_of, 0, count);
}

namespace {

// An app's entry up to the value of its "pinned" member.
void append_entry(TextOut& out, const AppEntry& entry, const AppIcon& icon) {
    const auto flag = [&out](bool value) {
        if (value) {
            out.literal("true");
        } else {
            out.literal("false");
        }
    };
    out.literal("{\"bundleid\": ");
    if (entry.bundleid) {
        append_wire_text(out, *entry.bundleid);
    } else {
        out.literal("null");
    }
    out.literal(", \"appkey\": ");
    append_wire_text(out, entry.appkey);
    out.literal(", \"name\": ");
    append_wire_text(out, entry.name);
    out.literal(", \"path\": ");
    append_wire_text(out, entry.path);
    out.literal(", \"newinstc\": ");
    flag(entry.newinstc);
    out.literal(", \"runbkgd\": ");
    flag(entry.runbkgd);
    out.literal(", \"hideapp\": ");
    flag(entry.hideapp);
    out.literal(", \"iconpath\": ");
    append_wire_text(out, icon.std_path);
    out.literal(", \"iconpath2x\": ");
    append_wire_text(out, icon.path_2x);
    out.literal(", \"pinned\": ");
}

constexpr size_t ICON_SEED = 0x5bd1e995u;

} // namespace

QByteArray AllAppsWriter::text(const AppData& data,
                               const std::function<AppIcon(const QString&)>& icon_of,
                               quint64 icons_generation, qsizetype* count) {
    // The same apps, names, order and icons as the last document: only the
    // "pinned" members are written anew.
    const bool same_entries =
        pass_ != 0 && data.appinfo.shares_with(apps_) && data.hidden_apps == hidden_ &&
        icons_generation == icons_generation_ && Ordering::locale() == locale_;
    if (same_entries && data.pinned_apps == pinned_) {
        if (count) {
            *count = static_cast<qsizetype>(order_.size());
        }
        return last_; // the very document again
    }
    const QSet<QString> pinned(data.pinned_apps.cbegin(), data.pinned_apps.cend());
    const QSet<QString> hidden(data.hidden_apps.cbegin(), data.hidden_apps.cend());
    // The end of an entry: its pin, and the mark of an app hidden from the
    // menus (the menu's filter finds it all the same).
    const auto pinned_flag = [&pinned, &hidden](TextOut& out, const QString& key) {
        if (pinned.contains(key)) {
            out.literal("true");
        } else {
            out.literal("false");
        }
        if (hidden.contains(key)) {
            out.literal(", \"hidden\": true}");
        } else {
            out.literal("}");
        }
    };
    if (same_entries) {
        pinned_ = data.pinned_apps;
        TextOut out(last_.size() + 16);
        out.literal("[");
        for (Placed& placed : order_) {
            if (&placed != &order_.front()) {
                out.literal(", ");
            }
            const qsizetype offset = out.size();
            out.bytes(last_.constData() + placed.offset, placed.size);
            placed.offset = offset;
            pinned_flag(out, placed.key);
        }
        out.literal("]");
        if (count) {
            *count = static_cast<qsizetype>(order_.size());
        }
        last_ = out.take();
        return last_;
    }

    struct Shown {
        const QString* key;
        const AppEntry* entry;
    };
    std::vector<Shown> shown;
    shown.reserve(static_cast<size_t>(data.appinfo.size()));
    for (const auto& [key, entry] : data.appinfo) {
        shown.push_back({&key, &entry});
    }
    Ordering::stable_sort_by_name(shown, [](const Shown& app) { return app.entry->name; });

    const quint64 pass = pass_ + 1;
    std::vector<Placed> order;
    order.reserve(shown.size());
    // About 480 bytes an app: room made once, the text is never copied.
    TextOut out(
        std::max<qsizetype>(last_.size() + 4096, 2 + static_cast<qsizetype>(shown.size()) * 512));
    out.literal("[");
    for (const Shown& app : shown) {
        if (!order.empty()) {
            out.literal(", ");
        }
        Written& written = written_[*app.key];
        const qsizetype offset = out.size();
        // Kept when it was in the last document (which last_ holds) and
        // nothing it was written from changed; its icon is asked for again
        // only when icons may have changed since.
        bool kept = written.pass == pass_ && written.entry == *app.entry;
        AppIcon icon;
        if (!kept || written.icons_generation != icons_generation) {
            icon = icon_of(*app.key);
            // The icon's paths are kept as a 64-bit fingerprint, not as
            // texts: they are as long as the rest of the entry.
            const size_t fingerprint = qHashMulti(ICON_SEED, icon.std_path, icon.path_2x);
            kept = kept && written.icon_fingerprint == fingerprint;
            written.icon_fingerprint = fingerprint;
            written.icons_generation = icons_generation;
        }
        if (kept) {
            const Placed& before = order_[static_cast<size_t>(written.index)];
            out.bytes(last_.constData() + before.offset, before.size);
        } else {
            append_entry(out, *app.entry, icon); // asked for above: not kept
            written.entry = *app.entry;
        }
        written.index = static_cast<qsizetype>(order.size());
        written.pass = pass;
        order.push_back({*app.key, offset, out.size() - offset});
        pinned_flag(out, *app.key);
    }
    out.literal("]");
    // Apps that left the document (removed) are forgotten.
    if (written_.size() > static_cast<qsizetype>(shown.size())) {
        written_.removeIf([pass](const auto& it) { return it.value().pass != pass; });
    }
    if (count) {
        *count = static_cast<qsizetype>(shown.size());
    }
    pass_ = pass;
    order_ = std::move(order);
    apps_ = data.appinfo;
    hidden_ = data.hidden_apps;
    pinned_ = data.pinned_apps;
    icons_generation_ = icons_generation;
    locale_ = Ordering::locale();
    last_ = out.take();
    return last_;
}

Json app_entry(const AppEntry& entry, const AppIcon& icon, std::optional<bool> pinned,
               bool hidden) {
    Json json = Json::object();
    json["bundleid"] = entry.bundleid ? Json(utf8(*entry.bundleid)) : Json();
    json["appkey"] = utf8(entry.appkey);
    json["name"] = utf8(entry.name);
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
    document["pinnedapps"] = sorted_array(std::move(pinned));
    document["appcatapps"] = std::move(appcatapps);
    document["renamedAppcats"] = std::move(renames);
    return document;
}

QByteArray status_text(bool app_folder_modified, bool recent_modified, bool appcats_modified,
                       bool pinned_modified) {
    const auto flag = [](bool value) { return value ? QByteArrayView("true") : "false"; };
    QByteArray text;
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
