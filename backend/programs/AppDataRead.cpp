// Reading a stored record. simdjson's parser reads "menu.dat" in a few
// milliseconds at 50,000 apps and keeps every object's members in file
// order; a text it refuses but JSON allows all the same (a number beyond 64
// bits) is read again with nlohmann's event parser, so that no record that
// was ever readable is taken for damaged. Either way the reader below takes
// the values leniently.

#include "core/JsonText.h"
#include "programs/AppData.h"

#include <QSet>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <string_view>

namespace {

// The record nests three levels deep; anything much deeper is not one.
constexpr int MAX_NESTING = 32;

enum class Kind { Null, Boolean, Number, Text, List, Object };

// ---------------------------------------------------------------------------
// The slower way: nlohmann's event parser builds a small tree whose objects
// keep their members in a vector, in file order. Its DOM would look every key
// up in the object being filled, which is quadratic in a record of many apps.

struct Node {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> members;
};

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Node root;

    bool null() override { return add(Node{}); }
    bool boolean(bool value) override {
        Node node;
        node.kind = Kind::Boolean;
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(number_integer_t) override { return number(); }
    bool number_unsigned(number_unsigned_t) override { return number(); }
    bool number_float(number_float_t, const string_t&) override { return number(); }
    bool string(string_t& value) override {
        Node node;
        node.kind = Kind::Text;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(binary_t&) override { return number(); }
    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Kind::List); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool number() {
        Node node;
        node.kind = Kind::Number;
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
        if (parent->kind == Kind::Object) {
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
    bool open(Kind kind) {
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

// The two parsers' values, seen alike by the reader.
class TreeValue {
public:
    explicit TreeValue(const Node& node) : node_(&node) {}
    Kind kind() const { return node_->kind; }
    bool boolean() const { return node_->boolean; }
    std::string_view text() const { return node_->text; }
    template <typename Visit> void each_item(Visit visit) const {
        for (const Node& item : node_->items) {
            visit(TreeValue(item));
        }
    }
    template <typename Visit> void each_member(Visit visit) const {
        for (const auto& [key, value] : node_->members) {
            visit(std::string_view(key), TreeValue(value));
        }
    }
    qsizetype size() const {
        return static_cast<qsizetype>(std::max(node_->items.size(), node_->members.size()));
    }

private:
    const Node* node_;
};

class DomValue {
public:
    explicit DomValue(simdjson::dom::element element) : element_(element) {}
    Kind kind() const {
        switch (element_.type()) {
        case simdjson::dom::element_type::NULL_VALUE:
            return Kind::Null;
        case simdjson::dom::element_type::BOOL:
            return Kind::Boolean;
        case simdjson::dom::element_type::STRING:
            return Kind::Text;
        case simdjson::dom::element_type::ARRAY:
            return Kind::List;
        case simdjson::dom::element_type::OBJECT:
            return Kind::Object;
        default:
            return Kind::Number;
        }
    }
    bool boolean() const { return element_.get_bool().value_unsafe(); }
    std::string_view text() const { return element_.get_string().value_unsafe(); }
    // Called for a list or an object only (the reader asks kind() first).
    template <typename Visit> void each_item(Visit visit) const {
        const simdjson::dom::array items = element_.get_array().value_unsafe();
        for (const simdjson::dom::element item : items) {
            visit(DomValue(item));
        }
    }
    template <typename Visit> void each_member(Visit visit) const {
        const simdjson::dom::object members = element_.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair member : members) {
            visit(member.key, DomValue(member.value));
        }
    }
    qsizetype size() const {
        if (kind() == Kind::List) {
            const simdjson::dom::array items = element_.get_array().value_unsafe();
            return static_cast<qsizetype>(items.size());
        }
        const simdjson::dom::object members = element_.get_object().value_unsafe();
        return static_cast<qsizetype>(members.size());
    }

private:
    simdjson::dom::element element_;
};

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString quoted(std::string_view name) {
    return QStringLiteral("'%1'").arg(to_qstring(name));
}

// Reads a stored record leniently: a member of the wrong type is skipped or
// repaired, and each repair is noted, so that one bad value never costs the
// rest of the record. Of a member named twice, the first counts.
template <typename Value> class Reader {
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

    // The first member of that name.
    static std::optional<Value> find(const Value& object, std::string_view name) {
        std::optional<Value> found;
        object.each_member([&](std::string_view key, const Value& value) {
            if (!found && key == name) {
                found = value;
            }
        });
        return found;
    }

    // The texts of a list member, each once, in order; anything else in the
    // list is dropped.
    QStringList texts(const Value& value, const QString& where) {
        QStringList list;
        if (value.kind() != Kind::List) {
            note(QStringLiteral("%1 is not a list; taken as empty").arg(where));
            return list;
        }
        list.reserve(value.size());
        QSet<QString> seen;
        qsizetype dropped = 0;
        qsizetype repeated = 0;
        value.each_item([&](const Value& item) {
            if (item.kind() != Kind::Text) {
                ++dropped;
                return;
            }
            QString text = to_qstring(item.text());
            if (seen.contains(text)) {
                ++repeated;
                return;
            }
            seen.insert(text);
            list.append(std::move(text));
        });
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

    QStringList texts(const Value& root, const char* member) {
        const std::optional<Value> value = find(root, member);
        if (!value) {
            note(QStringLiteral("'%1' is missing; taken as empty").arg(QLatin1String(member)));
            return {};
        }
        return texts(*value, QStringLiteral("'%1'").arg(QLatin1String(member)));
    }

    std::optional<AppEntry> entry(std::string_view key, const Value& item) {
        if (item.kind() != Kind::Object) {
            note(QStringLiteral("app %1 is not an object; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        // One pass over the members: the first of each name counts.
        enum Member { BUNDLEID, APPKEY, NAME, PATH, NEWINSTC, RUNBKGD, HIDEAPP, ALTNAMES, COUNT };
        static constexpr std::string_view NAMES[COUNT] = {
            "bundleid", "appkey", "name", "path", "newinstc", "runbkgd", "hideapp", "altnames"};
        std::optional<Value> found[COUNT];
        item.each_member([&found](std::string_view name, const Value& value) {
            for (int i = 0; i < COUNT; ++i) {
                if (!found[i] && name == NAMES[i]) {
                    found[i] = value;
                    return;
                }
            }
        });
        const auto is_text = [&found](Member member) {
            return found[member] && found[member]->kind() == Kind::Text;
        };
        if (!is_text(PATH) || found[PATH]->text().empty()) {
            note(QStringLiteral("app %1 has no path; dropped").arg(quoted(key)));
            return std::nullopt;
        }
        AppEntry entry;
        entry.path = to_qstring(found[PATH]->text());
        entry.appkey = to_qstring(key);
        if (!is_text(APPKEY) || found[APPKEY]->text() != key) {
            note(
                QStringLiteral("the 'appkey' of app %1 does not match; repaired").arg(quoted(key)));
        }
        if (is_text(BUNDLEID)) {
            entry.bundleid = to_qstring(found[BUNDLEID]->text());
        } else if (!found[BUNDLEID] || found[BUNDLEID]->kind() != Kind::Null) {
            note(QStringLiteral("the 'bundleid' of app %1 is not a text; taken as none")
                     .arg(quoted(key)));
        }
        if (is_text(NAME)) {
            entry.name = to_qstring(found[NAME]->text());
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
        const auto flag = [&](Member member) {
            if (found[member] && found[member]->kind() == Kind::Boolean) {
                return found[member]->boolean();
            }
            note(QStringLiteral("'%1' of app %2 is not true or false; taken as false")
                     .arg(QLatin1String(NAMES[member].data(),
                                        static_cast<qsizetype>(NAMES[member].size())),
                          quoted(key)));
            return false;
        };
        entry.newinstc = flag(NEWINSTC);
        entry.runbkgd = flag(RUNBKGD);
        entry.hideapp = flag(HIDEAPP);
        // Optional: absent where the app has no other names.
        if (found[ALTNAMES]) {
            entry.altnames = texts(*found[ALTNAMES],
                                   QStringLiteral("the 'altnames' of app %1").arg(quoted(key)));
        }
        return entry;
    }

    AppData record(const Value& root, QStringList* damaged_apps) {
        AppData data;
        data.categories = texts(root, "categories");
        const std::optional<Value> apps = find(root, "apps");
        if (apps && apps->kind() == Kind::Object) {
            apps->each_member([&](std::string_view name, const Value& keys) {
                data.apps[to_qstring(name)] =
                    texts(keys, QStringLiteral("category %1").arg(quoted(name)));
            });
        } else {
            note(QStringLiteral("'apps' is not an object; taken as empty"));
        }
        const std::optional<Value> appinfo = find(root, "appinfo");
        if (appinfo && appinfo->kind() == Kind::Object) {
            data.appinfo.reserve(appinfo->size());
            appinfo->each_member([&](std::string_view key, const Value& item) {
                const int notes_before = notes();
                auto found = entry(key, item);
                if ((!found || notes() != notes_before) && damaged_apps) {
                    damaged_apps->append(to_qstring(key));
                }
                if (found) {
                    QString appkey = found->appkey; // the entry moves into the map
                    data.appinfo.insert_or_assign(std::move(appkey), std::move(*found));
                }
            });
        } else {
            note(QStringLiteral("'appinfo' is not an object; taken as empty"));
        }
        data.recent = texts(root, "recent");
        data.pinned_apps = texts(root, "pinned_apps");
        data.hidden_apps = texts(root, "hidden_apps");
        data.use_asset_icons = texts(root, "use_asset_icons");
        return data;
    }

private:
    QStringList* repairs_;
    int notes_ = 0;
};

// nullopt when simdjson does not take the text (nlohmann is asked then).
std::optional<AppData> read_fast(const QByteArray& json, QStringList* repairs,
                                 QStringList* damaged_apps, bool* not_an_object) {
    simdjson::dom::parser parser;
    if (parser.allocate(static_cast<size_t>(json.size()), MAX_NESTING) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::element root;
    if (parser.parse(json.constData(), static_cast<size_t>(json.size())).get(root) !=
        simdjson::SUCCESS) {
        return std::nullopt;
    }
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        *not_an_object = true;
        return std::nullopt;
    }
    return Reader<DomValue>(repairs).record(DomValue(root), damaged_apps);
}

} // namespace

std::optional<AppData> AppData::from_json(const QByteArray& json, QStringList* repairs,
                                          QStringList* damaged_apps) {
    bool not_an_object = false;
    if (auto data = read_fast(json, repairs, damaged_apps, &not_an_object)) {
        return data;
    }
    if (not_an_object || !JsonText::nesting_within(json, MAX_NESTING)) {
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
    if (tree.root.kind != Kind::Object) {
        return std::nullopt;
    }
    return Reader<TreeValue>(repairs).record(TreeValue(tree.root), damaged_apps);
}
