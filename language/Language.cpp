/*
 * Picks Japanese or English from the user's language tags and switches the running application
 * between them. The Japanese source texts need no translator, so switching means installing or
 * removing one QTranslator, held together with the current language in a single state for the
 * process.
 */
#include "language/Language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace language {
namespace {

// Built from translations/lumivex_en.ts and embedded in the program.
constexpr char kEnglishTranslation[] = ":/i18n/lumivex_en.qm";

// For "ja", the tags ja, ja-JP and JA_jp match; jav does not, because a longer tag needs a
// separator after the code.
bool Speaks(const QString& tag, const char* language) {
  const QString code = QString::fromLatin1(language);
  return tag.compare(code, Qt::CaseInsensitive) == 0 || tag.startsWith(code + QLatin1Char('-'), Qt::CaseInsensitive) ||
         tag.startsWith(code + QLatin1Char('_'), Qt::CaseInsensitive);
}

bool IsUntranslated(const QString& tag) {
  return tag.isEmpty() || tag.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ||
         tag.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0 || tag.startsWith(QLatin1String("C.")) ||
         tag.startsWith(QLatin1String("POSIX."));
}

struct State {
  std::unique_ptr<QTranslator> english;
  Language current = Language::Japanese;
};

State& Installed() {
  static State state;
  return state;
}

}  // namespace

Language LanguageFor(const QStringList& uiLanguages) {
  // The locale of a user who chose none speaks the program's own language.
  if (uiLanguages.isEmpty() || IsUntranslated(uiLanguages.front())) return Language::Japanese;
  // The order of the tags decides: fr, en-GB, ja gives English through en-GB, before ja is
  // reached.
  for (const QString& tag : uiLanguages) {
    if (Speaks(tag, "ja")) return Language::Japanese;
    if (Speaks(tag, "en")) return Language::English;
  }
  return Language::English;
}

bool Use(Language language) {
  State& state = Installed();
  if (language == Language::Japanese) {
    if (state.english) QCoreApplication::removeTranslator(state.english.get());
    state.english.reset();
    state.current = Language::Japanese;
    return true;
  }
  if (state.english) return true;
  auto english = std::make_unique<QTranslator>();
  // The state is touched only after both steps succeed; on failure the local pointer frees the
  // translator and Japanese stays current.
  if (!english->load(QString::fromLatin1(kEnglishTranslation)) || !QCoreApplication::installTranslator(english.get())) {
    return false;
  }
  state.english = std::move(english);
  state.current = Language::English;
  return true;
}

Language Current() { return Installed().current; }

}  // namespace language
