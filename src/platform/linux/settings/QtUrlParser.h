// SPDX-License-Identifier: MIT
#pragma once

#include "platform/UrlParser.h"

namespace wakecup::linux_backend {

// URLs as Qt's QUrl reads them in strict mode: text that is not a valid URL (a space, a stray
// percent sign, a bad host) is rejected rather than repaired.
class QtUrlParser final : public platform::UrlParser {
  public:
    std::optional<platform::ParsedUrl> parse(std::string_view text) const override;
};

}  // namespace wakecup::linux_backend
