/*
 * Reads the numbers and switches of one section and keeps a record of each key found, so that what
 * was not understood can be told at the end. Int and Bool convert the text through ReadNumberText
 * and add a record, Correct may then replace its reason and used value, and the destructor prints
 * the records that have a reason. Correct has to come after the read of its key. An absent key
 * leaves no record, so taking a default for it is not reported.
 */
#include "settings/SettingsCheck.h"

#include "platform/Log.h"
#include "platform/files/IniText.h"
#include "settings/SettingsFile.h"

#include <climits>
#include <cstdio>

namespace settings {
namespace {

constexpr char kNotANumber[] = "is not a number";
constexpr char kRemark = ';';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A sign alone is no number: "+5" passes, "-" and "12a" do not.
bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::string SwitchText(bool on) { return on ? "1 (on)" : "0 (off)"; }

}  // namespace

// "1 ; 0: no history" is cut to "1 " and trimmed to "1", so it is plain; "10%" still gives 10, but
// not as plain.
NumberText ReadNumberText(std::string_view text) {
  const int value = platform::ini::ParseLeadingInt(text);
  // A number beyond an int reads as its clamped end: not the number written.
  const bool fits = value != INT_MAX && value != INT_MIN;
  // What follows a semicolon is a remark, as the examples of the manual
  // write them ("Recording=1 ; 0: no history").
  return {value, IsPlainNumber(Trimmed(text.substr(0, text.find(kRemark)))) && fits};
}

CheckedSection::CheckedSection(const SettingsFile& file, const char* section) : m_file(file), m_section(section) {}

CheckedSection::~CheckedSection() {
  for (const std::string& line : Lines()) {
    std::fprintf(stderr, "lumivex: %s\n", line.c_str());
    LUMIVEX_LOG("settings", "%s", line.c_str());
  }
}

int CheckedSection::Int(const char* key, int defaultValue) {
  const std::optional<std::string> text = m_file.ReadText(m_section.c_str(), key);
  if (!text) return defaultValue;
  const NumberText number = ReadNumberText(*text);
  // A plain number is recorded too, with an empty reason, because Correct may yet find it out of
  // range.
  m_read.push_back({key, *text, number.plain ? std::string() : kNotANumber, std::to_string(number.value)});
  return number.value;
}

bool CheckedSection::Bool(const char* key, bool defaultValue) {
  const std::optional<std::string> text = m_file.ReadText(m_section.c_str(), key);
  if (!text) return defaultValue;
  const NumberText number = ReadNumberText(*text);
  const bool on = number.value != 0;
  m_read.push_back({key, *text, number.plain ? std::string() : kNotANumber, SwitchText(on)});
  return on;
}

// Changes only what will be told; the caller has to put the corrected value in use itself.
void CheckedSection::Correct(const char* key, int used, std::string why) {
  Read* read = Find(key);
  if (read == nullptr) return;
  read->why = std::move(why);
  read->used = std::to_string(used);
}

std::vector<std::string> CheckedSection::Lines() const {
  std::vector<std::string> lines;
  for (const Read& read : m_read) {
    if (read.why.empty()) continue;
    lines.push_back("[" + m_section + "] " + read.key + "=" + read.text + " " + read.why + "; " + read.used +
                    " is used");
  }
  return lines;
}

// The pointer is into m_read, so it holds only until the next Int or Bool adds a record.
CheckedSection::Read* CheckedSection::Find(const char* key) {
  for (Read& read : m_read) {
    if (read.key == key) return &read;
  }
  return nullptr;
}

}  // namespace settings
