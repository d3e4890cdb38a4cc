/*
 * Supplies the default preferences and checks loosely typed dictionary values. The defaults are
 * parsed from a TOML file on first use, converted node by node to QVariant and kept under a mutex
 * until reset. Each migration tests for one key, and its partner copies the defaults in and saves
 * the whole dictionary through PrefsFile.
 */
#include "core/Prefs.h"

#include "core/Application.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrefsFile.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <toml++/toml.h>

namespace Prefs {

namespace {

// Guards cached_defaults, which is empty before the first read and after a reset.
std::mutex defaults_mutex;
std::optional<Dict> cached_defaults;

// Arrays and tables are converted by recursion. TOML dates and times have no branch and end as an
// invalid QVariant.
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

// A failure gives an empty dictionary, which read_defaults caches like a good one, so the file is
// not tried again before a reset.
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

// The whole dictionary is written, so prefs must be the full set and not just the changed keys. If
// the write fails, PrefsFile keeps the dictionary in memory.
void copy_from_defaults(Dict& prefs, const QStringList& keys) {
    const Dict defaults = read_defaults();
    for (const QString& key : keys) {
        prefs.insert(key, defaults.value(key));
    }
    PrefsFile::write(prefs);
}

} // namespace

namespace internal {

// The unnamed pointer only selects the overload by result type. There is no conversion: the number
// 1 or the text "true" gives nothing.
std::optional<bool> typed(const QVariant& value, bool*) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    return std::nullopt;
}

// Whole numbers stored as doubles are accepted: 3.0 gives 3, while 3.5 gives nothing.
std::optional<qint64> typed(const QVariant& value, qint64*) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Checked before the cast, which would make a number above 2^63 - 1 negative.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Beyond 2^53 a double no longer holds every integer.
        constexpr double LIMIT = 9007199254740992.0;
        const double number = value.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= LIMIT) {
            return static_cast<qint64>(number);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Integers are accepted too, so 5 reads as 5.0; a bool, NaN or infinity gives nothing.
std::optional<double> typed(const QVariant& value, double*) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        if (std::isfinite(number)) {
            return number;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> typed(const QVariant& value, QString*) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

} // namespace internal

// Replaces the value of each listed key that is present with what get returns for it. Absent keys
// stay absent, because the migrations test with contains, and keys not listed are copied
// unchanged.
Dict usable(const Dict& prefs) {
    Dict result = prefs;
    const auto take = [&](const auto& key) {
        if (prefs.contains(key.key())) {
            set(result, key, get(prefs, key));
        }
    };
    // A new preference needs its own line here, or its value is passed on as it stands.
    take(VERSION);
    take(FIRST_RUN);
    take(SHOW_WELCOME);
    take(LAUNCH_STARTUP);
    take(CHECK_FOR_UPDATES);
    take(UPDATE_IN_PROGRESS);
    take(SAVE_EXP_APPCATS);
    take(SAVE_LAST_MENU);
    take(ONE_EXP_APPCAT);
    take(CONFIRM_DELETE_APPCAT);
    take(ANIMATION_FX);
    take(MAX_RECENT_APPS);
    take(MENU_DENSITY);
    take(GLOBAL_SHORTCUT);
    take(LEARN_FROM_LAUNCHES);
    take(APP_FOLDER_LAST_MOD_TS);
    return result;
}

// The lock is held while parsing, so threads arriving together wait for a single parse. Callers
// get a copy they may change.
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

// An UPDATE_IN_PROGRESS value already in prefs is overwritten, although only CHECK_FOR_UPDATES is
// tested for.
void set_update_check_prefs(Dict& prefs) {
    copy_from_defaults(prefs, {CHECK_FOR_UPDATES.key(), UPDATE_IN_PROGRESS.key()});
}

bool has_exp_appcat_prefs(const Dict& prefs) {
    return prefs.contains(ONE_EXP_APPCAT.key());
}

void set_exp_appcat_prefs(Dict& prefs) {
    copy_from_defaults(prefs, {ONE_EXP_APPCAT.key()});
}

// Drops only the defaults; what PrefsFile holds in memory has its own reset.
void reset() {
    const std::lock_guard<std::mutex> guard(defaults_mutex);
    cached_defaults.reset();
}

} // namespace Prefs
