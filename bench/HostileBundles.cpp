// App bundles made to break a scanner: metadata that is huge, endless,
// nested without end, self-referencing, or pointing out of the bundle. Each
// one, installed, must cost the catalogue no more than a log line.

#include "HostileBundles.h"

#include "plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

// A binary property list assembled object by object, with four-byte offsets
// and references, so that any structure can be written, even a broken one.
class BinaryPlist {
public:
    int add(const QByteArray& object) {
        objects_.push_back(object);
        return static_cast<int>(objects_.size()) - 1;
    }
    int ascii(const QByteArray& text) { return add(marker(0x5, text.size()) + text); }
    int utf16(const QString& text) {
        QByteArray units;
        for (const QChar c : text) {
            units.append(static_cast<char>(c.unicode() >> 8));
            units.append(static_cast<char>(c.unicode() & 0xFF));
        }
        return add(marker(0x6, text.size()) + units);
    }
    int array(const std::vector<int>& refs) {
        QByteArray object = marker(0xA, static_cast<qsizetype>(refs.size()));
        object.reserve(object.size() + static_cast<qsizetype>(refs.size()) * 4);
        for (const int ref : refs) {
            object += be32(ref);
        }
        return add(object);
    }
    // Reserves an object to be set later (for a container that holds itself).
    int reserve() { return add({}); }
    void set(int index, const QByteArray& object) { objects_[static_cast<size_t>(index)] = object; }
    QByteArray array_object(const std::vector<int>& refs) const {
        QByteArray object = marker(0xA, static_cast<qsizetype>(refs.size()));
        for (const int ref : refs) {
            object += be32(ref);
        }
        return object;
    }
    int dict(const std::vector<std::pair<int, int>>& items) {
        QByteArray object = marker(0xD, static_cast<qsizetype>(items.size()));
        for (const auto& item : items) {
            object += be32(item.first);
        }
        for (const auto& item : items) {
            object += be32(item.second);
        }
        return add(object);
    }

