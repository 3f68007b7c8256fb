#pragma once
// The record file of the running measurement, "BatteryMesure.dat" beside the
// settings file: the state, the start as local calendar time and the start
// reading, 76 bytes, with every byte 0x0A stored as 0x0D 0x0A.

#include "battery/BatteryMesure.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char kMesureFileName[] = "BatteryMesure.dat";
inline constexpr std::size_t kMesureRecordSize = 76;

// What the file holds, as stored.
struct MesureRecord {
  std::int32_t State = Idle;
  std::int32_t Year = 0;   // 0 when the start had no local time
  std::int32_t Month = 0;  // 1..12, or 0
  std::int32_t Day = 0;    // 1..31, or 0
  std::int32_t Hour = -1;  // 0..23, or -1
  std::int32_t Minute = -1;
  std::int32_t Second = -1;
  BatteryReading StartReading{};
};

// The file in directory (which ends with '/'); empty when the directory is
// not known.
std::filesystem::path MesureFilePath(const std::string& directory);

// The record of a measurement: its state, its start in local time, its
// start reading.
MesureRecord MakeMesureRecord(const BatteryMesure& mesure);
// The stored bytes of a record, and the record of stored bytes: nothing
// unless they undo to exactly one record.
std::string EncodeMesureRecord(const MesureRecord& record);
std::optional<MesureRecord> DecodeMesureRecord(std::string_view stored);
// The start time of the record's calendar fields, when they name a real
// local time; nothing when a field is out of range or the date does not
// exist (the 31st of April).
std::optional<std::int64_t> StartTimeOf(const MesureRecord& record);

// Writes the record file; false when it could not be written, leaving any
// earlier file as it was.
bool SaveMesureFile(const BatteryMesure& mesure, const std::string& directory);
// Takes State, StartTime and StartReading from the file, or sets State to
// Idle (and nothing else) when there is no usable file.
void LoadMesureFile(BatteryMesure& mesure, const std::string& directory);
// Deletes the record file, if there is one.
void DeleteMesureFile(const std::string& directory);
