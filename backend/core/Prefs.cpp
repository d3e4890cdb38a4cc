#include "core/Prefs.h"

#include "core/Application.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <QStringList>
#include <mutex>
#include <optional>
#include <toml++/toml.h>

namespace Prefs {

namespace {

std::mutex defaults_mutex;
std::optional<Dict> cached_defaults;

QVariant to_variant(const toml::node& node) {
    if (const auto* value = node.as_boolean()) {
        return QVariant(value->get());
    }
    if (const auto* value = node.as_integer()) {
        return QVariant(static_cast<qint64>(value->get()));
    }
    if (const auto* value = node.as_floating_point()) {
        return QVariant(value->get());
    }
    if (const auto* value = node.as_string()) {
        return QVariant(QString::fromStdString(value->get()));
    }
    if (const auto* array = node.as_array()) {
        QVariantList list;
        for (const auto& item : *array) {
            list.append(to_variant(item));
        }
        return QVariant(list);
    }
    if (const auto* table = node.as_table()) {
        QVariantMap map;
        for (const auto& [key, value] : *table) {
            map.insert(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.length())),
                       to_variant(value));
        }
        return QVariant(map);
    }
    return {};
}

Dict parse_defaults() {
    const QString path = Paths::defaults(QStringLiteral("baseprefs.toml"));
    try {
        const toml::table table = toml::parse_file(path.toStdString());
        return to_variant(table).toMap();
    } catch (const toml::parse_error& error) {
        Application::log(QStringLiteral("❌ Prefs.read_defaults(): Cannot read '%1': %2")
                             .arg(path, QString::fromUtf8(error.what())));
        return {};
    }
}

void copy_from_defaults(Dict& prefs, const QStringList& keys) {
    const Dict defaults = read_defaults();
    for (const QString& key : keys) {
        prefs.insert(key, defaults.value(key));
    }
    Application::write_prefs(prefs);
}

} // namespace

Dict read_defaults() {
    const std::lock_guard<std::mutex> guard(defaults_mutex);
    if (!cached_defaults) {
        cached_defaults = parse_defaults();
    }
    return *cached_defaults;
}

bool has_update_check_prefs(const Dict& prefs) {
    return prefs.contains(CHECK_FOR_UPDATES.key());
}

void set_update_check_prefs(Dict& prefs) {
    copy_from_defaults(prefs, {CHECK_FOR_UPDATES.key(), UPDATE_IN_PROGRESS.key()});
}

bool has_exp_appcat_prefs(const Dict& prefs) {
    return prefs.contains(ONE_EXP_APPCAT.key());
}

void set_exp_appcat_prefs(Dict& prefs) {
    copy_from_defaults(prefs, {ONE_EXP_APPCAT.key()});
}

void reset() {
    const std::lock_guard<std::mutex> guard(defaults_mutex);
    cached_defaults.reset();
}

} // namespace Prefs
