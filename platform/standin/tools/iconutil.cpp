// Stand-in for macOS "iconutil". Asset catalogues (Assets.car) and icon sets
// use the system's private formats, which cannot be read here: every
// conversion fails with a clear message and status 1, so that callers take
// their fallback.

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "-c") != 0) {
        std::fprintf(stderr, "Usage: iconutil -c {icns | iconset} [-o output] file [icon-name]\n");
        return 1;
    }
    std::fprintf(stderr,
                 "iconutil: cannot convert '%s': asset catalogues and icon sets cannot be read on "
                 "this system\n",
                 argc > 3 ? argv[3] : argv[2]);
    return 1;
}
