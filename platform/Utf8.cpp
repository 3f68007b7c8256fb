#include "platform/Utf8.h"

#include <cstddef>

namespace platform {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

struct Range {
  unsigned char low, high;
};

// The length of the well-formed sequence a lead byte opens (0 for a byte
// that opens none) and the range of its second byte; the later ones are
// 80..BF (Unicode's table of well-formed byte sequences).
std::size_t SequenceOf(unsigned char lead, Range& second) {
  second = {0x80, 0xBF};
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead == 0xE0) second = {0xA0, 0xBF};
  if (lead == 0xED) second = {0x80, 0x9F};  // no surrogates
  if (lead < 0xF0) return 3;
  if (lead == 0xF0) second = {0x90, 0xBF};
  if (lead == 0xF4) second = {0x80, 0x8F};  // nothing beyond U+10FFFF
  return lead <= 0xF4 ? 4 : 0;
}

// How many bytes from `at` make a well-formed sequence (its whole length),
// or else the maximal part of one that is there (at least 1), with
// `wellFormed` saying which.
std::size_t Next(std::string_view text, std::size_t at, bool& wellFormed) {
  Range second{};
  const std::size_t length = SequenceOf(static_cast<unsigned char>(text[at]), second);
  wellFormed = false;
  if (length == 0) return 1;
  std::size_t taken = 1;
  for (; taken < length && at + taken < text.size(); ++taken) {
    const auto byte = static_cast<unsigned char>(text[at + taken]);
    const Range range = taken == 1 ? second : Range{0x80, 0xBF};
    if (byte < range.low || byte > range.high) return taken;
  }
  wellFormed = taken == length;
  return taken;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    bool wellFormed = false;
    at += Next(text, at, wellFormed);
    if (!wellFormed) return false;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string valid;
  valid.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    bool wellFormed = false;
    const std::size_t taken = Next(text, at, wellFormed);
    if (wellFormed) valid.append(text, at, taken);
    else valid += kReplacement;
    at += taken;
  }
  return valid;
}

}  // namespace platform
