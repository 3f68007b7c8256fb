/*
 * Checks that a file is replaced as a whole or not at all. ReplaceFileAtomically writes a hidden
 * temporary file beside the target, syncs it, renames it over the target and syncs the folder;
 * RemoveStaleTemporaries clears away what dead writers left. The tests bring about failures
 * through replaced system calls, file modes, a size limit, a killed process and a full disk. After
 * each of these they look at the content of the file and at the listing of its folder, where no
 * temporary may remain.
 */
#include "platform/files/AtomicFile.h"
#include "platform/files/IniStore.h"

#include "support/MountNamespace.h"
#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::RemoveStaleTemporaries;
using platform::ReplaceFileAtomically;
using testsupport::Listing;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. stat
// follows links, so a link gives the mode of its target.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A temporary is named by a dot, the file's name, another dot and eight more characters, hence the
// 10. For BatteryMesure.dat with its 17 characters that makes 27.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  return entry.size() == name.size() + 10 && entry.starts_with("." + name + ".");
}

class AtomicFile : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialised from dir, which therefore has to be declared first.
  fs::path file = dir / "BatteryMesure.dat";
};

// A file held open and locked, as a running writer holds its temporary file.
class HeldFile {
 public:
  // O_EXCL makes the open fail if the name is taken, so the lock is held on a file made here.
  explicit HeldFile(const fs::path& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)) {
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~HeldFile() { Release(); }
  // Closing the descriptor gives up the lock but leaves the file, just as the end of a writer
  // does. Setting it to -1 keeps the destructor from closing it a second time.
  void Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

}  // namespace

namespace {

// The durability calls as they happen, each with what it touched: a synced
// descriptor as "file" or "folder" and its inode, a rename with the inode
// it moved. A call of the kind `failing` names fails with EIO instead.
class WatchedCalls final : public platform::DurabilityCalls {
 public:
  std::vector<std::string> seen;
  // Compared with the call's name without the inode. Left empty, it matches no call and everything
  // goes through.
  std::string failing;

  int Fsync(int fd) override {
    struct stat info {};
    ::fstat(fd, &info);
    const std::string call = S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file";
    // Recorded before the real call is made, so a step that is made to fail is listed as well.
    return Record(call, info.st_ino) ? ::fsync(fd) : Fail();
  }
  int Rename(const char* from, const char* to) override {
    struct stat info {};
    ::lstat(from, &info);
    // The inode has to be read before the rename, since afterwards the old name is gone.
    return Record("rename", info.st_ino) ? ::rename(from, to) : Fail();
  }

 private:
  bool Record(const std::string& call, ino_t inode) {
    seen.push_back(call + " " + std::to_string(inode));
    return call != failing;
  }
  static int Fail() {
    // Callers see what a real failing call shows them: -1 and a reason in errno.
    errno = EIO;
    return -1;
  }
};

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

}  // namespace

// The new bytes reach the disk before their name does, and the name before
// the write counts as done: fsync of the temporary file, its rename, fsync
// of the folder. A failing step leaves the old file.
TEST_F(AtomicFile, SyncsTheFileRenamesThenSyncsTheFolder) {
  WatchedCalls calls;
  platform::ScopedService<platform::DurabilityCalls> watched(calls);
  ASSERT_TRUE(ReplaceFileAtomically(file, "new"));
  // A rename keeps the inode, so the number read from the finished file is that of the temporary.
  // Finding it in the fsync and the rename shows that the bytes synced are the ones now under the
  // name.
  const std::string written = std::to_string(InodeOf(file));
  const std::string folder = std::to_string(InodeOf(dir.Path()));
  EXPECT_EQ(calls.seen,
            (std::vector<std::string>{"fsync file " + written, "rename " + written, "fsync folder " + folder}));

  struct Case {
    const char* failing;
    std::size_t callsMade;
  };
  // The number of calls shows that nothing follows a failure: a failed sync is not followed by a
  // rename, and a failed rename not by a sync of the folder. A failing folder sync has no place
  // here, because by then the new file has already taken the name.
  for (const Case& c : {Case{"fsync file", 1}, Case{"rename", 2}}) {
    SCOPED_TRACE(c.failing);
    calls.seen.clear();
    calls.failing = c.failing;
    EXPECT_FALSE(ReplaceFileAtomically(file, "newer"));
    EXPECT_EQ(calls.seen.size(), c.callsMade);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"BatteryMesure.dat"});
  }
}

