#pragma once
// The system's memory status in the shape of MEMORYSTATUSEX, from
// /proc/meminfo:
//   ullTotalPhys / ullAvailPhys     MemTotal / MemAvailable (kernels before
//                                   3.14: MemFree + Buffers + Cached)
//   dwMemoryLoad                    used share of physical memory, per cent,
//                                   truncated
//   ullTotalPageFile / ullAvailPageFile
//                                   the commit limit and what is left of it:
//                                   CommitLimit, CommitLimit − Committed_AS
//                                   (0 once committed passes the limit; both
//                                   0 when the kernel does not report them)
//   ullTotalVirtual / ullAvailVirtual
//                                   this process's user address space (the
//                                   architecture's size, or RLIMIT_AS when
//                                   lower, as it stood at the first
//                                   query) and what its mappings leave free
//   ullAvailExtendedVirtual         always 0

#include "platform/Service.h"
#include "platform/proc/KeptFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

struct MEMORYSTATUSEX {
  std::uint32_t dwLength = 0;
  std::uint32_t dwMemoryLoad = 0;
  std::uint64_t ullTotalPhys = 0;
  std::uint64_t ullAvailPhys = 0;
  std::uint64_t ullTotalPageFile = 0;
  std::uint64_t ullAvailPageFile = 0;
  std::uint64_t ullTotalVirtual = 0;
  std::uint64_t ullAvailVirtual = 0;
  std::uint64_t ullAvailExtendedVirtual = 0;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64, "callers set dwLength to 64");

class MemoryStatus {
 public:
  virtual ~MemoryStatus() = default;
  // The caller sets dwLength to sizeof(MEMORYSTATUSEX) first. False, with
  // the record left as it was, when dwLength is wrong or the memory figures
  // cannot be read.
  virtual bool GlobalMemoryStatusEx(MEMORYSTATUSEX& status) = 0;
  // The same, for a caller that uses only the physical memory and commit
  // figures: the virtual ones may be left at 0, which saves reading this
  // process's own mappings.
  virtual bool PhysicalMemoryStatus(MEMORYSTATUSEX& status) { return GlobalMemoryStatusEx(status); }
};
template <>
MemoryStatus& DefaultService<MemoryStatus>();

// The memory status over a /proc tree ("/proc" for the real system).
class ProcMemoryStatus final : public MemoryStatus {
 public:
  explicit ProcMemoryStatus(std::filesystem::path procRoot);
  bool GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override;
  bool PhysicalMemoryStatus(MEMORYSTATUSEX& status) override;

 private:
  bool ReadPhysical(MEMORYSTATUSEX& result);
  std::uint64_t AvailableVirtual(std::uint64_t totalVirtual);

  KeptFile m_meminfo;
  KeptFile m_statm;
  std::string m_buffer;
  std::uint64_t m_pageSize;
  std::uint64_t m_totalVirtual = 0;  // 0 until the first query
};

}  // namespace platform
