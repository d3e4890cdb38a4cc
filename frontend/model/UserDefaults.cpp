/*
 * Keeps the expanded categories and the last menu in a QSettings store. The readers give nullopt
 * when nothing usable is stored, so callers can tell that from an empty map or a 0, and both
 * setters go through write_if_changed.
 */
#include "model/UserDefaults.h"

#include <QSettings>
#include <QVariantMap>

namespace UserDefaults {

namespace {
const QString ORGANIZATION = QStringLiteral("ombrix.com");
const QString APPLICATION = QStringLiteral("Ombrix");

// The store writes its whole file durably on every sync after a setValue,
// even of the value it holds; the menu saves these on every close.
void write_if_changed(const QString& key, const QVariant& value) {
    QSettings store(ORGANIZATION, APPLICATION);
    const QVariant stored = store.value(key);
    // A number comes back from a text store as text.
    const bool same =
        value.typeId() == QMetaType::QVariantMap
            ? stored.typeId() == QMetaType::QVariantMap && stored.toMap() == value.toMap()
            : stored.isValid() && stored.toString() == value.toString();
    if (same) {
        return;
    }
    store.setValue(key, value);
    store.sync();
}
} // namespace

std::optional<QMap<QString, bool>> expandedAppCats() {
    const QSettings store(ORGANIZATION, APPLICATION);
    const QVariant stored = store.value(QStringLiteral("ExpandedAppCats"));
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    QMap<QString, bool> expanded;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One value that is not a bool, even the text "true", rejects the whole map rather than
        // giving back part of it.
        if (it.value().typeId() != QMetaType::Bool) {
            return std::nullopt;
        }
        expanded.insert(it.key(), it.value().toBool());
    }
    return expanded;
}

void setExpandedAppCats(const QMap<QString, bool>& expanded) {
    QVariantMap map;
    for (auto it = expanded.cbegin(); it != expanded.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    write_if_changed(QStringLiteral("ExpandedAppCats"), map);
}

std::optional<int> lastMenu() {
    const QSettings store(ORGANIZATION, APPLICATION);
    const QVariant stored = store.value(QStringLiteral("LastMenu"));
    bool ok = false;
    const int value = stored.toInt(&ok);
    // A stored "2" reads as 2. A missing key or text that is no number fails the conversion, and
    // its 0 is not passed on as a menu.
    return stored.isValid() && ok ? std::optional<int>(value) : std::nullopt;
}

void setLastMenu(int menu) {
    write_if_changed(QStringLiteral("LastMenu"), menu);
}

} // namespace UserDefaults