TEST_F(AtomicFile, CreatesAndReplacesKeepingModeAndLinks) {
  // A new file gets 0666 less the umask: 0666 without 027 is 0640. The umask belongs to the whole
  // process, so it is put back right after the write.
  const mode_t saved = ::umask(027);
  // The length is given because the text holds a null byte, at which a plain C string would end;
  // content must be kept byte for byte.
  ASSERT_TRUE(ReplaceFileAtomically(file, std::string("one\0two", 7)));
  ::umask(saved);
  EXPECT_EQ(ReadFile(file), std::string("one\0two", 7));
  EXPECT_EQ(ModeOf(file), 0640u);

  ::chmod(file.c_str(), 0604);
  // 0604 is not what the umask would yield, so finding it again shows that the mode was taken over
  // from the old file.
  ASSERT_TRUE(ReplaceFileAtomically(file, "second"));
  EXPECT_EQ(ReadFile(file), "second");
  EXPECT_EQ(ModeOf(file), 0604u);

  const fs::path link = dir / "link.dat";
  // The link holds a relative target. Writing through it has to replace the file it leads to and
  // leave the link itself in place.
  fs::create_symlink(file.filename(), link);
  ASSERT_TRUE(ReplaceFileAtomically(link, ""));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"BatteryMesure.dat", "link.dat"}));
}

TEST_F(AtomicFile, RefusesWhatIsNoRegularFile) {
  fs::create_directory(file);
  EXPECT_FALSE(ReplaceFileAtomically(file, "x"));
  EXPECT_TRUE(fs::is_directory(file));
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReplaceFileAtomically(fifo, "x"));
  // Appending an empty name leaves a path that ends in a slash and so names no file.
  EXPECT_FALSE(ReplaceFileAtomically(dir.Path() / "", "x"));
  EXPECT_FALSE(ReplaceFileAtomically(dir / "missing" / "file", "x"));
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"BatteryMesure.dat", "fifo"}));
}

// A file whose mode forbids writing it stays as it is: the rename would
// otherwise replace it all the same. A writer that may open it for writing
// (root, with its usual capabilities) replaces it, keeping the mode.
TEST_F(AtomicFile, LeavesAFileItMayNotWriteUntouched) {
  WriteFile(file, "old");
  ::chmod(file.c_str(), 0444);
  {
    testsupport::PermissionChecksEnforced enforced;
    // access asks with the real user id, faccessat with AT_EACCESS with the effective one. The
    // test is given up only if both may write in spite of the mode.
    if (::access(file.c_str(), W_OK) == 0 && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) {
      GTEST_SKIP() << "this process cannot be kept from writing";
    }
    EXPECT_FALSE(ReplaceFileAtomically(file, "new"));
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"BatteryMesure.dat"});
  }
  // The enforcing object ended with the block above, so root has its usual rights again here.
  if (::geteuid() == 0) {
    EXPECT_TRUE(ReplaceFileAtomically(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file), 0444u);
  }
}

TEST_F(AtomicFile, LeavesTheOldFileWholeWhenAWriteFails) {
  const std::string before(20000, 'o');
  // Written before the limit is set, which its 20000 bytes would exceed.
  WriteFile(file, before);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored
  // the write fails with an error instead, which is the case to be tested.
  const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // 30000 bytes cannot be written under a limit of 8192, so the failure comes in the middle of the
  // temporary file. Only the soft limit is lowered, which allows it to be raised again afterwards.
  limit.rlim_cur = 8192;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const bool replaced = ReplaceFileAtomically(file, std::string(30000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"BatteryMesure.dat"});
}

