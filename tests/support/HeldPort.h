#pragma once

#include <cstdint>

namespace TestSupport {

// A loopback port kept for a program a test starts. The port is bound here,
// without listening, for as long as the object lives: the system hands it to
// no other socket (neither to a bind to port 0 nor to an outgoing
// connection), while a program that listens with SO_REUSEADDR, as both of
// ours do, still takes it. A port probed and let go again could be taken by
// anyone in between. Nothing connects to it until such a program listens.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool isValid() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace TestSupport
