#include "app/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <plist/plist.h>

#ifdef __APPLE__
#include <climits>
#include <mach-o/dyld.h>
#include <vector>
#endif

namespace BundleInfo {

QString executable_path() {
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    _NSGetExecutablePath(buffer.data(), &size);
    char resolved[PATH_MAX];
    return QString::fromUtf8(realpath(buffer.data(), resolved) ? resolved : buffer.data());
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#endif
}

QString contents_path() {
    const QDir macos = QFileInfo(executable_path()).dir();
    if (macos.dirName() != QLatin1String("MacOS")) {
        return {};
    }
    return QDir::cleanPath(macos.absoluteFilePath(QStringLiteral("..")));
}

QString resources_path() {
    const QString contents = contents_path();
    return contents.isEmpty() ? QString() : contents + QStringLiteral("/Resources");
}

QString short_version() {
    QFile file(contents_path() + QStringLiteral("/Info.plist"));
    if (contents_path().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(data.size());
    if (plist_is_binary(data.constData(), length)) {
        plist_from_bin(data.constData(), length, &root);
    } else {
        plist_from_xml(data.constData(), length, &root);
    }
    QString version;
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        plist_t value = plist_dict_get_item(root, "CFBundleShortVersionString");
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            version = QString::fromUtf8(text);
            std::free(text);
        }
    }
    if (root) {
        plist_free(root);
    }
    return version;
}

QString backend_executable() {
    const QString resources = resources_path();
    return resources.isEmpty()
               ? QString()
               : resources + QStringLiteral("/Ombrix4Mac.app/Contents/MacOS/ombrixsrv");
}

} // namespace BundleInfo
