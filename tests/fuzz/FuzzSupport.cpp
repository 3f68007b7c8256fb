/*
 * Gives the harnesses a scratch folder made on first use and removed at exit, a splitter that
 * walks a view over the input without copying it, and a file writer that counts a partial write as
 * failure.
 */
#include "FuzzSupport.h"

#include <filesystem>

namespace fuzzsupport {
namespace {

std::string g_scratch;

void RemoveScratch() {
  std::error_code ec;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}

}  // namespace

const std::string& ScratchDirectory() {
  if (g_scratch.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/lumivex-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

std::string_view NextField(std::string_view& data, char separator) {
  const std::size_t at = data.find(separator);
  const std::string_view field = data.substr(0, at);
  // Without a separator the whole rest is consumed, so later calls return empty fields.
  data.remove_prefix(at == std::string_view::npos ? data.size() : at + 1);
  return field;
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace fuzzsupport
