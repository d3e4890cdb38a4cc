#include "programs/AppData.h"

#include "core/JsonText.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

// The record nests three levels deep; anything much deeper is not one.
constexpr int MAX_NESTING = 32;

// ---------------------------------------------------------------------------
// Writing: the text is built directly, in the form nlohmann's compact dump
// gives (the form the file has always had): no spaces, non-ASCII as UTF-8,
// '"' and '\\' escaped, control characters as \b \f \n \r \t or \u00xx.

void append_escaped_utf8(QByteArray& out, const QByteArray& utf8) {
    static const char* const HEX = "0123456789abcdef";
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default:
            if (byte < 0x20) {
                const char escaped[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
                out.append(escaped, sizeof escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Copies 7-bit ASCII without a character to escape, one byte a unit; false
// when another unit was among them (what was copied is then of no use).
// Branch-free, so that the compiler may take many units at a time.
bool copy_plain(const char16_t* __restrict units, qsizetype size, char* __restrict to) {
    unsigned high = 0;   // every unit ORed: 0x80 or above means not ASCII
    unsigned escape = 0; // a control, a quote or a backslash
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned unit = units[i];
        high |= unit;
        escape |= static_cast<unsigned>(unit < 0x20) | static_cast<unsigned>(unit == '"') |
                  static_cast<unsigned>(unit == '\\');
        to[i] = static_cast<char>(unit);
    }
    return high < 0x80 && escape == 0;
}

void append_text(QByteArray& out, const QString& text) {
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    // Most names and paths are 7-bit ASCII without a character to escape:
    // copied unit by unit into room made once, in one pass that gives up at
    // the first other unit.
    const qsizetype start = out.size();
    const qsizetype end = start + size + 2;
    if (out.capacity() < end) {
        out.reserve(std::max(end, out.capacity() * 2));
    }
    out.resize(end);
    char* cursor = out.data() + start;
    *cursor++ = '"';
    if (!copy_plain(units, size, cursor)) {
        out.resize(start);
        append_escaped_utf8(out, text.toUtf8()); // a lone surrogate becomes "?"
        return;
    }
    cursor[size] = '"';
}

void append_list(QByteArray& out, const QStringList& list) {
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        append_text(out, list[i]);
    }
    out.append(']');
}

void append_flag(QByteArray& out, const char* member, bool value) {
    out.append(member);
    out.append(value ? "true" : "false");
}

// ---------------------------------------------------------------------------
// Reading: nlohmann's event parser builds a small tree whose objects keep
// their members in a vector, in file order. Its DOM would look every key up
// in the object being filled, which is quadratic in a record of many apps.

struct Node {
    enum class Kind { Null, Boolean, Number, Text, List, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> members;

    bool is_list() const { return kind == Kind::List; }
    bool is_object() const { return kind == Kind::Object; }
    bool is_text() const { return kind == Kind::Text; }
    // The first member of that name, or nullptr.
    const Node* find(const char* name) const {
        for (const auto& [key, value] : members) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
};

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Node root;

    bool null() override { return add(Node{}); }
    bool boolean(bool value) override {
        Node node;
        node.kind = Node::Kind::Boolean;
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(number_integer_t) override { return number(); }
    bool number_unsigned(number_unsigned_t) override { return number(); }
    bool number_float(number_float_t, const string_t&) override { return number(); }
    bool string(string_t& value) override {
        Node node;
        node.kind = Node::Kind::Text;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(binary_t&) override { return number(); }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::List); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool number() {
        Node node;
        node.kind = Node::Kind::Number;
        return add(std::move(node));
    }
    // Places a finished value in the open container (or as the root); the
    // pointer to where it went is what an opened container fills next.
    Node* place(Node node) {
        if (open_.empty()) {
            root = std::move(node);
            return &root;
        }
        Node* parent = open_.back();
        if (parent->kind == Node::Kind::Object) {
            parent->members.emplace_back(std::move(key_), std::move(node));
            return &parent->members.back().second;
        }
        parent->items.push_back(std::move(node));
        return &parent->items.back();
    }
    bool add(Node node) {
        place(std::move(node));
        return true;
    }
    bool open(Node::Kind kind) {
        Node node;
        node.kind = kind;
        open_.push_back(place(std::move(node)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    // The containers being filled, outermost first. A container's vector
    // only grows while it is the last one open, so the pointers stay valid.
    std::vector<Node*> open_;
    std::string key_;
};

QString to_qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString quoted(const std::string& name) {
    return QStringLiteral("'%1'").arg(to_qstring(name));
}

// Reads a stored record leniently: a member of the wrong type is skipped or
// repaired, and each repair is noted, so that one bad value never costs the
// rest of the record.
class Reader {
public:
    explicit Reader(QStringList* repairs) : repairs_(repairs) {}

    void note(const QString& repair) {
        ++notes_;
        if (repairs_) {
            repairs_->append(repair);
        }
    }
    // How many repairs were noted so far.
    int notes() const { return notes_; }

    // The texts of a list member, each once, in order; anything else in the
    // list is dropped.
    QStringList texts(const Node& value, const QString& where) {
        QStringList list;
        if (!value.is_list()) {
            note(QStringLiteral("%1 is not a list; taken as empty").arg(where));
            return list;
        }
        list.reserve(static_cast<qsizetype>(value.items.size()));
        QSet<QString> seen;
        qsizetype dropped = 0;
        qsizetype repeated = 0;
        for (const Node& item : value.items) {
            if (!item.is_text()) {
                ++dropped;
                continue;
            }
            QString text = to_qstring(item.text);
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

    QStringList texts(const Node& root, const char* member) {
        const Node* value = root.find(member);
        if (!value) {
            note(QStringLiteral("'%1' is missing; taken as empty").arg(QLatin1String(member)));
            return {};
        }
        return texts(*value, QStringLiteral("'%1'").arg(QLatin1String(member)));
    }

    bool flag(const Node& item, const char* member, const std::string& key) {
        const Node* value = item.find(member);
        if (value && value->kind == Node::Kind::Boolean) {
            return value->boolean;
        }
        note(QStringLiteral("'%1' of app %2 is not true or false; taken as false")
                 .arg(QLatin1String(member), quoted(key)));
        return false;
    }

    std::optional<AppEntry> entry(const std::string& key, const Node& item) {
        if (!item.is_object()) {
            note(QStringLiteral("app %1 is not an object; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        const Node* path = item.find("path");
        if (!path || !path->is_text() || path->text.empty()) {
            note(QStringLiteral("app %1 has no path; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        AppEntry entry;
        entry.path = to_qstring(path->text);
        entry.appkey = to_qstring(key);
        const Node* appkey = item.find("appkey");
        if (!appkey || !appkey->is_text() || appkey->text != key) {
            note(
                QStringLiteral("the 'appkey' of app %1 does not match; repaired").arg(quoted(key)));
        }
        const Node* bundleid = item.find("bundleid");
        if (bundleid && bundleid->is_text()) {
            entry.bundleid = to_qstring(bundleid->text);
        } else if (!bundleid || bundleid->kind != Node::Kind::Null) {
            note(QStringLiteral("the 'bundleid' of app %1 is not a text; taken as none")
                     .arg(quoted(key)));
        }
        const Node* name = item.find("name");
        if (name && name->is_text()) {
            entry.name = to_qstring(name->text);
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
    int notes_ = 0;
};

} // namespace

void AppData::clear() {
    *this = AppData{};
}

QByteArray AppData::to_json() const {
    QByteArray out;
    // About 250 bytes an app: reserved once, the text is never copied.
    out.reserve(256 + appinfo.size() * 300);
    out.append("{\"categories\":");
    append_list(out, categories);
    out.append(",\"apps\":{");
    bool first = true;
    for (const auto& [name, keys] : apps) {
        if (!first) {
            out.append(',');
        }
        first = false;
        append_text(out, name);
        out.append(':');
        append_list(out, keys);
    }
    out.append("},\"appinfo\":{");
    first = true;
    for (const auto& [key, entry] : appinfo) {
        if (!first) {
            out.append(',');
        }
        first = false;
        append_text(out, key);
        out.append(":{\"bundleid\":");
        if (entry.bundleid) {
            append_text(out, *entry.bundleid);
        } else {
            out.append("null");
        }
        out.append(",\"appkey\":");
        append_text(out, entry.appkey);
        out.append(",\"name\":");
        append_text(out, entry.name);
        out.append(",\"path\":");
        append_text(out, entry.path);
        append_flag(out, ",\"newinstc\":", entry.newinstc);
        append_flag(out, ",\"runbkgd\":", entry.runbkgd);
        append_flag(out, ",\"hideapp\":", entry.hideapp);
        out.append('}');
    }
    out.append("},\"recent\":");
    append_list(out, recent);
    out.append(",\"pinned_apps\":");
    append_list(out, pinned_apps);
    out.append(",\"hidden_apps\":");
    append_list(out, hidden_apps);
    out.append(",\"use_asset_icons\":");
    append_list(out, use_asset_icons);
    out.append('}');
    return out;
}

std::optional<AppData> AppData::from_json(const QByteArray& json, QStringList* repairs,
                                          QStringList* damaged_apps) {
    if (!JsonText::nesting_within(json, MAX_NESTING)) {
        return std::nullopt;
    }
    TreeBuilder tree;
    try {
        if (!nlohmann::json::sax_parse(json.cbegin(), json.cend(), &tree)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Node& root = tree.root;
    if (!root.is_object()) {
        return std::nullopt;
    }
    Reader reader(repairs);
    AppData data;
    data.categories = reader.texts(root, "categories");
    const Node* apps_json = root.find("apps");
    if (apps_json && apps_json->is_object()) {
        for (const auto& [name, keys] : apps_json->members) {
            data.apps[to_qstring(name)] =
                reader.texts(keys, QStringLiteral("category %1").arg(quoted(name)));
        }
    } else {
        reader.note(QStringLiteral("'apps' is not an object; taken as empty"));
    }
    const Node* info_json = root.find("appinfo");
    if (info_json && info_json->is_object()) {
        data.appinfo.reserve(static_cast<qsizetype>(info_json->members.size()));
        for (const auto& [key, item] : info_json->members) {
            const int notes_before = reader.notes();
            auto entry = reader.entry(key, item);
            if ((!entry || reader.notes() != notes_before) && damaged_apps) {
                damaged_apps->append(to_qstring(key));
            }
            if (entry) {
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
