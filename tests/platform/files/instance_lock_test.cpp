/*
 * Checks the lock that keeps two running copies off the same files: which folders it covers, how a
 * set of folders becomes a key, how two holders shut each other out, and how a process is
 * recognised as the holder. The path and lock table cases work on plain strings, while the others
 * make folders under a temporary directory. Where locks are taken, the order of Acquire and
 * Release is the subject itself, since each expectation depends on who holds which folder at that
 * moment.
 */
#include "platform/files/InstanceLock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::FolderLocks;
using platform::LockOutcome;

TEST(InstanceLock, FoldersOfTheFilesEachOnce) {
  struct Case {
    const char* what;
    const char* settingsPath;
    const char* stateDirectory;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"portable copy: one folder for both", "/home/u/apps/lumivex.ini", "/home/u/apps/", {"/home/u/apps/"}},
      {"installed: the config and the state folder",
       "/home/u/.config/lumivex/lumivex.ini",
       "/home/u/.local/state/lumivex/",
       {"/home/u/.config/lumivex/", "/home/u/.local/state/lumivex/"}},
      {"state folder given without its slash", "/a/x.ini", "/b", {"/a/", "/b/"}},
      {"no settings path", "", "/b/", {"/b/"}},
      {"nothing known", "", "", {}},
  };
  for (const Case& c : cases) {
    // The vectors are compared in order, so the settings file's folder has to come before the
    // state folder. In the first case "/home/u/apps/lumivex.ini" is cut to "/home/u/apps/", which
    // equals the state folder and is therefore listed once.
    EXPECT_EQ(platform::FoldersToLock(c.settingsPath, c.stateDirectory), c.folders) << c.what;
  }
}

TEST(InstanceLock, KeyNamesTheRealFolders) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_directories(dir / "other");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  const std::string real = (dir / "real").string() + "/";
  const std::string link = (dir / "link").string() + "/";
  const std::string other = (dir / "other").string() + "/";
  const std::string key = platform::InstanceKey({real});
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  EXPECT_EQ(platform::InstanceKey({link}), key) << "a link to the folder is the folder";
  EXPECT_NE(platform::InstanceKey({other}), key);
  // The key covers the whole set of folders, so sharing one folder is not enough for an equal key.
  EXPECT_NE(platform::InstanceKey({real, other}), key);
}

// Each FolderLocks opens the folders itself, so two of them in one process
// meet as two processes would.
TEST(InstanceLock, OneHolderPerFolderUntilReleased) {
  testsupport::TempDir dir;
  const std::string shared = (dir / "config").string() + "/";
  const std::string state = (dir / "state/lumivex").string() + "/";
  FolderLocks first;
  // Neither folder exists yet, and the second one lacks its parent as well, so Acquire has to make
  // the whole path before it can lock.
  ASSERT_EQ(first.Acquire({shared, state}), LockOutcome::Held);
  struct stat info {};
  ASSERT_EQ(::stat(state.c_str(), &info), 0) << "missing folders are made";
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  FolderLocks second;
  EXPECT_EQ(second.Acquire({shared, state}), LockOutcome::TakenElsewhere);
  EXPECT_EQ(second.Acquire({state}), LockOutcome::TakenElsewhere) << "one shared folder is enough";
  FolderLocks elsewhere;
  EXPECT_EQ(elsewhere.Acquire({(dir / "elsewhere").string() + "/"}), LockOutcome::Held);

  first.Release();
  // The two refused attempts must leave nothing behind in this object, or it could not take both
  // folders now.
  EXPECT_EQ(second.Acquire({shared, state}), LockOutcome::Held);
  EXPECT_EQ(first.Acquire({shared}), LockOutcome::TakenElsewhere);
}

TEST(InstanceLock, TheLockTableTellsWhoHoldsAFolder) {
  struct Case {
    const char* what;
    const char* table;
    bool held;  // by process 4242 on inode 56789 or 77
  };
  const Case cases[] = {
      {"held", "1: FLOCK  ADVISORY  WRITE 4242 08:02:56789 0 EOF\n", true},
      {"held, among others",
       "1: POSIX  ADVISORY  WRITE 17 00:19:56789 0 EOF\n2: OFDLCK ADVISORY  READ  -1 00:06:9 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 4242 fd:01:77 0 EOF\n",
       true},
      {"another process holds it", "1: FLOCK  ADVISORY  WRITE 42420 08:02:56789 0 EOF\n", false},
      {"it holds another inode", "1: FLOCK  ADVISORY  WRITE 4242 08:02:567890 0 EOF\n", false},
      {"a record lock, not the folder lock", "1: POSIX  ADVISORY  WRITE 4242 08:02:56789 0 EOF\n", false},
      {"it waits for the lock",
       "1: FLOCK  ADVISORY  WRITE 1 08:02:56789 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 4242 08:02:56789 0 EOF\n", false},
      {"no inode", "1: FLOCK  ADVISORY  WRITE 4242 <none>:0 0 EOF\n", false},
      {"a cut line", "1: FLOCK  ADVISORY  WRITE 4242", false},
      {"an inode out of range", "1: FLOCK  ADVISORY  WRITE 4242 08:02:567890000000000000000000000 0 EOF\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    // Process and inode are compared as whole numbers: 42420 is not 4242, and 567890 is not 56789.
    // Only a granted FLOCK entry counts, so a line with "->", which is a waiter, gives false.
    EXPECT_EQ(platform::HoldsFlock(c.table, 4242, {56789, 77}), c.held) << c.what;
  }
}

TEST(InstanceLock, TheHolderOfTheLockIsKnownByItsProcess) {
  testsupport::TempDir dir;
  const std::vector<std::string> folders{(dir / "config").string() + "/", (dir / "state").string() + "/"};
  EXPECT_FALSE(platform::HoldsFolderLock(::getpid(), folders)) << "nothing held yet";
  FolderLocks locks;
  ASSERT_EQ(locks.Acquire(folders), LockOutcome::Held);
  EXPECT_TRUE(platform::HoldsFolderLock(::getpid(), folders));
  // One folder out of the locked set is enough to recognise the holder.
  EXPECT_TRUE(platform::HoldsFolderLock(::getpid(), {folders.back()}));
  EXPECT_FALSE(platform::HoldsFolderLock(::getppid(), folders));
  EXPECT_FALSE(platform::HoldsFolderLock(::getpid(), {(dir / "elsewhere").string() + "/"}));
  locks.Release();
  EXPECT_FALSE(platform::HoldsFolderLock(::getpid(), folders));
}

TEST(InstanceLock, AFolderThatCannotBeHadDoesNotStopTheGadget) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "file", "");
  FolderLocks locks;
  // "file" is a regular file, so no folder can be made below it. The result is still Held, because
  // TakenElsewhere would wrongly report another holder.
  EXPECT_EQ(locks.Acquire({(dir / "file/below").string() + "/"}), LockOutcome::Held);
}

}  // namespace
