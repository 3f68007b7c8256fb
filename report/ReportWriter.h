#pragma once
// The battery report from the history file, written as a whole page (the
// old report stays until the new one is complete) or given as JSON text.
// Reads the file only: a running gadget goes on writing meanwhile.

#include "battery/ChargeLimit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace report {

enum class ReportOutcome { Written, NoHistory, WriteFailed };

// `chargeLimit` is the limit in force now, which the history does not hold.
ReportOutcome WriteHtmlReport(const std::filesystem::path& history, const std::filesystem::path& out, std::int64_t now,
                              const ChargeLimitNow& chargeLimit = {});
// Nothing when there is no history yet.
std::optional<std::string> JsonReport(const std::filesystem::path& history, std::int64_t now,
                                      const ChargeLimitNow& chargeLimit = {});

}  // namespace report
