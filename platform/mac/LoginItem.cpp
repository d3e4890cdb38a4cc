#include "platform/LoginItem.h"

// The launch agent file starts the front end at login.
namespace Platform {

QString login_item_path() {
    return {};
}

bool write_login_item(const QString&, QString*) {
    return true;
}

bool remove_login_item(QString*) {
    return true;
}

} // namespace Platform
