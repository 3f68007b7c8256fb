#pragma once
// The keys of the program's own sections, read with a check. A value is
// read as every key of the file always is (leading blanks, a sign and
// digits, the rest left out; no digits read as 0; beyond an int clamped),
// and a switch is on unless that number is 0, as in the original sections.
// Where the text is not a plain number, or the number is out of what the key
// allows, the user is told on standard error, and in the debug log, what was
// not understood and what is used instead: a setting that does not take is
// never silent.

#include <string>
#include <string_view>
#include <vector>

class SettingsFile;

namespace settings {

// A value's text read as a number, and whether it is one as written: an
// optional sign and digits within an int, with nothing else before a
// remark (from a semicolon on).
struct NumberText {
  int value = 0;
  bool plain = false;
};
NumberText ReadNumberText(std::string_view text);

// The keys of one section, read one at a time, and what is to be told of
// them.
class CheckedSection {
 public:
  CheckedSection(const SettingsFile& file, const char* section);
  // Tells what there is to tell.
  ~CheckedSection();
  CheckedSection(const CheckedSection&) = delete;
  CheckedSection& operator=(const CheckedSection&) = delete;

  // The key's number, its default when absent.
  int Int(const char* key, int defaultValue);
  bool Bool(const char* key, bool defaultValue);
  // The value used for a key read before is not the one read: why ("is out
  // of 0-50"), and what is used instead. The latest reason stands.
  void Correct(const char* key, int used, std::string why);

  // "[ALERTS] LowBatteryPercent=200 is out of 0-50; 50 is used", one a key
  // not understood, in the order read.
  std::vector<std::string> Lines() const;

 private:
  struct Read {
    std::string key;
    std::string text;
    std::string why;  // empty while understood
    std::string used;
  };
  Read* Find(const char* key);

  const SettingsFile& m_file;
  std::string m_section;
  std::vector<Read> m_read;
};

}  // namespace settings
