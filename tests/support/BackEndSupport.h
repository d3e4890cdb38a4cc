#pragma once

#include "TestSupport.h"

namespace TestSupport {

// A fresh home folder for one test case of the back end's modules: HOME
// points at a temporary folder while the object lives, and the modules'
// state is reset around it.
class BackEndHome : public TempHome {
public:
    BackEndHome();
    ~BackEndHome() override;
};

} // namespace TestSupport
