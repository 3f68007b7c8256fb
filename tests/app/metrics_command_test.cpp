// lumivex --metrics as an administrator's timer runs it, on a history that
// a gadget holds open, and the real Prometheus pieces reading what it
// writes: promtool's check, Debian's node_exporter serving the file from
// its textfile folder, and a Prometheus server scraping that exporter and
// answering a query; and a planted history or link refused as the report
// refuses them. All of it on the loopback interface, in a folder of the
// test's.

#include "app/fixtures/HistoryFiles.h"
#include "app/fixtures/ProgramRun.h"
#include "history/Sqlite.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using apptest::Outcome;
using std::chrono::milliseconds;

// The paths are absolute and not looked up in PATH: a test skips itself when its program is not at
// exactly this place.
constexpr char kPromtool[] = "/usr/bin/promtool";
constexpr char kNodeExporter[] = "/usr/bin/prometheus-node-exporter";
constexpr char kPrometheus[] = "/usr/bin/prometheus";
// This bounds the wait for node_exporter's first answer only; the Prometheus test sets its own
// longer limit, as a scrape must happen there first.
constexpr milliseconds kStartTimeout{5000};

// A port nothing listens on now, on the loopback interface.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at zero, which makes bind pick an unused one; getsockname then tells which.
  // The socket is closed before the return so that the server started next can bind that number.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Stays 0 when bind or getsockname fails.
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// The body of a 200 answer to GET target on 127.0.0.1:port; nothing for
// any other answer or none.
std::optional<std::string> HttpGet(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Two seconds for each recv, not for the whole exchange. A recv that times out returns -1 and
  // ends the reading loop, and what has arrived by then is judged below.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, so the
    // loop can read until recv returns 0 and needs no Content-Length or chunk decoding.
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it SIGPIPE
    // would end the whole test program.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  const std::size_t body = answer.find("\r\n\r\n");
  // In "HTTP/1.0 200 OK" the version takes offsets 0 to 7 and a space 8, so the status code starts
  // at 9. The prefix test has to come first: on an empty answer, compare at offset 9 would throw.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.compare(9, 3, "200") != 0 || body == std::string::npos)
    return std::nullopt;
  return answer.substr(body + 4);
}

// The lines of text that start with prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at text.size(), since find gives npos there. For "a\nb"
    // the lines are 0 to 1 and 2 to 3, then at becomes 4 and the loop ends; for "a\n" it ends at
    // 2, with no empty line added.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Each test gets a fresh folder with a copy of the program in it. Store() gives the history beside
// that copy, a fixture function fills it, and Run() starts the command, whose status, output and
// files are then checked. Servers join the children list as soon as they are spawned, so that
// TearDown ends them even after a failed assertion.
class MetricsCommand : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::copy_file(LUMIVEX_BINARY, dir / "lumivex"); }
  // Reverse order ends Prometheus before the exporter it scrapes. GoogleTest calls this before it
  // destroys the fixture, so dir still exists here.
  void TearDown() override {
    // The servers before the folder they write in.
    for (auto it = children.rbegin(); it != children.rend(); ++it) testsupport::EndChild(*it);
  }

  // A portable copy keeps its history beside it; the store stays open, as
  // in a running gadget, while the command runs.
  history::Store& Store() {
    // This only constructs the store; opening it is left to whoever fills it. A store already held
    // is destroyed only after the new one is built, so tests that start again on the same file
    // reset it first.
    store = std::make_unique<history::Store>(dir / history::kHistoryFileName);
    return *store;
  }

  // The tests look in dir for files named without a folder, such as m.prom.
  Outcome Run(const std::vector<std::string>& args) { return apptest::RunToEnd(dir / "lumivex", dir.Path(), args); }

  // node_exporter with its textfile collector alone, on the folder `textfiles`.
  int StartNodeExporter(const std::filesystem::path& textfiles) {
    const int port = FreePort();
    children.push_back(testsupport::SpawnChild(
        {kNodeExporter, "--web.listen-address=127.0.0.1:" + std::to_string(port), "--collector.disable-defaults",
         "--collector.textfile", "--collector.textfile.directory=" + textfiles.string()},
        testsupport::EnvironmentWith({}), (dir / "node_exporter.log").string()));
    // A spawned process is not yet a listening one, so /metrics is polled until it answers with
    // 200.
    const bool up = testsupport::WaitFor([&] { return HttpGet(port, "/metrics").has_value(); }, kStartTimeout);
    EXPECT_TRUE(up) << testsupport::ReadFile(dir / "node_exporter.log");
    // An ASSERT macro cannot be used in a function that returns a value, so failure is reported as
    // port 0 and callers must assert that the port is not 0.
    return up ? port : 0;
  }

  // Both ways of the command end with status 1 and one line on standard
  // error that starts so, and write nothing.
  void ExpectNoMetrics(const std::string& line) {
    // The first list is written out as a vector because the loop deduces its element type from it;
    // the second converts to that type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--metrics"}, {"--metrics", "m.prom"}}) {
      SCOPED_TRACE(args.back());
      const Outcome o = Run(args);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      // The first newline must also be the last character, which means exactly one line. An empty
      // text would pass here, because npos equals size() - 1 wrapped round; the prefix check that
      // follows is what fails it.
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
      EXPECT_EQ(o.err.rfind(line, 0), 0u) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "m.prom"));
  }

  // Declared first and so destroyed last, after the store that has its file in this folder.
  testsupport::TempDir dir;
  std::unique_ptr<history::Store> store;
  std::vector<pid_t> children;
};

