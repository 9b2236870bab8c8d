// SPDX-License-Identifier: MIT
#pragma once

#include <QTranslator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wakecup::linux_backend {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The catalogue names to try, best first ("de_DE", "de"), as gettext picks the messages
// language: LC_ALL, else LC_MESSAGES, else LANG; LANGUAGE's list goes first unless that locale is
// C. Empty when the source texts are wanted (C, POSIX, English, or nothing set).
std::vector<std::string> sessionLanguages(const EnvironmentLookup& environment);

// Translates the program's texts: a text the catalogue lists is looked up as it is; a text the
// core composed (a mode with the time left, a path in a message) is taken apart along its English
// pattern, and the translated pattern is filled with its parts, themselves translated where they
// are texts. Word order is the translation's.
class TextTranslator final : public QTranslator {
  public:
    // The translator of the first of `languages` with a catalogue; null when there is none.
    static std::unique_ptr<TextTranslator> load(const std::vector<std::string>& languages);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override;

  private:
    QString translateText(const QString& source, int depth) const;
    QString lookUp(const QString& source) const;

    QTranslator catalogue_;
};

// The session's translator, loaded from the environment on first use; null for the source texts.
// main() installs it in the application; before there is one, localized() uses it directly.
TextTranslator* sessionTranslator();

// `source` in the session's language, also where no application object exists (the command line).
std::string localized(const std::string& source);

}  // namespace wakecup::linux_backend
