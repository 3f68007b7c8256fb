#pragma once
// Shows the program's texts in a language for as long as the object lives,
// and in the Japanese they are written in again afterwards, so that the
// other tests of the process see the texts as they stand.

#include "language/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace testsupport {

class InLanguage {
 public:
  explicit InLanguage(language::Language language) {
    Application();
    EXPECT_TRUE(language::Use(language)) << "the translation did not load";
  }
  ~InLanguage() { language::Use(language::Language::Japanese); }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;
};

}  // namespace testsupport
