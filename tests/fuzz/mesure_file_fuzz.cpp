// The measurement record loader over any file content: it loads or falls
// back to Idle, and never reads beyond the file.
// Built once battery/MesureFile.h is there.

#include "FuzzSupport.h"

#include "battery/BatteryMesure.h"
#include "battery/MesureFile.h"
#include "platform/Clock.h"

#include <cstring>
#include <ctime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string folder = fuzzsupport::ScratchDirectory() + "/";
  const std::string_view content(reinterpret_cast<const char*>(bytes), size);

  // A record that decodes encodes to bytes that decode to it again.
  if (const std::optional<MesureRecord> record = DecodeMesureRecord(content)) {
    const std::optional<MesureRecord> again = DecodeMesureRecord(EncodeMesureRecord(*record));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(std::memcmp(&again->StartReading, &record->StartReading, sizeof record->StartReading) == 0);
    FUZZ_CHECK(again->State == record->State && again->Year == record->Year && again->Month == record->Month &&
               again->Day == record->Day && again->Hour == record->Hour && again->Minute == record->Minute &&
               again->Second == record->Second);
  }

  if (!fuzzsupport::WriteBytes(folder + kMesureFileName, content)) return 0;
  BatteryMesure mesure;
  mesure.State = Measuring;
  LoadMesureFile(mesure, folder);
  // A record that loads has a start time the C library can represent.
  if (mesure.State != Idle) {
    std::tm local{};
    FUZZ_CHECK(platform::ToLocalTime(mesure.StartTime, local));
  }
  return 0;
}
