#pragma once

// What the tests of the catalogue's record share: a small catalogue of
// three apps, the recent-apps limit in the preferences, numbered names, and
// operations as test data.

#include "BackEndSupport.h"
#include "core/PrefsFile.h"
#include "programs/AppData.h"

#include <QMetaType>
#include <QStringList>
#include <functional>
#include <optional>

namespace CatalogueFixture {

using namespace TestSupport;

inline AppEntry entry(const QString& key, const QString& name,
                      std::optional<QString> bundleid = std::nullopt) {
    AppEntry e;
    e.appkey = key;
    e.name = name;
    e.bundleid = std::move(bundleid);
    e.path = "/Applications/" + name + ".app";
    return e;
}

// A small catalogue: three apps, two shown categories and a default category
// whose apps are not installed (a name without a list).
inline AppData sample_record() {
    AppData data;
    data.appinfo.insert_or_assign("Safari#com.apple.Safari",
                                  entry("Safari#com.apple.Safari", "Safari", "com.apple.Safari"));
    data.appinfo.insert_or_assign("Mail#com.apple.mail",
                                  entry("Mail#com.apple.mail", "Mail", "com.apple.mail"));
    data.appinfo.insert_or_assign("My+Tool.app", entry("My+Tool.app", "My Tool"));
    data.categories = {"Internet", "Tools", "Entertainment"};
    data.apps["Internet"] = {"Safari#com.apple.Safari", "Mail#com.apple.mail"};
    data.apps["Tools"] = {"My+Tool.app"};
    data.pinned_apps = {"Safari#com.apple.Safari", "Notes#com.apple.Notes"};
    data.hidden_apps = {"Ombrix#com.ombrix.Ombrix"};
    return data;
}

inline void write_max_recent(int limit) {
    QVariantMap prefs = PrefsFile::read();
    prefs.insert("MaxRecentApps", limit);
    PrefsFile::write(prefs);
}

inline QStringList numbered(const QString& prefix, int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        list.append(prefix + QString::number(i));
    }
    return list;
}

using Operation = std::function<void()>;

} // namespace CatalogueFixture

Q_DECLARE_METATYPE(CatalogueFixture::Operation)
