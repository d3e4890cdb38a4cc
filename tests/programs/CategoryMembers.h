#pragma once

#include "programs/AppData.h"

#include <QString>
#include <QStringList>

// The apps of one category of a record, or a list naming the category as
// missing: a comparison with it then fails and says so, instead of the test
// reading through a null pointer.
inline QStringList members(const AppData& data, const QString& category) {
    const QStringList* apps = data.apps.find(category);
    return apps ? *apps : QStringList{QStringLiteral("(no category \"%1\")").arg(category)};
}
