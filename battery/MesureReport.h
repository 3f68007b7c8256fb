#pragma once
// The three-line text report of a measurement, as COPY places it on the
// clipboard: elapsed time, total change, change per hour.

#include "battery/BatteryMesure.h"

#include <optional>
#include <string>
#include <string_view>

// The report in UTF-8 with CR LF line ends, its labels in the language of
// the texts. Unlike the list it has figures in every state and before the
// first minute; the mWh per hour are truncated toward zero. A per-cent figure without a value (a reading with
// no full-charge capacity) reads "-".
std::string MesureReport(const BatteryMesure& mesure);

// The text in code page 932 (Shift-JIS as Windows has it); nothing when a
// character has no code there or the conversion is not available.
std::optional<std::string> ToCodePage932(std::string_view utf8);
