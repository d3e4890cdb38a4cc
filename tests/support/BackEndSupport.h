#pragma once

#include "TestSupport.h"

#include <QStringList>
#include <QVariantMap>

namespace TestSupport {

// A fresh home folder for one test case of the back end's modules: HOME
// points at a temporary folder while the object lives, and the modules'
// state is reset around it.
class BackEndHome : public TempHome {
public:
    BackEndHome();
    ~BackEndHome() override;
};

// Every key of the preferences file, in order.
extern const QStringList ALL_PREF_KEYS;

// The preferences file as it stands (empty when it cannot be read).
QVariantMap read_prefs_file();

} // namespace TestSupport