TEST_F(AtomicFile, RemovesOnlyItsOwnAbandonedTemporaries) {
  WriteFile(file, "data");
  const char* const otherFiles[] = {
      ".BatteryMesure.dat.Ab3dE5g",    // too short
      ".BatteryMesure.dat.Ab3dE5gHI",  // too long
      ".BatteryMesure.dat.Ab3d-5gH",   // not a name this writer makes
      ".BatteryMesure.datXAb3dE5gH",   // no dot before the suffix
      "BatteryMesure.dat.Ab3dE5gH",    // not hidden
      ".lumivex.ini.Ab3dE5gH",         // another file's
  };
  // The last three have well-formed temporary names, with eight characters at the end, and must
  // stay for what they are: a folder, a link, and a file that a writer still holds locked.
  std::set<std::string> kept = {"BatteryMesure.dat", ".BatteryMesure.dat.Director", ".BatteryMesure.dat.SymLink1",
                                ".BatteryMesure.dat.HeldOne1"};
  for (const char* name : otherFiles) {
    WriteFile(dir / name, "x");
    kept.insert(name);
  }
  fs::create_directory(dir / ".BatteryMesure.dat.Director");
  fs::create_symlink("BatteryMesure.dat", dir / ".BatteryMesure.dat.SymLink1");
  HeldFile held(dir / ".BatteryMesure.dat.HeldOne1");
  WriteFile(dir / ".BatteryMesure.dat.Ab3dE5gH", "torn");
  // The mode is taken away below, so an ordinary user cannot open this file. It must go all the
  // same, since deleting depends on the rights to the folder and not on those to the file.
  WriteFile(dir / ".BatteryMesure.dat.00000000", "torn");
  ::chmod((dir / ".BatteryMesure.dat.00000000").c_str(), 0);

  RemoveStaleTemporaries(file);
  EXPECT_EQ(Listing(dir.Path()), kept);
  EXPECT_EQ(ReadFile(file), "data");

  // Once its writer is gone, the next write clears it away.
  held.Release();
  // The write clears leftovers by itself; RemoveStaleTemporaries is not called again here.
  ASSERT_TRUE(ReplaceFileAtomically(file, "next"));
  kept.erase(".BatteryMesure.dat.HeldOne1");
  EXPECT_EQ(Listing(dir.Path()), kept);
}

TEST_F(AtomicFile, LeftoversOfALinkedFileLieBesideItsTarget) {
  fs::create_directory(dir / "real");
  const fs::path target = dir / "real" / "settings.ini";
  WriteFile(target, "x");
  // Named after the target and not after the link, because that is where a write through the link
  // puts its temporary file. The cleaning is given the link and has to resolve it first.
  WriteFile(dir / "real" / ".settings.ini.Zz9Zz9Zz", "torn");
  fs::create_symlink("real/settings.ini", dir / "lumivex.ini");
  RemoveStaleTemporaries(dir / "lumivex.ini");
  EXPECT_EQ(Listing(dir.Path() / "real"), std::set<std::string>{"settings.ini"});
}

