/*
 * Fills a MEMORYSTATUSEX from meminfo, this process's statm and its address-space limit. Both
 * public queries check dwLength, build the answer in a local record through ReadPhysical and copy
 * it out only on success. The full query then adds the virtual figures. Both files are read into
 * the shared m_buffer, so each read replaces the text of the one before.
 */
#include "platform/proc/MemoryStatus.h"

#include "platform/proc/ProcParsers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

// Size of the user part of the address space on this architecture.
constexpr std::uint64_t ArchitectureUserSpace() {
#if defined(__x86_64__)
  return (std::uint64_t{1} << 47) - 4096;
#elif defined(__aarch64__)
  return std::uint64_t{1} << 48;
#elif UINTPTR_MAX > 0xFFFFFFFFu
  return std::uint64_t{1} << 47;
#else
  return 0xC0000000u;
#endif
}

// The lower of the architecture's size and the soft RLIMIT_AS; an unlimited or unreadable limit
// leaves the architecture's size.
std::uint64_t TotalVirtual() {
  rlimit limit{};
  const std::uint64_t space = ArchitectureUserSpace();
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return space;
  return static_cast<std::uint64_t>(limit.rlim_cur) < space ? static_cast<std::uint64_t>(limit.rlim_cur) : space;
}

// Total must not be 0, which ReadPhysical checks first. The 128-bit type keeps the product with
// 100 from overflowing. With 8000 in total and 3001 available, 499900 / 8000 gives 62.
std::uint32_t MemoryLoad(std::uint64_t total, std::uint64_t available) {
  const unsigned __int128 used = total - available;
  return static_cast<std::uint32_t>(used * 100 / total);
}

std::uint64_t PageSize() {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // The fallback also keeps the divisor in AvailableVirtual from being 0.
  return pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
}

}  // namespace

// Opens nothing yet; each KeptFile opens its path at the first Read.
ProcMemoryStatus::ProcMemoryStatus(std::filesystem::path procRoot)
    : m_meminfo(AT_FDCWD, (procRoot / "meminfo").string()),
      m_statm(AT_FDCWD, (procRoot / "self" / "statm").string()),
      m_pageSize(PageSize()) {}

bool ProcMemoryStatus::ReadPhysical(MEMORYSTATUSEX& result) {
  if (m_meminfo.Read(m_buffer) != KeptFile::Result::Read) return false;
  const proc::MemInfo info = proc::ParseMemInfo(m_buffer);
  const auto available = proc::AvailablePhysical(info);
  if (!available || info.memTotal.value_or(0) == 0) return false;

  result.ullTotalPhys = *info.memTotal;
  result.ullAvailPhys = *available;
  result.dwMemoryLoad = MemoryLoad(result.ullTotalPhys, result.ullAvailPhys);
  if (info.commitLimit && info.committedAs) {
    result.ullTotalPageFile = *info.commitLimit;
    // The values are unsigned, so subtracting a larger commitment would wrap to a huge number: a
    // limit of 8 with 10 committed gives 0.
    result.ullAvailPageFile = *info.commitLimit > *info.committedAs ? *info.commitLimit - *info.committedAs : 0;
  }
  return true;
}

bool ProcMemoryStatus::PhysicalMemoryStatus(MEMORYSTATUSEX& status) {
  if (status.dwLength != sizeof(MEMORYSTATUSEX)) return false;
  MEMORYSTATUSEX result;
  result.dwLength = status.dwLength;
  if (!ReadPhysical(result)) return false;
  status = result;
  return true;
}

bool ProcMemoryStatus::GlobalMemoryStatusEx(MEMORYSTATUSEX& status) {
  if (status.dwLength != sizeof(MEMORYSTATUSEX)) return false;
  MEMORYSTATUSEX result;
  result.dwLength = status.dwLength;
  if (!ReadPhysical(result)) return false;
  // The gadget never changes its own address-space limit; asking the
  // kernel once saves a system call per tick.
  if (m_totalVirtual == 0) m_totalVirtual = TotalVirtual();
  result.ullTotalVirtual = m_totalVirtual;
  result.ullAvailVirtual = AvailableVirtual(result.ullTotalVirtual);
  result.ullAvailExtendedVirtual = 0;
  status = result;
  return true;
}

// If statm cannot be read or parsed, the whole space is reported as free and the query still
// succeeds.
std::uint64_t ProcMemoryStatus::AvailableVirtual(std::uint64_t totalVirtual) {
  if (m_statm.Read(m_buffer) != KeptFile::Result::Read) return totalVirtual;
  const auto pages = proc::ParseStatmSizePages(m_buffer);
  if (!pages) return totalVirtual;
  const std::uint64_t unit = m_pageSize;
  // Comparing in pages avoids overflow in the product below. With 4096-byte pages and a total of
  // 0xC0000000, more than 786432 pages give 0.
  if (*pages > totalVirtual / unit) return 0;
  return totalVirtual - *pages * unit;
}

template <>
MemoryStatus& DefaultService<MemoryStatus>() {
  // Built at the first call and shared by later callers, along with its open files and buffer.
  static ProcMemoryStatus status("/proc");
  return status;
}

}  // namespace platform
