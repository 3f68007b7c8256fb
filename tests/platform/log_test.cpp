#include "platform/Log.h"

#include "support/TestSupport.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace log = platform::log;

// "2026-12-18 14:03:07.123 lumivex[4711] tag: text"
const std::regex kLine(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) lumivex\[(\d+)\] ([a-z]+): (.*)$)");

// The log turned on into a file of the test's for the case, off after it.
class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    m_fd = ::open((m_dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(m_fd, 0);
    log::Enable(true, m_fd);
  }
  void TearDown() override {
    log::Enable(false);
    if (m_fd >= 0) ::close(m_fd);
  }
  std::string Text() const { return testsupport::ReadFile(m_dir / "log"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The text after "tag: " of a line, empty when the line is not one.
  static std::string Body(const std::string& line, std::string* tag = nullptr) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) return {};
    if (tag != nullptr) *tag = match[3];
    return match[4];
  }

  testsupport::TempDir m_dir;
  int m_fd = -1;
};

TEST_F(LogFile, ALineIsTheLocalTimeTheProcessTheTagAndTheText) {
  LUMIVEX_LOG("bus", "lumivex-system-%d connected as %s", 1, ":1.42");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u) << Text();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
  EXPECT_EQ(match[2], std::to_string(::getpid()));
  EXPECT_EQ(match[3], "bus");
  EXPECT_EQ(match[4], "lumivex-system-1 connected as :1.42");
  // The local time of now, to the minute (a minute may turn meanwhile).
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  ASSERT_TRUE(localtime_r(&now, &local));
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  EXPECT_EQ(match[1].str().substr(0, 10), day);
}

TEST_F(LogFile, EveryEntryIsOneLineOfAtMostTheLongestLength) {
  struct Case {
    const char* what;
    std::string text;
    std::string body;  // as written; a cut text is checked apart
  };
  const std::string longest(log::kLineBytes, 'a');
  const Case cases[] = {
      {"plain", "profile balanced", "profile balanced"},
      {"line breaks become spaces", "first\nsecond\r\nthird", "first second  third"},
      {"empty", "", ""},
      {"longer than a line", longest, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::ftruncate(m_fd, 0), 0);
    ASSERT_EQ(::lseek(m_fd, 0, SEEK_SET), 0);
    LUMIVEX_LOG("app", "%s", c.text.c_str());
    const std::string text = Text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended";
    EXPECT_LE(text.size(), log::kLineBytes);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0].substr(0, 80);
    if (c.text.size() < log::kLineBytes) {
      EXPECT_EQ(match[4], c.body);
    } else {
      EXPECT_EQ(text.size(), log::kLineBytes) << "as much as fits";
      EXPECT_EQ(match[4].str().substr(match[4].length() - 4), "a...");
    }
  }
}

// Off, a call site neither evaluates its arguments nor writes anything.
TEST_F(LogFile, OffTheArgumentsAreNotEvenEvaluated) {
  log::Enable(false);
  int evaluated = 0;
  const auto costly = [&] {
    ++evaluated;
    return "text";
  };
  LUMIVEX_LOG("app", "%s", costly());
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(Text(), "");
  log::Enable(true, m_fd);
  LUMIVEX_LOG("app", "%s", costly());
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(Lines().size(), 1u);
}

// Threads logging at once, each its own letter in lines long enough to
// need more than one write if a line were written in pieces: every line is
// whole and one thread's, and none is lost.
TEST_F(LogFile, LinesOfSeveralThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 400;
  constexpr std::size_t kPayload = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string payload(kPayload, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) LUMIVEX_LOG("history", "%d %s", t, payload.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<char, int> counts;
  int broken = 0;
  for (const std::string& line : Lines()) {
    const std::string body = Body(line);
    const std::size_t space = body.find(' ');
    const std::string payload = space == std::string::npos ? std::string() : body.substr(space + 1);
    const char letter = payload.empty() ? '?' : payload.front();
    if (payload.size() != kPayload || payload.find_first_not_of(letter) != std::string::npos ||
        body.substr(0, space) != std::to_string(letter - 'a')) {
      ++broken;
      continue;
    }
    ++counts[letter];
  }
  EXPECT_EQ(broken, 0);
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [letter, count] : counts) EXPECT_EQ(count, kLinesEach) << letter;
}

Q_LOGGING_CATEGORY(lcTest, "lumivex.test")

// The toolkit's messages: every kind but the fatal one is a line tagged
// "qt" with its kind and category while the log is on, and nothing at all
// (not on standard error either) while it is off.
TEST_F(LogFile, TheToolkitsMessagesGoToTheLogAndNowhereWhenItIsOff) {
  const QtMessageHandler previous = qInstallMessageHandler(log::HandleQtMessage);
  // The descriptor stands in for standard error too.
  const int savedStderr = ::dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ::dup2(m_fd, STDERR_FILENO);
  const auto emitAll = [] {
    qDebug("a debug %d", 1);
    qInfo("an info");
    qWarning("a warning");
    qCritical("a critical");
    qCWarning(lcTest, "a categorised warning");
  };
  log::Enable(false);
  emitAll();
  const std::string whileOff = Text();
  log::Enable(true, m_fd);
  emitAll();
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  qInstallMessageHandler(previous);

  EXPECT_EQ(whileOff, "");
  std::vector<std::string> bodies;
  for (const std::string& line : Lines()) {
    std::string tag;
    bodies.push_back(Body(line, &tag));
    EXPECT_EQ(tag, "qt") << line;
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"debug: a debug 1", "info: an info", "warning: a warning",
                                              "critical: a critical", "warning lumivex.test: a categorised warning"}));
}

}  // namespace
