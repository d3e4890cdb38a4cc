/*
 * Makes changes to the catalogue durable in a small file until the full data file holds them.
 * record_text() turns the data into one record, which append() adds to the journal, or writes in
 * place of it once it would grow too large. After a load, replay() walks the records from the
 * newest back and applies the first intact one, so older records are never merged in. append(),
 * replay() and clear() share no state in memory, only the file at path().
 */
#include "CatalogueJournal.h"

#include "core/Application.h"
#include "core/Files.h"
#include "core/Paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

namespace Programs::internal::Journal {

namespace {

// JSON escapes control characters inside strings, so this byte cannot occur within a record's text
// and a split at it finds the true record starts.
constexpr char RECORD_START = '\x1e';
// Past this size the journal is rewritten with its newest record alone.
constexpr qint64 MAX_JOURNAL_SIZE = 1024 * 1024;
// A journal larger than this was not written by this program.
constexpr qsizetype MAX_READ_SIZE = 64 * 1024 * 1024;

bool has_every_member(const QByteArray& text) {
    // Text that does not parse gives an empty object, which fails at the first member.
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    for (const char* member : {"categories", "apps", "appinfo", "recent", "pinned_apps",
                               "hidden_apps", "use_asset_icons"}) {
        if (!object.contains(QLatin1String(member))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The braces fill the fields by position. Four of them are plain string lists, so a swapped pair
// would still compile: keep the struct's order.
Arrangement Arrangement::of(const AppData& data) {
    return {data.categories,  data.apps,        data.recent,
            data.pinned_apps, data.hidden_apps, data.use_asset_icons};
}

QString path() {
    return Paths::appdata() + QStringLiteral("/menu.journal");
}

QByteArray record_text(const AppData& data, const QSet<QString>& entries) {
    AppData record;
    record.categories = data.categories;
    record.apps = data.apps;
    record.recent = data.recent;
    record.pinned_apps = data.pinned_apps;
    record.hidden_apps = data.hidden_apps;
    record.use_asset_icons = data.use_asset_icons;
    // A key the data has no entry for is left out of the record without an error.
    for (const auto& [key, entry] : data.appinfo) {
        if (entries.contains(key)) {
            record.appinfo.insert_or_assign(key, entry);
        }
    }
    QByteArray text;
    text.append(RECORD_START);
    text.append(record.to_json());
    text.append('\n');
    return text;
}

bool append(const AppData& data, const QSet<QString>& entries, QString* error) {
    const QString file = path();
    const QByteArray text = record_text(data, entries);
    // With 1,048,000 bytes on disk, a record of 2,000 would pass 1,048,576, so it replaces the
    // file. As replay() uses one record only, the entries given must include those of earlier
    // records still needed.
    if (QFileInfo(file).size() + text.size() > MAX_JOURNAL_SIZE) {
        return Files::write_atomically(file, text, error,
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return Files::append_durably(file, text, error);
}

std::optional<QSet<QString>> replay(AppData& data) {
    const QString file = path();
    const Files::ReadResult read = Files::read_file(file, MAX_READ_SIZE);
    if (read.missing()) {
        return std::nullopt;
    }
    if (!read.ok()) {
        Application::log(QStringLiteral("⚠️ Programs.load_app_data(): Cannot read '%1': %2; "
                                        "it is passed over")
                             .arg(file, QString::fromLocal8Bit(std::strerror(read.error_number))));
        return std::nullopt;
    }
    // A torn record followed by a later append leaves a chunk without LF between two starts, so it
    // alone is lost. The empty chunk before the first start fails the same test.
    const QList<QByteArray> chunks = read.data.split(RECORD_START);
    for (auto chunk = chunks.crbegin(); chunk != chunks.crend(); ++chunk) {
        // A record without its end was cut short: it was never answered.
        if (!chunk->endsWith('\n')) {
            continue;
        }
        // Only a record as this program writes it: every member there, none
        // to repair (a member of the wrong type would empty a list).
        QStringList repairs;
        std::optional<AppData> record = AppData::from_json(*chunk, &repairs);
        if (!record || !repairs.isEmpty() || !has_every_member(*chunk)) {
            continue;
        }
        data.categories = std::move(record->categories);
        data.apps = std::move(record->apps);
        data.recent = std::move(record->recent);
        data.pinned_apps = std::move(record->pinned_apps);
        data.hidden_apps = std::move(record->hidden_apps);
        data.use_asset_icons = std::move(record->use_asset_icons);
        QSet<QString> applied;
        for (const auto& [key, entry] : record->appinfo) {
            // A known entry takes over just these three options; its other fields stay as loaded.
            if (AppEntry* known = data.appinfo.find(key)) {
                known->newinstc = entry.newinstc;
                known->runbkgd = entry.runbkgd;
                known->hideapp = entry.hideapp;
            } else {
                data.appinfo.insert_or_assign(key, entry);
            }
            applied.insert(key);
        }
        return applied;
    }
    return std::nullopt;
}

bool clear(QString* error) {
    if (Files::empty_file(path())) {
        return true;
    }
    QFile file(path());
    if (file.remove()) {
        return true;
    }
    *error = file.errorString();
    Application::log(
        QStringLiteral("❌ Programs.save_app_data(): Cannot empty '%1': %2").arg(path(), *error));
    return false;
}

} // namespace Programs::internal::Journal
