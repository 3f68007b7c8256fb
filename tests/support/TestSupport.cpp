#include "TestSupport.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace testsupport {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "lumivex-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* a = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return *app;
}

namespace {

// The folders of the TempDirs alive now. A test that ends its process
// before their owners go (std::exit in a death-test child, as a failed
// check there does) still leaves none: they are removed at exit.
struct LiveFolders {
  std::mutex mutex;
  std::set<std::filesystem::path> paths;
};
LiveFolders& Live() {
  static auto* live = new LiveFolders;  // used by exit handlers: never destroyed
  return *live;
}

void RemoveFolder(const std::filesystem::path& path) {
  std::error_code ec;
  // A test may have taken write permission away; give it back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

void RemoveLiveFoldersAtExit() {
  std::set<std::filesystem::path> paths;
  {
    const std::lock_guard lock(Live().mutex);
    paths.swap(Live().paths);
  }
  for (const std::filesystem::path& path : paths) RemoveFolder(path);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
  // Registered with the first folder, so that it runs after the exit
  // handlers of whatever works in the folders (the D-Bus rig's).
  static const bool registered = std::atexit(RemoveLiveFoldersAtExit) == 0;
  (void)registered;
  const std::lock_guard lock(Live().mutex);
  Live().paths.insert(m_path);
}

TempDir::~TempDir() {
  RemoveFolder(m_path);
  const std::lock_guard lock(Live().mutex);
  Live().paths.erase(m_path);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::set<std::string> Listing(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

std::filesystem::path SourceDir() { return LUMIVEX_TEST_SOURCE_DIR; }

}  // namespace testsupport
