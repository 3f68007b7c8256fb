// The language of the texts: chosen from the user's UI languages, and the
// English translation built into the program.

#include "language/Language.h"
#include "support/InLanguage.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using language::Language;

// Covers the choice of a language from an ordered list of locale names, and the switch of the
// running program between its two languages. The first entry that is Japanese or English wins, so
// fr, en, ja gives English although Japanese is listed too. A list naming only other languages
// gives English, while an empty one or a C or POSIX locale gives Japanese. The second test changes
// the language for the whole process, so it checks that Japanese is back when its inner block
// ends.
TEST(Language, ChosenFromTheUiLanguages) {
  struct Case {
    const char* name;
    QStringList uiLanguages;
    Language expected;
  };
  const Case cases[] = {
      {"no language at all", {}, Language::Japanese},
      {"C locale", {"C"}, Language::Japanese},
      {"POSIX locale", {"POSIX"}, Language::Japanese},
      {"C with a code set", {"C.UTF-8"}, Language::Japanese},
      {"Japanese", {"ja-JP", "ja-Jpan-JP", "ja"}, Language::Japanese},
      {"Japanese, language alone", {"ja"}, Language::Japanese},
      {"American English", {"en-US", "en-Latn-US", "en"}, Language::English},
      {"British English", {"en-GB", "en-Latn-GB"}, Language::English},
      {"German: English for any other language", {"de-DE", "de-Latn-DE", "de"}, Language::English},
      {"French, then Japanese: the first the program speaks",
       {"fr", "fr-Latn-FR", "fr-FR", "ja", "ja-JP"},
       Language::Japanese},
      {"French, then English", {"fr", "en", "ja"}, Language::English},
      {"LANGUAGE=en over a Japanese LANG", {"en", "en-Latn-US", "en-US"}, Language::English},
      {"LANGUAGE=ja over an English LANG", {"ja", "ja-Jpan-JP", "ja-JP"}, Language::Japanese},
      {"a tag in the locale's own spelling", {"en_US"}, Language::English},
      {"Javanese is not Japanese", {"jv-ID"}, Language::English},
      {"English-like prefix that is another language", {"eo"}, Language::English},
  };
  for (const Case& c : cases) EXPECT_EQ(language::LanguageFor(c.uiLanguages), c.expected) << c.name;
}

TEST(Language, EnglishIsBuiltInAndJapaneseComesBack) {
  // Qt attaches translators to the application object, so it has to exist before the language is
  // switched.
  testsupport::Application();
  // A lambda, so that each call looks the text up anew under the language then in force. The key
  // is the Japanese text itself, which Qt returns unchanged when no translator knows it.
  const auto text = [] { return QCoreApplication::translate(language::kContext, "電源プランが変更されました"); };
  EXPECT_EQ(language::Current(), Language::Japanese);
  EXPECT_EQ(text(), QStringLiteral("電源プランが変更されました"));
  {
    // Holds English until the end of this block; the checks after it rely on its destructor
    // bringing Japanese back.
    const testsupport::InLanguage english(Language::English);
    EXPECT_EQ(language::Current(), Language::English);
    EXPECT_EQ(text(), QStringLiteral("Power plan changed"));
    // Choosing it again keeps the one translation.
    EXPECT_TRUE(language::Use(Language::English));
    EXPECT_EQ(text(), QStringLiteral("Power plan changed"));
  }
  EXPECT_EQ(language::Current(), Language::Japanese);
  EXPECT_EQ(text(), QStringLiteral("電源プランが変更されました"));
}

}  // namespace
