#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

// The requests of the wire protocol, written once for both programs: each
// kind of request with its id, its members and the types of their values,
// the document that answers it (or none), and whether the connection ends
// after it. The back end binds its handlers to these kinds and the front end
// builds its requests from them, so the two cannot disagree about a name, a
// type or an answer. Everything here is a constant the compiler can read:
// handlers and senders are checked against it when they are built.
namespace Wire {

// The member every request has, naming its kind.
inline constexpr const char* ID = "id";

// The type of a member's value.
enum class ValueType {
    Text,       // a JSON string
    Integer,    // a JSON integer
    TextOrNull, // a JSON string, or null for the empty text
};

struct Member {
    const char* name = nullptr;
    ValueType type = ValueType::Text;
};

// The document a request is answered with.
enum class Answer {
    None, // not answered: nothing is sent back, and the front end does not wait
    AllAppsList,
    MyAppsDocument,
    RecentAppsList,
    MenuDataStatus,
    Preferences,
    AppStatus,
    UpdateStatus,
    UpdateAvailability,
    CategoryToggle,
    LaunchRanks, // {"<appkey>": how much the app was used, ...}
};

// Whether the back end reads on after the request.
enum class Session {
    Continues,
    Ends, // nothing after it is read; the back end quits
};

class RequestKind {
public:
    static constexpr std::size_t MAX_MEMBERS = 2;

    constexpr RequestKind(const char* request_id, std::initializer_list<Member> request_members,
                          Answer request_answer = Answer::None,
                          Session request_session = Session::Continues)
        : id(request_id), answer(request_answer), session(request_session) {
        if (request_members.size() > MAX_MEMBERS) {
            throw "a request with more members than MAX_MEMBERS"; // fails the build
        }
        for (const Member& member : request_members) {
            members_[count_++] = member;
        }
    }

    // In the order the front end writes them, after the id.
    constexpr std::span<const Member> members() const { return {members_.data(), count_}; }
    constexpr bool answered() const { return answer != Answer::None; }
    constexpr bool endsSession() const { return session == Session::Ends; }