    QByteArray build(int top) const {
        QByteArray out("bplist00");
        std::vector<quint32> offsets;
        for (const QByteArray& object : objects_) {
            offsets.push_back(static_cast<quint32>(out.size()));
            out += object;
        }
        const auto table = static_cast<quint64>(out.size());
        for (const quint32 offset : offsets) {
            out += be32(static_cast<qint64>(offset));
        }
        out += QByteArray(6, '\0');
        out += char(4);
        out += char(4);
        out += be64(objects_.size()) + be64(static_cast<quint64>(top)) + be64(table);
        return out;
    }

private:
    static QByteArray be32(qint64 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[3 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    }
    static QByteArray be64(quint64 value) {
        QByteArray bytes(8, '\0');
        for (int i = 0; i < 8; ++i) {
            bytes[7 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    }
    static QByteArray marker(int type, qsizetype count) {
        if (count < 15) {
            return QByteArray(1, static_cast<char>((type << 4) | static_cast<int>(count)));
        }
        return QByteArray(1, static_cast<char>((type << 4) | 0xF)) + char(0x12) + be32(count);
    }

    std::vector<QByteArray> objects_;
};

bool write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        std::fprintf(stderr, "make_apps: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool fifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0) {
        std::fprintf(stderr, "make_apps: cannot make the pipe %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool link(const QString& target, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::link(target, path)) {
        std::fprintf(stderr, "make_apps: cannot link %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QByteArray xml_plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

QByteArray deep_xml(const char* name, int depth) {
    QByteArray nested;
    nested.reserve(depth * 15);
    for (int i = 0; i < depth; ++i) {
        nested += "<array>";
    }
    for (int i = 0; i < depth; ++i) {
        nested += "</array>";
    }
    return xml_plist(QByteArray("<key>CFBundleName</key><string>") + name +
                     "</string>\n<key>Deep</key>" + nested + "\n");
}

// A dictionary { CFBundleName: name, <key>: value } around a value built by the caller.
QByteArray named_binary(BinaryPlist& plist, const QByteArray& name, const QByteArray& key,
                        int value) {
    const int top =
        plist.dict({{plist.ascii("CFBundleName"), plist.ascii(name)}, {plist.ascii(key), value}});
    return plist.build(top);
}

QString contents(const QString& folder, const QString& bundle) {
    return folder + '/' + bundle + ".app/Contents";
}

} // namespace

bool make_hostile(const QString& root) {
    const QString folder = root + "/Applications/Hostile";
    QDir(folder).removeRecursively();
    QFile::remove(root + "/Applications/root");
    bool ok = true;
    const auto info = [&](const QString& bundle, const QByteArray& plist) {
        ok = write(contents(folder, bundle) + "/Info.plist", plist) && ok;
    };

    // Texts holding a NUL, in every form a file can carry one.
    {
        BinaryPlist plist;
        const int top =
            plist.dict({{plist.ascii("CFBundleName"), plist.ascii(QByteArray("Sa\0fari", 7))},
                        {plist.ascii("CFBundleIdentifier"), plist.ascii("com.hostile.nul")}});
        info("Nul Text", plist.build(top));
    }
    {
        BinaryPlist plist;
        const int top = plist.dict(
            {{plist.ascii("CFBundleName"), plist.utf16(QString::fromLatin1("Ma\0il", 5))},
             {plist.ascii(QByteArray("CFBundle\0Identifier", 19)),
              plist.ascii("com.hostile.nul16")}});
        info("Nul Wide Text", plist.build(top));
    }
    info("Nul In XML",
         xml_plist(QByteArray("<key>CFBundleName</key><string>Sa\0fari</string>\n", 48)));
    info("Nul Entity", xml_plist("<key>CFBundleName</key><string>Sa&#0;fari</string>\n"));

    // Nested without end: past the size limit, and within it.
    info("Deep", deep_xml("Deep", 200000));
    info("Deep Within Limit", deep_xml("Deep Within Limit", 60000));

    // Files that never end or never open.
    ok = link("/dev/zero", contents(folder, "Endless") + "/Info.plist") && ok;
    ok = fifo(contents(folder, "Pipe") + "/Info.plist") && ok;

    // A million references to one text (4 MB), a quarter of a million within
    // the size limit, each use a value of its own to a naive reader.
    for (const auto& [bundle, count] : {std::pair<const char*, int>{"Million References", 1000000},
                                        std::pair<const char*, int>{"Many References", 250000}}) {
        BinaryPlist plist;
        const int text = plist.ascii("x");
        info(bundle,
             named_binary(plist, bundle, "Big", plist.array(std::vector<int>(count, text))));
    }
    // Arrays sharing references: 2^22 values from a file of a few hundred bytes.
    {
        BinaryPlist plist;
        int level = plist.ascii("x");
        for (int i = 0; i < 22; ++i) {
            level = plist.array({level, level});
        }
        info("Exponential", named_binary(plist, "Exponential", "Tree", level));
    }
    // An array that holds itself.
    {
        BinaryPlist plist;
        const int self = plist.reserve();
        plist.set(self, plist.array_object({self}));
        info("Cycle", named_binary(plist, "Cycle", "Loop", self));
    }
    // Cut off in the middle.
    {
        BinaryPlist plist;
        const QByteArray whole = named_binary(plist, "Truncated", "Other", plist.ascii("text"));
        info("Truncated", whole.left(whole.size() / 2));
    }

    // Metadata of the wrong types.
    info("Wrong Types", xml_plist("<key>CFBundleName</key><array><string>A</string></array>\n"
                                  "<key>CFBundleIdentifier</key><integer>7</integer>\n"
                                  "<key>CFBundleExecutable</key><true/>\n"
                                  "<key>LSHasLocalizedDisplayName</key><string>yes</string>\n"));
    // A bundle identifier that is no identifier, and a name that is a novel.
    info("Bad Identifier",
         xml_plist("<key>CFBundleName</key><string>Bad&#10;Identifier&#7;</string>\n"
                   "<key>CFBundleIdentifier</key><string>com.x/../../y\"\n'z</string>\n"));
    info("Long Name", xml_plist("<key>CFBundleName</key><string>" + QByteArray(600000, 'L') +
                                "</string>\n<key>CFBundleIdentifier</key>"
                                "<string>com.hostile.long</string>\n"));

    // Names that point out of the bundle: another file as the icon, another
    // program as the executable.
    ok = write(folder + "/secret.icns", "not the app's icon") && ok;
    info("Outside Icon",
         xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.icon</string>\n"
                   "<key>CFBundleIconFile</key><string>../../../secret</string>\n"));
    ok = write(contents(folder, "Outside Icon") + "/Resources/AppIcon.icns", "a") && ok;
    ok = write(contents(folder, "Outside Icon") + "/Resources/Other.icns", "b") && ok;
    info("Linked Icon", xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.link</string>\n"
                                  "<key>CFBundleIconFile</key><string>Link</string>\n"));
    ok = write(contents(folder, "Linked Icon") + "/Resources/AppIcon.icns", "a") && ok;
    ok = link(folder + "/secret.icns", contents(folder, "Linked Icon") + "/Resources/Link.icns") &&
         ok;
    ok = write(folder + "/evil", "#!/bin/sh\ntouch \"$HOME/evil-ran\"\n") && ok;
    QFile::setPermissions(folder + "/evil",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    info("Outside Executable",
         xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.exe</string>\n"
                   "<key>CFBundleExecutable</key><string>../../../evil</string>\n"));

    // Pipes where the icon and the localized name are read.
    info("Pipe Icon",
         xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.pipeicon</string>\n"));
    ok = fifo(contents(folder, "Pipe Icon") + "/Resources/AppIcon.icns") && ok;
    info("Pipe Assets",
         xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.assets</string>\n"
                   "<key>CFBundleIconName</key><string>AppIcon</string>\n"));
    ok = fifo(contents(folder, "Pipe Assets") + "/Resources/Assets.car") && ok;
    info("Pipe Strings",
         xml_plist("<key>CFBundleIdentifier</key><string>com.hostile.strings</string>\n"
                   "<key>LSHasLocalizedDisplayName</key><true/>\n"));
    ok = fifo(contents(folder, "Pipe Strings") + "/Resources/en.lproj/InfoPlist.strings") && ok;

    // The whole file system, one link away.
    ok = link("/", root + "/Applications/root") && ok;
    return ok;
}
