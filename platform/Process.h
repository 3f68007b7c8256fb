#pragma once
// What the program knows about itself: the full path of its executable.

#include "platform/Service.h"

#include <string>

namespace platform {

class Process {
 public:
  virtual ~Process() = default;
  // Absolute path of the running executable, of any length the system
  // allows; empty when it cannot be told.
  virtual std::string ExecutablePath() const = 0;
};
template <>
Process& DefaultService<Process>();

class FixedProcess final : public Process {
 public:
  explicit FixedProcess(std::string path) : m_path(std::move(path)) {}
  std::string ExecutablePath() const override { return m_path; }

 private:
  std::string m_path;
};

}  // namespace platform
