// Prints a loopback port that nothing listens on now.
#include "wire/Socket.h"

#include <cstdio>

int main() {
    const Wire::Socket probe = Wire::Socket::listenOnLoopback(0, 1);
    if (!probe.isOpen()) {
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(probe.localPort()));
    return 0;
}
