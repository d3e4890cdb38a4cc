#include "BackEndSupport.h"

#include "core/Application.h"

namespace TestSupport {

BackEndHome::BackEndHome() {
    Application::reset();
}

BackEndHome::~BackEndHome() {
    Application::reset();
}

} // namespace TestSupport
