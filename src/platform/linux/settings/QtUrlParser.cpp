// SPDX-License-Identifier: MIT
#include "platform/linux/settings/QtUrlParser.h"

#include <QString>
#include <QUrl>

namespace wakecup::linux_backend {

// Reads UTF-8 text through QUrl and passes on just its scheme and host; a URL without a scheme
// leaves that field untouched.
std::optional<platform::ParsedUrl> QtUrlParser::parse(std::string_view text) const {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    platform::ParsedUrl parsed;
    if (!url.scheme().isEmpty()) {
        parsed.scheme = url.scheme().toStdString();
    }
    // FullyEncoded gives an international name in ASCII: bücher.example becomes
    // xn--bcher-kva.example.
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isNull()) {
        parsed.host = host.toStdString();
    }
    return parsed;
}

}  // namespace wakecup::linux_backend
