#include "platform/Process.h"

#include <unistd.h>

#include <string_view>
#include <vector>

namespace platform {
namespace {

// The kernel marks the link of an executable that was replaced or removed
// while running (an upgrade); the settings belong to the path it had.
std::string WithoutDeletedMark(std::string path) {
  constexpr std::string_view kMark = " (deleted)";
  if (path.size() > kMark.size() && std::string_view(path).substr(path.size() - kMark.size()) == kMark)
    path.resize(path.size() - kMark.size());
  return path;
}

class SelfProcess final : public Process {
 public:
  std::string ExecutablePath() const override {
    // readlink does not say whether it truncated, so grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      if (static_cast<std::size_t>(n) < buffer.size())
        return WithoutDeletedMark(std::string(buffer.data(), static_cast<std::size_t>(n)));
      if (buffer.size() >= (1u << 20)) return {};
      buffer.resize(buffer.size() * 2);
    }
  }
};

}  // namespace

template <>
Process& DefaultService<Process>() {
  static SelfProcess process;
  return process;
}

}  // namespace platform
