#pragma once
// How a battery has aged: one row a day (full and design energy, wear,
// cycles) and a straight line fitted through the last 90 days of full
// energy against design, with the day that line reaches 80 % of design.
// No line is drawn from under two weeks of days, and no date from a line
// that does not fall: a battery that holds its capacity has no end in sight.

#include "history/HistoryRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace report {

inline constexpr int kTrendDays = 90;
inline constexpr int kShortestTrendDays = 14;
inline constexpr double kEndOfLifePercent = 80.0;
// A fall slower than this (per cent of design a year) is no fall.
inline constexpr double kFlatPercentPerYear = 0.1;
inline constexpr double kDaysPerYear = 365.25;

struct HealthDay {
  std::int64_t day = 0;  // UTC day number
  std::optional<std::int64_t> fullMwh;
  std::optional<std::int64_t> designMwh;
  std::optional<std::int64_t> cycles;
  std::optional<double> wearPercent;  // 1 - full / design
};

struct HealthTrend {
  std::optional<double> percentPerYear;      // of design, negative while ageing
  std::optional<std::int64_t> reaches80Day;  // UTC day number
  std::optional<double> percentAtLastDay;    // the line's value there, of design
  std::int64_t lastDay = 0;
};

// The days of one battery, in order.
std::vector<HealthDay> HealthDays(const std::vector<history::DailyRow>& daily, const history::BatteryIdentity& battery);
std::optional<double> WearPercent(std::optional<std::int64_t> fullMwh, std::optional<std::int64_t> designMwh);
HealthTrend FitHealthTrend(const std::vector<HealthDay>& days);

}  // namespace report
