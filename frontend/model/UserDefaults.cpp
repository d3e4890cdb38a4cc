#include "model/UserDefaults.h"

#include <QSettings>
#include <QVariantMap>

namespace UserDefaults {

namespace {
const QString ORGANIZATION = QStringLiteral("ombrix.com");
const QString APPLICATION = QStringLiteral("Ombrix");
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
    QSettings store(ORGANIZATION, APPLICATION);
    store.setValue(QStringLiteral("ExpandedAppCats"), map);
    store.sync();
}

std::optional<int> lastMenu() {
    const QSettings store(ORGANIZATION, APPLICATION);
    const QVariant stored = store.value(QStringLiteral("LastMenu"));
    bool ok = false;
    const int value = stored.toInt(&ok);
    return stored.isValid() && ok ? std::optional<int>(value) : std::nullopt;
}

void setLastMenu(int menu) {
    QSettings store(ORGANIZATION, APPLICATION);
    store.setValue(QStringLiteral("LastMenu"), menu);
    store.sync();
}

} // namespace UserDefaults
