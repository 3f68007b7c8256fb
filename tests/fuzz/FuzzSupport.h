#pragma once
// Small helpers shared by the fuzz harnesses: a private scratch folder per
// process and the splitting of one input into fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport {

// Stops the run at a broken invariant: libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// A fresh folder under $TMPDIR (or /tmp) for this process, removed at exit.
const std::string& ScratchDirectory();

// Cuts the next field off data at the first separator byte; the whole rest
// when there is none.
std::string_view NextField(std::string_view& data, char separator);

// Writes bytes to path, replacing the file; false when it could not.
bool WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace fuzzsupport
