// SPDX-License-Identifier: MIT
#include "platform/linux/ShownText.h"

#include <QCoreApplication>

namespace wakecup::linux_backend {

// Uses `source` itself as the lookup key; Qt returns it when nothing matches.
QString shownText(const std::string& source) {
    return QCoreApplication::translate(kTextContext, source.c_str());
}

}  // namespace wakecup::linux_backend
