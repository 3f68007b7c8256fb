#pragma once
// Text from outside the program may hold any bytes: a kernel attribute is
// what the driver read from the battery's own memory. Where such text
// enters, each ill-formed sequence becomes U+FFFD (one for each maximal
// ill-formed part, as Unicode recommends), so that whatever it goes into
// (the history, the report's JSON and HTML, the panel) is valid UTF-8.

#include <string>
#include <string_view>

namespace platform {

bool IsValidUtf8(std::string_view text);
std::string ValidUtf8(std::string_view text);

}  // namespace platform
