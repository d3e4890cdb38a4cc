// Stand-in for macOS "diskutil info [-plist] <volume>": describes the volume
// holding a path from statvfs(). Other verbs fail with a clear message.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <plist/plist.h>
#include <string>
#include <sys/statvfs.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: diskutil info [-plist] <mount point or path>\n");
    return 1;
}

// Trailing slashes go first, so "/Volumes/Mail//" gives "Mail"; the size check keeps a lone "/"
// from being emptied. A path without a slash comes back whole.
std::string base_name(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    if (std::strcmp(argv[1], "info") != 0) {
        std::fprintf(stderr, "diskutil: verb '%s' is not available on this system\n", argv[1]);
        return 1;
    }
    bool as_plist = false;
    const char* target = nullptr;
    // The flag may stand before or after the path; a second path ends in the usage message.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-plist") == 0) {
            as_plist = true;
        } else if (!target) {
            target = argv[i];
        } else {
            return usage();
        }
    }
    if (!target) {
        return usage();
    }

    // The word struct is needed here, since the function statvfs hides the type of the same name.
    struct statvfs info {};
    if (statvfs(target, &info) != 0) {
        std::fprintf(stderr, "Could not find disk: %s\n", target);
        return 1;
    }
    const bool writable = (info.f_flag & ST_RDONLY) == 0;
    // f_blocks and f_bavail count units of f_frsize, not f_bsize. Widening before the
    // multiplication keeps large volumes exact: 2,000,000 blocks of 4096 bytes make 8,192,000,000,
    // more than 32 bits hold.
    const auto block = static_cast<uint64_t>(info.f_frsize);
    const uint64_t total = static_cast<uint64_t>(info.f_blocks) * block;
    // f_bavail leaves out blocks reserved for the superuser, so this is what an ordinary user can
    // still fill.
    const uint64_t free_space = static_cast<uint64_t>(info.f_bavail) * block;

    if (!as_plist) {
        std::printf("   Mount Point:               %s\n", target);
        std::printf("   Volume Name:               %s\n", base_name(target).c_str());
        std::printf("   Volume Read-Only:          %s\n", writable ? "No" : "Yes");
        std::printf("   Container Total Space:     %llu Bytes\n",
                    static_cast<unsigned long long>(total));
        std::printf("   Container Free Space:      %llu Bytes\n",
                    static_cast<unsigned long long>(free_space));
        return 0;
    }

    plist_t dict = plist_new_dict();
    // The dictionary takes ownership of each node set in it, so the single plist_free() below
    // releases them too.
    plist_dict_set_item(dict, "MountPoint", plist_new_string(target));
    plist_dict_set_item(dict, "VolumeName", plist_new_string(base_name(target).c_str()));
    plist_dict_set_item(dict, "WritableVolume", plist_new_bool(writable ? 1 : 0));
    plist_dict_set_item(dict, "ReadOnlyVolume", plist_new_bool(writable ? 0 : 1));
    plist_dict_set_item(dict, "TotalSize", plist_new_uint(total));
    plist_dict_set_item(dict, "FreeSpace", plist_new_uint(free_space));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    // Written by the length plist_to_xml() reported; the buffer is separate from the dictionary
    // and needs its own release.
    std::fwrite(xml, 1, length, stdout);
    std::free(xml);
    plist_free(dict);
    return 0;
}
