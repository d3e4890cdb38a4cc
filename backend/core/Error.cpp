/*
 * Builds an error holding its message as QString and UTF-8.
 */
#include "core/Error.h"

OmbrixError::OmbrixError(const QString& message)
    : message_(message), utf8_(message.toStdString()) {}
