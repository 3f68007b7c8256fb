// The measurement record loader over any file content: it loads or falls
// back to Idle, and never reads beyond the file.
// Built once battery/MesureFile.h is there; adjust the call below to its
// interface when it lands.

#include "FuzzSupport.h"

#include "battery/BatteryMesure.h"
#include "battery/MesureFile.h"
#include "platform/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string folder = fuzzsupport::ScratchDirectory() + "/";
  const std::string_view content(reinterpret_cast<const char*>(bytes), size);
  if (!fuzzsupport::WriteBytes(folder + "BatteryMesure.dat", content)) return 0;
  BatteryMesure mesure;
  LoadMesureFile(mesure, folder);
  // A record that loads has a start time the C library can represent.
  if (mesure.State != Idle) {
    std::tm local{};
    FUZZ_CHECK(platform::ToLocalTime(mesure.StartTime, local));
  }
  return 0;
}
