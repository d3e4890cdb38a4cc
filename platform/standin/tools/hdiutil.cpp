// Stand-in for macOS "hdiutil": a disk image is a tar archive (plain or
// gzip-compressed) holding one top-level folder, the volume.
//
//   hdiutil attach IMAGE [options]   extracts the volume into a new folder
//                                    under $OMBRIX_SYSROOT/Volumes/ (named
//                                    after the volume, a free variant when
//                                    taken) and prints what the real tool
//                                    prints; the last line is the device,
//                                    "Apple_HFS" and the mount point,
//                                    separated by tabs
//   hdiutil detach MOUNTPOINT [opts] removes that folder
//
// Modes are kept as the image holds them, less the set-user-ID and
// set-group-ID bits: a downloaded image never brings a program that runs
// with rights other than the user's.
//
// A missing image, a damaged archive, or an entry that would land outside
// the volume folder (an absolute path, "..", a link pointing outside, a
// second top-level folder, a device or a pipe) fails with a message on
// standard error and status 1, leaving nothing behind.

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "hdiutil: %s\n", message.c_str());
    return 1;
}

fs::path volumes_folder() {
    const char* root = std::getenv("OMBRIX_SYSROOT");
    return fs::path(root && *root ? root : "/") / "Volumes";
}

struct ReadClose {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteClose {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadClose>;

Reader open_image(const std::string& image) {
    Reader reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_none(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), image.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return nullptr;
    }
    return reader;
}

// The path's components with "." dropped; false for an absolute path or
// one that climbs with "..".
bool components(const std::string& name, std::vector<std::string>& parts) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    for (const auto& part : fs::path(name)) {
        const std::string text = part.string();
        if (text.empty() || text == ".") {
            continue;
        }
        if (text == "..") {
            return false;
        }
        parts.push_back(text);
    }
    return !parts.empty();
}

// Whether a link at parts (inside the volume) pointing to target stays
// inside the volume, resolved by its words alone.
bool link_stays_inside(const std::vector<std::string>& parts, const std::string& target) {
    if (target.empty() || target.front() == '/') {
        return false;
    }
    // The folder that holds the link, below the volume's own folder.
    std::vector<std::string> at(parts.begin() + 1, parts.end() - 1);
    for (const auto& part : fs::path(target)) {
        const std::string text = part.string();
        if (text.empty() || text == ".") {
            continue;
        }
        if (text == "..") {
            if (at.empty()) {
                return false;
            }
            at.pop_back();
        } else {
            at.push_back(text);
        }
    }
    return true;
}

// First pass: the volume's name, or an error.
bool check_image(const std::string& image, std::string& volume, std::string& error) {
    Reader reader = open_image(image);
    if (!reader) {
        error = "attach failed - not a recognized disk image: " + image;
        return false;
    }
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        std::vector<std::string> parts;
        if (!components(name, parts)) {
            error = "attach failed - entry '" + name + "' lies outside the volume";
            return false;
        }
        if (volume.empty()) {
            volume = parts.front();
        } else if (parts.front() != volume) {
            error = "attach failed - more than one volume in the image ('" + volume + "', '" +
                    parts.front() + "')";
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!link_stays_inside(parts, target ? target : "")) {
                error = "attach failed - link '" + name + "' points outside the volume";
                return false;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            error = "attach failed - entry '" + name + "' is neither a file, a folder nor a link";
            return false;
        }
        if (const char* hard = archive_entry_hardlink(entry)) {
            std::vector<std::string> target;
            if (!components(hard, target) || target.front() != volume) {
                error = "attach failed - link '" + name + "' points outside the volume";
                return false;
            }
        }
        archive_read_data_skip(reader.get());
    }
    if (status != ARCHIVE_EOF) {
        error = std::string("attach failed - damaged disk image: ") +
                archive_error_string(reader.get());
        return false;
    }
    if (volume.empty()) {
        error = "attach failed - the disk image holds no volume";
        return false;
    }
    return true;
}

