#include "core/Ordering.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace Ordering {

QByteArray fold_key(const QString& name) {
    const auto* source = reinterpret_cast<const UChar*>(name.utf16());
    const auto length = static_cast<int32_t>(name.size());
    // Full folding can grow a text (ß -> ss, ﬃ -> ffi): at most three units per unit.
    QString folded(name.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        return name.toUtf8();
    }
    folded.truncate(written);
    return folded.toUtf8();
}

} // namespace Ordering
