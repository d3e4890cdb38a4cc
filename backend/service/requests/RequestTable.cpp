/*
 * Decodes request bodies into a table row with typed values, and later runs the handler bound to
 * that row. decode() guards decodeChecked(), which tests the raw bytes first, then parses, matches
 * the id and collects the members the matched kind names. A Request holds a row index, not the row
 * itself, so id(), endsSession() and dispatch() need the table that decoded it, or one with the
 * same order of entries. dispatch() passes a handler's answer to the callback given at
 * construction.
 */
#include "service/RequestTable.h"

#include "core/JsonText.h"

#include <QByteArrayView>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

// The member's value as the table wants it, or nullopt when it is missing or
// of another type.
std::optional<QVariant> member_value(const Json& request, const Wire::Member& member) {
    const auto it = request.find(member.name);
    if (it == request.end()) {
        return std::nullopt;
    }
    switch (member.type) {
    case Wire::ValueType::Text:
        if (it->is_string()) {
            return QString::fromStdString(it->get<std::string>());
        }
        break;
    case Wire::ValueType::Integer:
        if (it->is_number_integer()) {
            const auto number = it->get<std::int64_t>();
            // The bounds keep the cast to int from changing the number: 2147483648 is a JSON
            // integer but one past the upper bound, so the result is nullopt and the request is
            // skipped.
            if (number >= std::numeric_limits<int>::min() &&
                number <= std::numeric_limits<int>::max()) {
                return static_cast<int>(number);
            }
        }
        break;
    case Wire::ValueType::TextOrNull:
        if (it->is_null()) {
            // The optional is filled here, so null counts as a value; a member that is absent
            // gives nullopt and costs the whole request.
            return QString();
        }
        if (it->is_string()) {
            return QString::fromStdString(it->get<std::string>());
        }
        break;
    }
    return std::nullopt;
}

} // namespace

RequestTable::RequestTable(std::vector<Entry> entries,
                           std::function<void(const QByteArray&)> answer)
    : entries_(std::move(entries)), answer_(std::move(answer)) {
    // A queued signal can carry a Request from one thread to another only when Qt knows the type
    // at run time.
    qRegisterMetaType<RequestTable::Request>();
}

std::optional<RequestTable::Request> RequestTable::decode(const QByteArray& body,
                                                          QString* problem) const {
    // Whatever goes wrong while decoding, the frame is malformed: skipped,
    // and the next one read.
    try {
        // Syntax errors are handled inside; the catch below is for the rest, such as the
        // out_of_range the parser throws for 1e999.
        return decodeChecked(body, problem);
    } catch (const std::exception& error) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request that cannot be decoded: %1")
                       .arg(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<RequestTable::Request> RequestTable::decodeChecked(const QByteArray& body,
                                                                 QString* problem) const {
    problem->clear();
    if (body.isEmpty()) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request with an empty body");
        return std::nullopt;
    }
    if (!QByteArrayView(body).isValidUtf8()) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request that is not UTF-8");
        return std::nullopt;
    }
    // The parser would take a NUL byte for the end of the text, and answer
    // what stands before it.
    if (body.contains('\0')) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request that holds a NUL byte");
        return std::nullopt;
    }
    if (!JsonText::nesting_within(body, MAX_NESTING)) {
        *problem =
            QStringLiteral("❌ MessageListener: Skipped a request nested deeper than %1 levels")
                .arg(MAX_NESTING);
        return std::nullopt;
    }
    Json request;
    try {
        request = Json::parse(body.cbegin(), body.cend());
    } catch (const Json::parse_error&) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request that is not JSON");
        return std::nullopt;
    }
    // *problem is still empty from the clear() above, which tells a null body from a malformed
    // one.
    if (request.is_null()) {
        return std::nullopt;
    }
    if (!request.is_object()) {
        *problem = QStringLiteral("❌ MessageListener: Skipped a request that is not a JSON object");
        return std::nullopt;
    }
    const auto id_member = request.find(Wire::ID);
    if (id_member == request.end()) {
        *problem = QStringLiteral("❌ MessageListener: Expected key 'id' does not exist!");
        return std::nullopt;
    }
    // A text id is matched where it stands; another value by its JSON form.
    std::string dumped;
    // A numeric id 7 is compared as the text "7". dumped is declared outside the expression so
    // that the reference stays valid through the loop in either case.
    const std::string& id = id_member->is_string() ? id_member->get_ref<const std::string&>()
                                                   : (dumped = id_member->dump());
    const QByteArrayView id_text(id.data(), static_cast<qsizetype>(id.size()));
    // The first matching row wins; a later row with the same id is never reached.
    for (size_t row = 0; row < entries_.size(); ++row) {
        const Entry& entry = entries_[row];
        if (id_text != QByteArrayView(entry.kind->id)) {
            continue;
        }
        Request decoded;
        decoded.row = static_cast<int>(row);
        for (const Wire::Member& member : entry.kind->members()) {
            const auto value = member_value(request, member);
            if (!value) {
                *problem = QStringLiteral("❌ MessageListener: Skipped '%1': a member it needs is "
                                          "missing or of the wrong type")
                               .arg(QString::fromStdString(id));
                return std::nullopt;
            }
            decoded.values.append(*value);
        }
        return decoded;
    }
    *problem = QStringLiteral("MessageListener: Unrecognized message ID: '%1'")
                   .arg(QString::fromStdString(id));
    return std::nullopt;
}

QByteArray RequestTable::id(const Request& request) const {
    // at() checks the index: the row -1 of a default Request turns into a huge size_t and throws
    // std::out_of_range instead of reading outside the vector.
    return QByteArray(entries_.at(static_cast<size_t>(request.row)).kind->id);
}

bool RequestTable::endsSession(const Request& request) const {
    return entries_.at(static_cast<size_t>(request.row)).kind->endsSession();
}

void RequestTable::dispatch(const Request& request) const {
    const Entry& entry = entries_.at(static_cast<size_t>(request.row));
    if (!entry.handler) {
        return;
    }
    const std::optional<QByteArray> answer = entry.handler(request);
    // An unanswered kind returns nullopt. answer_ is empty by default, and calling an empty
    // std::function would throw, so the answer is then dropped.
    if (answer && answer_) {
        answer_(*answer);
    }
}
