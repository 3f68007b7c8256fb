#pragma once
// Shared helpers of the test suites.

#include <filesystem>
#include <set>
#include <string>

class QApplication;

namespace testsupport {

// The one QApplication of a test process (offscreen platform, C numeric
// locale restored), created on first use.
QApplication& Application();

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The names of the entries of a directory.
std::set<std::string> Listing(const std::filesystem::path& directory);

// Folder of the test sources (fixtures sit beside the suites).
std::filesystem::path SourceDir();

}  // namespace testsupport