    const char* id;
    Answer answer;
    Session session;

private:
    std::array<Member, MAX_MEMBERS> members_{};
    std::size_t count_ = 0;
};

// Members, each with the same type wherever it is used.
inline constexpr Member APPKEY{"appkey", ValueType::Text};
inline constexpr Member APPCAT{"appcat", ValueType::Text}; // a category name
// The organizer's pane: 0 categories, 1 apps, 2 settings.
inline constexpr Member PANE{"pane", ValueType::Integer};
// An app key (pane 1) or a category name (pane 0) to select; null selects nothing.
inline constexpr Member ITEMKEY{"itemkey", ValueType::TextOrNull};
inline constexpr Member TOKEN{"token", ValueType::Text};
// One of a desktop app's own actions ("new-window"), as its entry names it.
inline constexpr Member ACTION{"action", ValueType::Text};
// A place in a list, from 0.
inline constexpr Member INDEX{"index", ValueType::Integer};

// The first frame on a connection, before any request: proof that the
// client belongs to the back end's user. The listener checks it itself.
inline constexpr RequestKind HELLO{"hello", {TOKEN}};

// The menu's documents and status queries.
inline constexpr RequestKind GET_ALLAPPS_MENU_DATA{
    "get-allapps-menu-data", {}, Answer::AllAppsList};
inline constexpr RequestKind GET_MYAPPS_MENU_DATA{
    "get-myapps-menu-data", {}, Answer::MyAppsDocument};
inline constexpr RequestKind GET_RECENTAPPS_MENU_DATA{
    "get-recentapps-menu-data", {}, Answer::RecentAppsList};
inline constexpr RequestKind GET_MENU_DATA_MODIFIED_STATUS{
    "get-menu-data-modified-status", {}, Answer::MenuDataStatus};
inline constexpr RequestKind GET_USER_PREFS{"get-user-prefs", {}, Answer::Preferences};
inline constexpr RequestKind GET_APP_STATUS{"get-app-status", {}, Answer::AppStatus};
inline constexpr RequestKind GET_APP_UPDATE_STATUS{
    "get-app-update-status", {}, Answer::UpdateStatus};
inline constexpr RequestKind CHECK_UPDATE_AVAILABLE{
    "check-update-available", {}, Answer::UpdateAvailability};
// How much each app was launched, for ranking the filter's matches.
inline constexpr RequestKind GET_LAUNCH_RANKS{"get-launch-ranks", {}, Answer::LaunchRanks};
// Adds the app to the category, or takes it out.
inline constexpr RequestKind TOGGLE_SET_APPCAT{
    "toggle-set-appcat", {APPKEY, APPCAT}, Answer::CategoryToggle};

// Actions: not answered.
inline constexpr RequestKind LAUNCH{"launch", {APPKEY}};
inline constexpr RequestKind LAUNCH_ACTION{"launch-action", {APPKEY, ACTION}};
inline constexpr RequestKind TOGGLE_PIN_APP{"toggle-pin-app", {APPKEY}};
// Moves a pinned app to another place among the pinned apps.
inline constexpr RequestKind MOVE_PINNED_APP{"move-pinned-app", {APPKEY, INDEX}};
// Puts the pinned apps in the order of their names.
inline constexpr RequestKind SORT_PINNED_APPS{"sort-pinned-apps", {}};
inline constexpr RequestKind REMOVE_RECENT_APP{"remove-recent-app", {APPKEY}};
// The category's rename and delete, as the organizer asks them.
inline constexpr RequestKind RENAME_APPCAT{"rename-appcat", {APPCAT}};
inline constexpr RequestKind DELETE_APPCAT{"delete-appcat", {APPCAT}};
inline constexpr RequestKind GET_INFO_APP{"get-info-app", {APPKEY}};
inline constexpr RequestKind GET_INFO_APPCAT{"get-info-appcat", {APPCAT}};
// A new category that will hold the app.
inline constexpr RequestKind NEW_CATEGORY_FOR_APP{"create-new-appcat-cxtmnu", {APPKEY}};
inline constexpr RequestKind ORGANIZER{"organizer", {PANE, ITEMKEY}};
inline constexpr RequestKind APP_SEARCH{"app-search", {}};
inline constexpr RequestKind CHECK_UPDATES{"check-updates", {}};
inline constexpr RequestKind ABOUT{"about", {}};
inline constexpr RequestKind QUIT{"quit", {}, Answer::None, Session::Ends};

// Every kind of request, once.
inline constexpr std::array<const RequestKind*, 26> REQUESTS{
    &GET_ALLAPPS_MENU_DATA,
    &GET_MYAPPS_MENU_DATA,
    &GET_RECENTAPPS_MENU_DATA,
    &GET_MENU_DATA_MODIFIED_STATUS,
    &GET_USER_PREFS,
    &GET_APP_STATUS,
    &GET_APP_UPDATE_STATUS,
    &CHECK_UPDATE_AVAILABLE,
    &GET_LAUNCH_RANKS,
    &TOGGLE_SET_APPCAT,
    &LAUNCH,
    &LAUNCH_ACTION,
    &TOGGLE_PIN_APP,
    &MOVE_PINNED_APP,
    &SORT_PINNED_APPS,
    &REMOVE_RECENT_APP,
    &RENAME_APPCAT,
    &DELETE_APPCAT,
    &GET_INFO_APP,
    &GET_INFO_APPCAT,
    &NEW_CATEGORY_FOR_APP,
    &ORGANIZER,
    &APP_SEARCH,
    &CHECK_UPDATES,
    &ABOUT,
    &QUIT,
};

namespace ContractCheck {

// No two kinds share an id, and none is the hello's.
constexpr bool ids_are_unique() {
    for (std::size_t i = 0; i < REQUESTS.size(); ++i) {
        if (std::string_view(REQUESTS[i]->id) == HELLO.id) {
            return false;
        }
        for (std::size_t j = i + 1; j < REQUESTS.size(); ++j) {
            if (std::string_view(REQUESTS[i]->id) == REQUESTS[j]->id) {
                return false;
            }
        }
    }
    return true;
}
static_assert(ids_are_unique(), "two kinds of request share an id");

} // namespace ContractCheck

} // namespace Wire