TEST_F(MetricsCommand, WithoutHistoryOneLineAndStatusOne) {
  ExpectNoMetrics("lumivex: no battery history yet");
  // Looking for a history must not create an empty one as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / history::kHistoryFileName));
}

TEST_F(MetricsCommand, ToStandardOutputOrToAFileReplacedWhole) {
  apptest::WriteFreshHistory(Store(), std::time(nullptr));
  const Outcome printed = Run({"--metrics"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  // The ratio is full over design energy: 50000 / 57020 gives this figure to 15 digits. The
  // newline in the pattern makes sure that no further digits follow.
  EXPECT_NE(printed.out.find("lumivex_battery_health_ratio{battery=\"12345\"} 0.876885303402315\n"), std::string::npos)
      << printed.out;

  // Had the command appended, or written over only part of the file, the comparison with the
  // printed text would fail.
  testsupport::WriteFile(dir / "lumivex.prom", "stale\n");
  const Outcome written = Run({"--metrics", "lumivex.prom"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "") << "quiet for a timer";
  EXPECT_EQ(testsupport::ReadFile(dir / "lumivex.prom"), printed.out);

  const Outcome unwritable = Run({"--metrics", (dir / "no-such-folder" / "lumivex.prom").string()});
  EXPECT_EQ(unwritable.status, 1);
  // The loop that follows looks for leftovers whose names start with ".lumivex.prom.", which
  // neither the successful write nor the failed one may leave in dir.
  EXPECT_EQ(unwritable.err.rfind("lumivex: cannot write ", 0), 0u) << unwritable.err;
  for (const std::string& name : testsupport::Listing(dir.Path()))
    EXPECT_NE(name.rfind(".lumivex.prom.", 0), 0u) << name;
}

// A history someone has planted objects in is read by the metrics as by
// the report, which is to say not at all: one line saying why, status 1,
// no file written, and the history as it was.
TEST_F(MetricsCommand, AHistoryWithObjectsNotItsOwnIsRefusedWithALine) {
  // The trigger would empty the samples at the next event written. The view has the table's name
  // and columns, but its recursive query has no end, so a command that read samples before
  // checking the schema would never finish.
  const struct {
    const char* name;
    const char* sql;
  } planted[] = {
      {"a trigger", "CREATE TRIGGER wipe AFTER INSERT ON event BEGIN DELETE FROM sample; END;"},
      {"a view in place of the samples",
       "DROP TABLE sample; CREATE VIEW sample(battery, t, energy_mwh, full_mwh, design_mwh, power_mw, status, mains,"
       " profile, cycles, end_threshold) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
       " SELECT 1, i, 1, 1, 1, 1, 'Discharging', 0, 'balanced', 1, NULL FROM n;"},
  };
  const std::filesystem::path db = dir / history::kHistoryFileName;
  for (const auto& p : planted) {
    SCOPED_TRACE(p.name);
    // The second pass must not build on the database changed by the first. The store was closed in
    // that pass; on the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(db);
    apptest::WriteFreshHistory(Store(), std::time(nullptr));
    // With the store closed, the editor is the only connection while it changes the schema.
    store.reset();
    {
      // The block closes the database before its bytes are read for the comparison.
      history::sqlite::Database editor;
      ASSERT_EQ(editor.Open(db.string(), history::sqlite::Database::Mode::ReadWriteCreate), SQLITE_OK);
      ASSERT_EQ(editor.Exec(p.sql), SQLITE_OK);
    }
    const std::string before = testsupport::ReadFile(db);
    ExpectNoMetrics("lumivex: the battery history holds objects that are not its own");
    // EXPECT_TRUE on a plain comparison keeps a failure from printing two binary databases.
    EXPECT_TRUE(testsupport::ReadFile(db) == before);
  }
}

// A link planted where the file goes would have it written wherever the
// link points: it is not written at all.
TEST_F(MetricsCommand, AFileThatIsASymbolicLinkIsNotWrittenThrough) {
  apptest::WriteFreshHistory(Store(), std::time(nullptr));
  // The folder exists and the target does not, so a write that followed the link would succeed and
  // create the target, where the check below would find it.
  std::filesystem::create_directory(dir / "elsewhere");
  const std::filesystem::path target = dir / "elsewhere" / "planted";
  std::filesystem::create_symlink(target, dir / "lumivex.prom");
  const Outcome o = Run({"--metrics", "lumivex.prom"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "lumivex: " + (dir / "lumivex.prom").string() + " is a symbolic link; not written\n");
  EXPECT_FALSE(std::filesystem::exists(target));
  // is_symlink does not follow the link, so this also fails if the command replaced the link with
  // a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "lumivex.prom"));
}

TEST_F(MetricsCommand, PromtoolFindsNothingToSayOfAnEmptyAFreshAndAYearsHistory) {
  if (!std::filesystem::exists(kPromtool))
    GTEST_SKIP() << "promtool is missing: Debian's prometheus (scripts/deps.sh test)";
  const std::int64_t now = std::time(nullptr);
  const struct {
    const char* name;
    // A plain function pointer takes both the fixture functions and the lambda, which captures
    // nothing. A fatal assertion inside leaves only the called function, not the test.
    void (*write)(history::Store&, std::int64_t);
    std::vector<std::string> families;  // some that must be there
  } cases[] = {
      {"empty",
       [](history::Store& s, std::int64_t t) { ASSERT_EQ(s.Open(t), history::OpenOutcome::Ready); },
       {"lumivex_info"}},
      {"fresh",
       apptest::WriteFreshHistory,
       {"lumivex_battery_health_ratio", "lumivex_history_last_sample_timestamp_seconds"}},
      {"a year",
       apptest::WriteYearHistory,
       {"lumivex_battery_health_trend_ratio_per_year", "lumivex_battery_projected_80_percent_timestamp_seconds",
        "lumivex_charge_limit_ratio", "lumivex_sleep_drain_watts", "lumivex_sleep_drain_watts_median7d",
        "lumivex_sleeps_total", "lumivex_on_battery_seconds_total", "lumivex_discharge_energy_wh_total",
        "lumivex_estimate_error_ratio"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is closed before its file is deleted, so that the next one starts on a new
    // database.
    store.reset();
    std::filesystem::remove(dir / history::kHistoryFileName);
    c.write(Store(), now);
    const Outcome o = Run({"--metrics", "out.prom"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string text = testsupport::ReadFile(dir / "out.prom");
    // The space after the name matters: without it, lumivex_sleep_drain_watts would also count the
    // line of lumivex_sleep_drain_watts_median7d.
    for (const std::string& family : c.families)
      EXPECT_EQ(LinesStarting(text, "# TYPE " + family + " ").size(), 1u) << family << "\n" << text;
    // promtool check metrics reads from standard input, so out.prom is passed as the input and not
    // as an argument.
    const Outcome check = apptest::RunToEnd(kPromtool, dir.Path(), {"check", "metrics"}, {}, dir / "out.prom");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out + check.err, "") << text;
  }
}

TEST_F(MetricsCommand, NodeExporterServesTheFileFromItsTextfileFolder) {
  if (!std::filesystem::exists(kNodeExporter))
    GTEST_SKIP() << "node_exporter is missing: Debian's prometheus-node-exporter (scripts/deps.sh test)";
  std::filesystem::create_directory(dir / "textfile");
  apptest::WriteYearHistory(Store(), std::time(nullptr));
  // The textfile collector reads only files whose names end in .prom. The file is written before
  // the exporter starts, so the first scrape already has it.
  const Outcome o = Run({"--metrics", (dir / "textfile" / "lumivex.prom").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const int port = StartNodeExporter(dir / "textfile");
  ASSERT_NE(port, 0);
  const std::optional<std::string> scraped = HttpGet(port, "/metrics");
  ASSERT_TRUE(scraped);
  // The collector reports 1 here when it could not read or parse a file.
  EXPECT_EQ(LinesStarting(*scraped, "node_textfile_scrape_error "),
            std::vector<std::string>{"node_textfile_scrape_error 0"});
  // The serial's quote and backslash come back as written.
  const std::vector<std::string> health = LinesStarting(*scraped, "lumivex_battery_health_ratio{");
  ASSERT_EQ(health.size(), 1u) << *scraped;
  // Without the C++ escapes the label reads SN\"4\\2, which is the text format's way to write the
  // serial SN"4\2.
  EXPECT_EQ(health[0].rfind("lumivex_battery_health_ratio{battery=\"SN\\\"4\\\\2\"} 0.", 0), 0u) << health[0];
  EXPECT_EQ(LinesStarting(*scraped, "lumivex_charge_limit_ratio{battery=\"SN\\\"4\\\\2\"} 0.8").size(), 1u);
  EXPECT_EQ(LinesStarting(*scraped, "lumivex_estimate_error_ratio{quantile=\"0.5\"} ").size(), 1u);
  // The summary's count is ours, not one the exporter made up.
  const std::vector<std::string> count = LinesStarting(*scraped, "lumivex_estimate_error_ratio_count ");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_NE(count[0], "lumivex_estimate_error_ratio_count 0");
  EXPECT_EQ(LinesStarting(*scraped, "lumivex_info{version=\"").size(), 1u);
}

TEST_F(MetricsCommand, PrometheusScrapesTheExporterAndAnswersWithTheHistorysFigure) {
  if (!std::filesystem::exists(kNodeExporter) || !std::filesystem::exists(kPrometheus))
    GTEST_SKIP() << "Debian's prometheus or prometheus-node-exporter is missing (scripts/deps.sh test)";
  std::filesystem::create_directory(dir / "textfile");
  apptest::WriteFreshHistory(Store(), std::time(nullptr));
  ASSERT_EQ(Run({"--metrics", (dir / "textfile" / "lumivex.prom").string()}).status, 0);
  const int exporter = StartNodeExporter(dir / "textfile");
  ASSERT_NE(exporter, 0);

  // Picked once the exporter is listening, so the kernel cannot hand out the exporter's port
  // again.
  const int port = FreePort();
  // Prometheus scrapes once a minute by default, far longer than the wait below allows.
  testsupport::WriteFile(dir / "prometheus.yml",
                         "global:\n"
                         "  scrape_interval: 1s\n"
                         "  evaluation_interval: 1s\n"
                         "scrape_configs:\n"
                         "  - job_name: node\n"
                         "    static_configs:\n"
                         "      - targets: ['127.0.0.1:" +
                             std::to_string(exporter) + "']\n");
  children.push_back(testsupport::SpawnChild(
      {kPrometheus, "--config.file=" + (dir / "prometheus.yml").string(),
       "--storage.tsdb.path=" + (dir / "tsdb").string(), "--web.listen-address=127.0.0.1:" + std::to_string(port)},
      testsupport::EnvironmentWith({}), (dir / "prometheus.log").string()));
  // Filled by the polling lambda; after the wait it holds the series of the last answer parsed.
  QJsonArray result;
  const bool answered = testsupport::WaitFor(
      [&] {
        const std::optional<std::string> body = HttpGet(port, "/api/v1/query?query=lumivex_battery_health_ratio");
        if (!body) return false;
        const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(*body)).object();
        result = root["data"].toObject()["result"].toArray();
        // Before the first scrape the query already succeeds, but with an empty result, so success
        // alone does not end the wait. A body that is not JSON gives an empty object and another
        // try.
        return root["status"].toString() == "success" && !result.isEmpty();
      },
      milliseconds(9000));
  ASSERT_TRUE(answered) << testsupport::ReadFile(dir / "prometheus.log");
  ASSERT_EQ(result.size(), 1);
  const QJsonObject series = result[0].toObject();
  // The battery label comes from the metrics file, the job label from prometheus.yml.
  EXPECT_EQ(series["metric"].toObject()["battery"].toString(), "12345");
  EXPECT_EQ(series["metric"].toObject()["job"].toString(), "node");
  const double ratio = series["value"].toArray()[1].toString().toDouble();
  // The cast makes this a floating-point division. The tolerance leaves room for the figure having
  // passed through decimal text.
  EXPECT_NEAR(ratio, static_cast<double>(apptest::FreshBattery::kFullMwh) / apptest::FreshBattery::kDesignMwh, 1e-12);
}

}  // namespace
