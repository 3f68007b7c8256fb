/*
 * Checks that the toolkit's default environment variables are filled in just where the user has
 * set nothing. The tests walk the list from ToolkitDefaults(), bring the environment to a known
 * state, call ApplyToolkitDefaults() and read the result with getenv. The environment belongs to
 * the whole process, so the tests that change it hold a SavedEnvironment first.
 */
#include "app/ToolkitDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Puts the variables back as they were before the test.
class SavedEnvironment {
 public:
  SavedEnvironment() {
    for (const ToolkitDefault& setting : ToolkitDefaults()) {
      const char* value = std::getenv(setting.name);
      // An unset variable is kept as nullopt, distinct from one set to the empty string, so that
      // the destructor can tell which to unset.
      m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    std::size_t i = 0;
    for (const ToolkitDefault& setting : ToolkitDefaults()) {
      // Values are matched to settings by position, so the list must have the same order here as
      // in the constructor.
      const std::optional<std::string>& value = m_saved[i++];
      if (value) {
        ::setenv(setting.name, value->c_str(), 1);
      } else {
        ::unsetenv(setting.name);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> m_saved;
};

TEST(ToolkitDefaults, TurnsOffTheSharedMemoryFrames) {
  bool found = false;
  for (const ToolkitDefault& setting : ToolkitDefaults())
    found = found || std::string(setting.name) == "QT_XCB_NO_MITSHM";
  EXPECT_TRUE(found);
}

TEST(ToolkitDefaults, SetsWhatIsUnset) {
  const SavedEnvironment saved;
  for (const ToolkitDefault& setting : ToolkitDefaults()) ::unsetenv(setting.name);
  ApplyToolkitDefaults();
  for (const ToolkitDefault& setting : ToolkitDefaults()) {
    const char* value = std::getenv(setting.name);
    ASSERT_NE(value, nullptr) << setting.name;
    EXPECT_STREQ(value, setting.value) << setting.name;
  }
}

TEST(ToolkitDefaults, KeepsTheUsersOwnValueEvenAnEmptyOne) {
  const SavedEnvironment saved;
  const char* const userValues[] = {"0", ""};
  for (const char* userValue : userValues) {
    for (const ToolkitDefault& setting : ToolkitDefaults()) ::setenv(setting.name, userValue, 1);
    ApplyToolkitDefaults();
    for (const ToolkitDefault& setting : ToolkitDefaults()) {
      const char* value = std::getenv(setting.name);
      ASSERT_NE(value, nullptr) << setting.name;
      EXPECT_STREQ(value, userValue) << setting.name;
    }
  }
}

}  // namespace
