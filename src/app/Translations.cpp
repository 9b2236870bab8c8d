// SPDX-License-Identifier: MIT
#include "app/Translations.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdlib>

#include "app/TextCatalogue.h"
#include "platform/linux/ShownText.h"

namespace wakecup::linux_backend {
namespace {

// Parts of parts: "Keep Awake (closed lid), 1h left; lid-close sleep prevented" is three deep.
constexpr int kMaxDepth = 4;

// A composed text made ready for matching. `english` recognises the finished English sentence and
// captures its parts, `source` is the key under which the catalogue holds the translated pattern,
// and letter i of `parts` tells how to treat captured group i + 1.
struct Pattern {
    QRegularExpression english;
    const char* source;
    QString parts;
};

// Each composed text's English form as an anchored expression, one group per part.
const std::vector<Pattern>& patterns() {
    // Compiled on the first call and kept, since each text without an exact translation may be
    // tried against the whole list.
    static const std::vector<Pattern> compiled = [] {
        static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
        std::vector<Pattern> all;
        for (const ComposedText& text : composedTexts()) {
            const QString source = QString::fromUtf8(text.source);
            const QString parts = QString::fromLatin1(text.parts);
            // \A and \z tie the match to the whole text. The usual $ would also accept a line
            // break left over at the end.
            QString expression = QStringLiteral("\\A");
            qsizetype at = 0;
            auto match = placeholder.globalMatch(source);
            while (match.hasNext()) {
                const auto found = match.next();
                // The fixed words hold characters such as ( ) and ? that mean something in an
                // expression, so they are escaped to match as themselves.
                expression +=
                    QRegularExpression::escape(source.mid(at, found.capturedStart() - at));
                // The digit in the placeholder picks the letter: %2 reads parts[1]. A number
                // matches digits only; other parts take the shortest run of at least one character
                // that lets the rest fit, so "%1, %2 left" splits at the first comma that works.
                // An empty part does not match.
                const auto index = found.captured(1).toInt() - 1;
                const bool number = index >= 0 && index < parts.size() && parts[index] == 'n';
                expression += number ? QStringLiteral("(\\d+)") : QStringLiteral("(.+?)");
                at = found.capturedEnd();
            }
            expression += QRegularExpression::escape(source.mid(at)) + QStringLiteral("\\z");
            // The option lets a part run over line breaks, which a dot does not match by default.
            all.push_back(
                {QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption),
                 text.source, parts});
        }
        return all;
    }();
    return compiled;
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and "C.UTF-8" -> "C".
std::string localeName(const std::string& value) {
    // With neither character present, find_first_of gives npos and substr returns the whole value.
    const auto end = value.find_first_of(".@");
    return value.substr(0, end);
}

// Expects a name already cut by localeName. rfind at position 0 tests for a prefix, so "en_GB"
// counts as English.
bool isSourceLanguage(const std::string& name) {
    return name == "C" || name == "POSIX" || name == "en" || name.rfind("en_", 0) == 0;
}

}  // namespace

// Gives the catalogue names to try, best first. LANGUAGE=de_AT:fr with LANG=it_IT.UTF-8 gives
// de_AT, de, fr, it_IT, it. An empty result means that the English texts are used as they are.
std::vector<std::string> sessionLanguages(const EnvironmentLookup& environment) {
    // A variable set to nothing counts as unset, so an empty LC_ALL lets LC_MESSAGES and then LANG
    // decide.
    const auto nonEmpty = [&](const char* name) -> std::optional<std::string> {
        auto value = environment(name);
        return value && !value->empty() ? value : std::nullopt;
    };
    auto messages = nonEmpty("LC_ALL");
    if (!messages) {
        messages = nonEmpty("LC_MESSAGES");
    }
    if (!messages) {
        messages = nonEmpty("LANG");
    }
    const std::string locale = messages ? localeName(*messages) : std::string("C");
    if (locale == "C" || locale == "POSIX") {
        return {};  // as gettext: a C locale ignores LANGUAGE
    }
    std::vector<std::string> wanted;
    if (const auto list = nonEmpty("LANGUAGE")) {
        std::string::size_type at = 0;
        // The loop may reach at == size, as after a trailing colon. find then returns npos, which
        // min cuts to the size; the empty entry is skipped, and at moves past the end, which stops
        // the loop.
        while (at <= list->size()) {
            const auto end = std::min(list->find(':', at), list->size());
            if (end > at) {
                wanted.push_back(localeName(list->substr(at, end - at)));
            }
            at = end + 1;
        }
    }
    // The locale comes after the LANGUAGE entries, as the last choice.
    wanted.push_back(locale);

    std::vector<std::string> names;
    for (const auto& name : wanted) {
        // LANGUAGE=de:en:fr gives just de: where German has no catalogue, the user prefers English
        // to French.
        if (isSourceLanguage(name)) {
            break;  // English is the source: nothing after it is wanted
        }
        names.push_back(name);
        // The bare language follows its regional form, so de_AT can fall back to a catalogue for
        // de before the next language is tried.
        if (const auto underscore = name.find('_'); underscore != std::string::npos) {
            names.push_back(name.substr(0, underscore));
        }
    }
    return names;
}

// Takes the first language whose catalogue is there and loads; catalogues are not combined. Null
// means that there is none, and localized then returns the English.
std::unique_ptr<TextTranslator> TextTranslator::load(const std::vector<std::string>& languages) {
    for (const auto& language : languages) {
        const QString file =
            QStringLiteral(":/i18n/wakecup_%1.qm").arg(QString::fromStdString(language));
        // QTranslator::load tries shortened forms of a name it cannot find. Asking for the exact
        // file first keeps the choice in the order of `languages`.
        if (!QFile::exists(file)) {
            continue;
        }
        auto translator = std::make_unique<TextTranslator>();
        if (translator->catalogue_.load(file)) {
            return translator;
        }
    }
    return nullptr;
}

// Only texts of kTextContext without a disambiguation are matched against the patterns. The rest
// go to the catalogue unchanged, and n counts only for them.
QString TextTranslator::translate(const char* context, const char* sourceText,
                                  const char* disambiguation, int n) const {
    if (sourceText == nullptr || context == nullptr || qstrcmp(context, kTextContext) != 0 ||
        disambiguation != nullptr) {
        return catalogue_.translate(context, sourceText, disambiguation, n);
    }
    return translateText(QString::fromUtf8(sourceText), 0);
}

QString TextTranslator::lookUp(const QString& source) const {
    return catalogue_.translate(kTextContext, source.toUtf8().constData());
}

// Tries the exact text, then the patterns, calling itself for parts marked 't'. "Keep Awake
// (closed lid), 1h left; lid-close sleep prevented" first loses its ending, then splits into "Keep
// Awake (closed lid)" and "1h", and the mode is found as an exact text. An empty result means no
// translation.
QString TextTranslator::translateText(const QString& source, int depth) const {
    if (QString exact = lookUp(source); !exact.isEmpty()) {
        return exact;
    }
    // Checked after the exact look-up, so a part at the deepest level can still be found whole; it
    // is just not split further. This bounds the recursion.
    if (depth >= kMaxDepth) {
        return {};
    }
    for (const Pattern& pattern : patterns()) {
        const auto match = pattern.english.match(source);
        if (!match.hasMatch()) {
            continue;
        }
        const QString translated = catalogue_.translate(kTextContext, pattern.source);
        if (translated.isEmpty()) {
            return {};  // the whole text stays English rather than half translated
        }
        QStringList parts;
        for (int i = 0; i < pattern.parts.size(); ++i) {
            QString part = match.captured(i + 1);
            if (pattern.parts[i] == 't') {
                // A part without a translation stays in English, unlike a pattern without one,
                // which gives up the whole text.
                if (QString inner = translateText(part, depth + 1); !inner.isEmpty()) {
                    part = inner;
                }
            }
            parts.push_back(part);
        }
        // One pass over the pattern, so a part that holds "%1" is not filled in again.
        switch (parts.size()) {
            case 1:
                return translated.arg(parts[0]);
            case 2:
                return translated.arg(parts[0], parts[1]);
            case 3:
                return translated.arg(parts[0], parts[1], parts[2]);
            default:
                // Reached with no parts or more than three, for which there is no call to arg
                // above.
                return {};
        }
    }
    return {};
}

bool TextTranslator::isEmpty() const {
    return catalogue_.isEmpty();
}

// The environment is read on the first call and the outcome kept, a null one included, so later
// changes to the variables have no effect. The static keeps ownership; callers must not delete the
// pointer.
TextTranslator* sessionTranslator() {
    static const std::unique_ptr<TextTranslator> translator =
        TextTranslator::load(sessionLanguages([](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }));
    return translator.get();
}

// Falls back to `source` both when the session has no catalogue and when the catalogue has no
// translation, so a caller can show the result without a check.
std::string localized(const std::string& source) {
    if (const TextTranslator* translator = sessionTranslator()) {
        if (QString text = translator->translate(kTextContext, source.c_str()); !text.isEmpty()) {
            return text.toStdString();
        }
    }
    return source;
}

}  // namespace wakecup::linux_backend
