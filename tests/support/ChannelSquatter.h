#pragma once
// A process that is not the gadget holding the gadget's local channel: it
// binds the abstract name first and answers "ok" to every connection, as a
// program that took the name by chance or on purpose might. Run as another
// user ("nobody", when the test runs as root) or as the test's own.

#include "TestSupport.h"

#include <sys/types.h>

#include <string>

namespace testsupport {

class ChannelSquatter {
 public:
  enum class User { Same, Nobody };

  // Binds the abstract name (without its leading NUL); Ready() once it
  // listens.
  ChannelSquatter(const std::string& name, User user);
  ~ChannelSquatter();
  ChannelSquatter(const ChannelSquatter&) = delete;
  ChannelSquatter& operator=(const ChannelSquatter&) = delete;

  bool Ready() const { return m_ready; }
  // Connections it has answered so far.
  int Answered() const;
  std::string Log() const;

  // Running as another user needs root.
  static bool CanRunAs(User user);

 private:
  TempDir m_dir;
  pid_t m_pid = 0;
  bool m_ready = false;
};

}  // namespace testsupport
