#include "platform/files/IniStore.h"

#include "platform/FileDescriptor.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>

namespace platform {
namespace {

enum class LoadResult { Loaded, Missing, Failed, TooLarge };

bool IsTooLarge(off_t size) { return size < 0 || static_cast<std::uint64_t>(size) > IniStore::kLargestFileBytes; }

// Reads a whole regular file of at most the largest size. Anything else at
// the path (a directory, a FIFO, a device) fails rather than blocking or
// reading without end; a file that grows past the size while it is read is
// too large.
LoadResult LoadFile(const std::string& path, std::string& text, struct stat& info) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return LoadResult::Failed;
  if (IsTooLarge(info.st_size)) return LoadResult::TooLarge;
  // One byte more than the size, so that the end is seen without a second
  // pass when the file has not grown meanwhile; one byte more than the
  // largest size at most, which tells a file that grew past it.
  constexpr std::size_t kLimit = IniStore::kLargestFileBytes + 1;
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used == kLimit) return LoadResult::TooLarge;
      text.resize(std::min(text.size() * 2, kLimit));
    }
    const ssize_t n = ::read(file.Get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LoadResult::Failed;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return LoadResult::Loaded;
}

// What tells a changed file from the one read before: a replacement has
// another inode, an edit in place another size or time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit FileIdentity(const struct stat& info)
      : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim) {}
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// File times advance in steps of the file system's clock (a few ms, or
// whole seconds where the times carry no fraction). A file changed in the
// step during which it was read may change again within that step without
// its times showing it, so only a file whose last change lies a step before
// the read vouches for the text read.
bool ChangeIsSettled(const struct stat& info, const timespec& readStart) {
  const std::int64_t step = info.st_ctim.tv_nsec == 0 ? 2000000000 : 20000000;
  return Nanoseconds(info.st_ctim) + step < Nanoseconds(readStart);
}

class FileIniStore final : public IniStore {
 public:
  int ReadInt(const std::string& path, std::string_view section, std::string_view key,
              int defaultValue) const override {
    const std::optional<std::string> value = ReadValue(path, section, key);
    return value ? ini::ParseLeadingInt(*value) : defaultValue;
  }

  std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultText, std::size_t bufferChars) const override {
    const std::optional<std::string> value = ReadValue(path, section, key);
    const std::string_view text = value ? std::string_view(*value) : defaultText;
    return std::string(text.substr(0, bufferChars == 0 ? 0 : bufferChars - 1));
  }

  bool FoundTooLarge(const std::string& path) const override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_tooLarge && path == m_path;
  }

  bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) override {
    if (!ini::IsWritable(section, key, value)) return false;
    try {
      const std::lock_guard<std::mutex> lock(m_mutex);
      const LoadResult loaded = Refresh(path);
      if (loaded == LoadResult::Failed || loaded == LoadResult::TooLarge) return false;
      const std::string_view text = loaded == LoadResult::Loaded ? std::string_view(m_parsed->Text()) : "";
      std::string updated = ini::WithValue(text, section, key, value);
      // Saving a whole group writes many unchanged keys; leave those files alone.
      if (loaded == LoadResult::Loaded && updated == text) return true;
      if (updated.size() > kLargestFileBytes) return false;
      if (!ReplaceFileAtomically(path, updated)) return false;
      Remember(path, std::move(updated));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  std::optional<std::string> ReadValue(const std::string& path, std::string_view section, std::string_view key) const {
    try {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (Refresh(path) != LoadResult::Loaded) return std::nullopt;
      const std::optional<std::string_view> value = m_parsed->Find(section, key);
      if (!value) return std::nullopt;
      return std::string(*value);
    } catch (const std::exception&) {
      Forget();
      return std::nullopt;
    }
  }

  // Brings the kept file up to date with the one at path: one stat when it
  // has not changed. The first look at a path also clears away temporary
  // files an interrupted write left beside it.
  LoadResult Refresh(const std::string& path) const {
    if (path != m_path) {
      Forget();
      m_path = path;
      RemoveStaleTemporaries(path);
    }
    const LoadResult loaded = Look(path);
    m_tooLarge = loaded == LoadResult::TooLarge;
    if (loaded != LoadResult::Loaded) m_parsed.reset();
    return loaded;
  }

  LoadResult Look(const std::string& path) const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    if (!S_ISREG(info.st_mode)) return LoadResult::Failed;
    // Told by its size alone: nothing of it is read.
    if (IsTooLarge(info.st_size)) return LoadResult::TooLarge;
    const bool unchanged = m_parsed && m_identity && *m_identity == FileIdentity(info);
    if (unchanged && m_settled) return LoadResult::Loaded;
    timespec readStart{};
    ::clock_gettime(CLOCK_REALTIME, &readStart);
    std::string text;
    const LoadResult loaded = LoadFile(path, text, info);
    if (loaded != LoadResult::Loaded) return loaded;
    // A file read again only to vouch for the kept text keeps its index.
    if (!unchanged || text != m_parsed->Text()) m_parsed = std::make_unique<const ini::ParsedText>(std::move(text));
    m_identity.emplace(info);
    m_settled = ChangeIsSettled(info, readStart);
    return LoadResult::Loaded;
  }

  // Keeps the text just written as the file at path. Its times are too
  // fresh to vouch for it, so the next look reads the file once more.
  void Remember(const std::string& path, std::string text) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || static_cast<std::size_t>(info.st_size) != text.size()) {
      m_parsed.reset();
      return;
    }
    m_parsed = std::make_unique<const ini::ParsedText>(std::move(text));
    m_identity.emplace(info);
    m_settled = false;
  }

  void Forget() const {
    m_parsed.reset();
    m_identity.reset();
    m_path.clear();
  }

  mutable std::mutex m_mutex;
  mutable std::string m_path;  // of the kept file
  mutable std::unique_ptr<const ini::ParsedText> m_parsed;
  mutable std::optional<FileIdentity> m_identity;
  mutable bool m_settled = false;   // whether the identity vouches for the kept text
  mutable bool m_tooLarge = false;  // the latest look at m_path found it too large
};

}  // namespace

template <>
IniStore& DefaultService<IniStore>() {
  static FileIniStore store;
  return store;
}

std::unique_ptr<IniStore> NewFileIniStore() { return std::make_unique<FileIniStore>(); }

}  // namespace platform