// Second pass: every entry under into/, the volume folder dropped from
// its path.
bool extract(const std::string& image, const fs::path& into, std::string& error) {
    Reader reader = open_image(fs::absolute(image).string());
    std::error_code ec;
    fs::current_path(into, ec);
    if (ec) {
        error = "attach failed - cannot enter " + into.string();
        return false;
    }
    std::unique_ptr<archive, WriteClose> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while (reader && (status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        std::vector<std::string> parts;
        components(archive_entry_pathname(entry), parts);
        // Relative to into/, the working folder: the writer refuses absolute paths.
        fs::path target = ".";
        for (size_t i = 1; i < parts.size(); ++i) {
            target /= parts[i];
        }
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~mode_t(S_ISUID | S_ISGID));
        if (const char* hard = archive_entry_hardlink(entry)) {
            std::vector<std::string> link;
            components(hard, link);
            fs::path linked = ".";
            for (size_t i = 1; i < link.size(); ++i) {
                linked /= link[i];
            }
            archive_entry_set_hardlink(entry, linked.c_str());
        }
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            error = std::string("attach failed - ") + archive_error_string(writer.get());
            return false;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                error = std::string("attach failed - ") + archive_error_string(writer.get());
                return false;
            }
        }
        if (read != ARCHIVE_EOF) {
            error = std::string("attach failed - damaged disk image: ") +
                    archive_error_string(reader.get());
            return false;
        }
        archive_write_finish_entry(writer.get());
    }
    if (!reader || status != ARCHIVE_EOF) {
        error = "attach failed - damaged disk image";
        return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

int attach(const std::string& image) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) {
        return fail("attach failed - No such file or directory: " + image);
    }
    std::string volume;
    std::string error;
    if (!check_image(image, volume, error)) {
        return fail(error);
    }
    const fs::path volumes = volumes_folder();
    fs::create_directories(volumes, ec);
    // Extracted beside the mount point first: a failure leaves nothing there.
    char pattern[] = ".attach-XXXXXX";
    const std::string temp_template = (volumes / pattern).string();
    std::vector<char> temp_name(temp_template.begin(), temp_template.end());
    temp_name.push_back('\0');
    if (!mkdtemp(temp_name.data())) {
        return fail("attach failed - cannot create a folder in " + volumes.string());
    }
    const fs::path temp(temp_name.data());
    if (!extract(image, temp, error)) {
        fs::remove_all(temp, ec);
        return fail(error);
    }
    fs::path mount = volumes / volume;
    for (int n = 1; fs::exists(fs::symlink_status(mount, ec)); ++n) {
        mount = volumes / (volume + " " + std::to_string(n));
    }
    fs::rename(temp, mount, ec);
    if (ec) {
        fs::remove_all(temp, ec);
        return fail("attach failed - cannot mount at " + mount.string());
    }
    std::printf("/dev/disk4          \tGUID_partition_scheme          \t\n");
    std::printf("/dev/disk4s1        \tApple_HFS                      \t%s\n", mount.c_str());
    return 0;
}

int detach(const std::string& mount) {
    std::error_code ec;
    const fs::path volumes = fs::weakly_canonical(volumes_folder(), ec);
    const fs::path target = fs::weakly_canonical(fs::path(mount), ec);
    // Only a volume this tool mounted: a folder directly under the volumes folder.
    if (ec || target.parent_path() != volumes || !fs::is_directory(fs::symlink_status(mount))) {
        return fail("detach failed - no mounted volume at " + mount);
    }
    fs::remove_all(target, ec);
    if (ec) {
        return fail("detach failed - " + ec.message());
    }
    std::printf("\"disk4\" ejected.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: hdiutil attach IMAGE | hdiutil detach MOUNTPOINT");
    }
    const std::string verb = argv[1];
    // The first argument that is not an option ("-nobrowse", "-force").
    std::string operand;
    for (int i = 2; i < argc && operand.empty(); ++i) {
        if (argv[i][0] != '-') {
            operand = argv[i];
        }
    }
    if (operand.empty()) {
        return fail(verb + ": no " + (verb == "attach" ? "image" : "mount point") + " given");
    }
    if (verb == "attach") {
        return attach(operand);
    }
    if (verb == "detach") {
        return detach(operand);
    }
    return fail("unknown verb '" + verb + "'");
}
