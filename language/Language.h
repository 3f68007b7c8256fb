#pragma once
// The language of the user interface. The program's texts are written in
// Japanese and shown as they stand; an English translation is built into
// the program for everyone else.

#include <QStringList>

namespace language {

enum class Language { Japanese, English };

// Every text of the program is translated in this one context.
inline constexpr char kContext[] = "Lumivex";

// The language for the user's UI languages, most preferred first, as Qt
// reads them from LANGUAGE, LC_ALL, LC_MESSAGES and LANG: the first of them
// that the program speaks, Japanese or English; English when it speaks
// none of them. No language at all, "C" or "POSIX" keeps the Japanese the
// program is written in.
Language LanguageFor(const QStringList& uiLanguages);

// Makes `language` the one the texts are shown in: installs the English
// translation, or removes it for Japanese. False when the translation
// cannot be loaded; the texts then stay Japanese.
bool Use(Language language);

// The language the texts are shown in now.
Language Current();

}  // namespace language
