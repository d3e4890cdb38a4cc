// Stand-in for macOS "hdiutil". Disk images cannot be attached on this
// system: every verb fails with a clear message and status 1.

#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "hdiutil: %s: disk images cannot be attached on this system\n",
                 argc > 1 ? argv[1] : "no verb");
    return 1;
}