// A writer killed at any moment leaves the old or the new file whole; the
// temporary file it may leave does not outlive the next write.
TEST_F(AtomicFile, AKilledWriterLeavesAWholeFileAndNoLastingTemporary) {
  // 8 MiB of one letter: large enough for a write to last until the kill, and any mixture of old
  // and new differs from both strings.
  const std::string first(8 << 20, 'A');
  const std::string second(8 << 20, 'B');
  WriteFile(file, first);
  int leftovers = 0;
  // A kill may come just after the rename and leave nothing behind, so there are up to 20 tries,
  // ending early once three have left a temporary.
  for (int kill = 0; kill < 20 && leftovers < 3; ++kill) {
    const pid_t writer = ::fork();
    if (writer == 0) {
      // The child stays in this loop until it is killed, and so does not get to run the rest of
      // the test. It starts with the second content, as the file already holds the first.
      for (int i = 0;; ++i) ReplaceFileAtomically(file, i % 2 ? first : second);
    }
    ASSERT_GT(writer, 0);
    // Kill it while its temporary file exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool seen = false;
    // The deadline keeps the test from hanging if no temporary ever shows up.
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& entry : Listing(dir.Path())) seen = seen || IsTemporaryOf(entry, "BatteryMesure.dat");
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    // The writer has been waited for, so its descriptors are closed and its lock is gone.
    // Otherwise its temporary could still count as in use and be kept by the cleaning below.
    const std::string now = ReadFile(file);
    EXPECT_TRUE(now == first || now == second) << "torn file of " << now.size() << " bytes";
    const std::set<std::string> after = Listing(dir.Path());
    if (after.size() > 1) ++leftovers;
    for (const std::string& entry : after) {
      EXPECT_TRUE(entry == "BatteryMesure.dat" || IsTemporaryOf(entry, "BatteryMesure.dat")) << entry;
    }
    // Takes turns between the two ways a leftover is cleared: the explicit cleaning and the next
    // write.
    if (kill % 2 == 0) {
      RemoveStaleTemporaries(file);
    } else {
      ASSERT_TRUE(ReplaceFileAtomically(file, first));
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"BatteryMesure.dat"});
  }
  // Without at least one leftover the checks above would have passed without testing the cleaning.
  EXPECT_GT(leftovers, 0) << "no kill caught a write in progress";
}

// A full disk: the old file stays whole and no temporary file remains.
TEST(AtomicFileFaults, AFullDiskKeepsTheOldFile) {
  TempDir dir;
  // The body gathers its failures as text and hands them back in the outcome, where they are
  // checked at the end.
  const testsupport::ChildOutcome outcome = testsupport::RunInOwnMountNamespace([&]() -> std::string {
    if (!testsupport::MountTmpfs(dir.Path(), "64k")) return "mounting the small file system failed";
    std::string failures;
    const fs::path record = dir / "BatteryMesure.dat";
    const std::string before(40000, 'o');
    if (!ReplaceFileAtomically(record, before)) failures += "the first file did not fit; ";
    // The old file stays until the rename, so both copies need room at once: 80000 bytes do not
    // fit into 65536.
    if (ReplaceFileAtomically(record, std::string(40000, 'n'))) failures += "a write beyond the disk succeeded; ";
    if (ReadFile(record) != before) failures += "the old file changed; ";

    const fs::path ini = dir / "lumivex.ini";
    // The filling makes the settings too large to be there twice. The two files take about 54000
    // of 65536 bytes, which leaves less than the 14000 a second copy needs, even though just one
    // digit changes.
    const std::string settings = "[A]\nk=1\nfill=" + std::string(14000, 'f') + "\n";
    if (!ReplaceFileAtomically(ini, settings)) failures += "the settings file did not fit; ";
    std::unique_ptr<platform::IniStore> store = platform::NewFileIniStore();
    if (store->WriteString(ini.string(), "A", "k", "2")) failures += "a settings write beyond the disk succeeded; ";
    // The default of 0 differs from the stored 1, so a lost value cannot pass for the old one.
    if (store->ReadInt(ini.string(), "A", "k", 0) != 1) failures += "the old value is lost; ";
    if (ReadFile(ini) != settings) failures += "the settings file changed; ";

    if (Listing(dir.Path()) != std::set<std::string>{"BatteryMesure.dat", "lumivex.ini"}) {
      failures += "temporary files remain; ";
    }
    return failures;
  });
  if (!outcome.ran) GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(outcome.failures, "");
}
