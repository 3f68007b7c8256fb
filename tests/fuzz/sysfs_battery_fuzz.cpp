// The battery class over a power_supply tree whose attribute files hold any
// bytes: enumeration, tag, information and status queries.
// Input: records of one byte naming the attribute, then its value up to the
// next 0xFF byte. A first byte with the top bit set makes the mains online.

#include "FuzzSupport.h"

#include "platform/sysfs/BatteryClass.h"

#include <sys/stat.h>

#include <array>
#include <utility>

namespace {

// The order is part of the input format. A record's first byte picks an entry by its remainder
// modulo 22, so bytes 0 and 22 both write "type", and moving or adding an entry changes what a
// stored input means.
constexpr std::array<const char*, 22> kAttributes = {"type",
                                                     "present",
                                                     "status",
                                                     "capacity_level",
                                                     "energy_full_design",
                                                     "energy_full",
                                                     "energy_now",
                                                     "charge_full_design",
                                                     "charge_full",
                                                     "charge_now",
                                                     "power_now",
                                                     "current_now",
                                                     "voltage_now",
                                                     "voltage_min_design",
                                                     "voltage_max_design",
                                                     "capacity",
                                                     "manufacturer",
                                                     "model_name",
                                                     "serial_number",
                                                     "scope",
                                                     "online",
                                                     "technology"};

const std::string& Root() {
  // The lambda runs once per process, so the directories are made on the first call and each later
  // input reuses them.
  static const std::string root = [] {
    const std::string r = fuzzsupport::ScratchDirectory() + "/power_supply";
    ::mkdir(r.c_str(), 0700);
    ::mkdir((r + "/BAT0").c_str(), 0700);
    ::mkdir((r + "/AC").c_str(), 0700);
    // Written once only: records go under BAT0, so no input can change this type, just the online
    // file beside it.
    fuzzsupport::WriteBytes(r + "/AC/type", "Mains\n");
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string battery = Root() + "/BAT0/";
  // Kept across inputs, because the directory is too. Files the previous input wrote are removed
  // first; otherwise a result would depend on the inputs run before it.
  static std::array<bool, kAttributes.size()> written{};
  for (std::size_t i = 0; i < kAttributes.size(); ++i)
    if (std::exchange(written[i], false)) ::unlink((battery + kAttributes[i]).c_str());
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  // The byte is only looked at, not taken, so it also names the first record's attribute: 0x80
  // turns the mains online and picks 128 % 22 = 18, "serial_number". Empty input leaves the mains
  // offline.
  const bool mainsOnline = !data.empty() && (static_cast<unsigned char>(data.front()) & 0x80) != 0;
  fuzzsupport::WriteBytes(Root() + "/AC/online", mainsOnline ? "1\n" : "0\n");
  while (!data.empty()) {
    const unsigned char which = static_cast<unsigned char>(data.front());
    // Each round takes at least this byte, so the loop ends even when the values are empty.
    data.remove_prefix(1);
    const std::string_view value = fuzzsupport::NextField(data, '\xff');
    fuzzsupport::WriteBytes(battery + kAttributes[which % kAttributes.size()], value);
    written[which % kAttributes.size()] = true;
  }

  // Built anew after the files are written, so the object carries nothing over from an earlier
  // input.
  platform::SysfsBatteryClass batteries(Root());
  for (const std::string& path : batteries.EnumerateInterfaces()) {
    std::uint32_t error = 0;
    const platform::BatteryHandle handle = batteries.Open(path, error);
    if (error != 0) continue;
    std::uint32_t tag = 0;
    const std::uint32_t tagError = batteries.QueryTag(handle, tag);
    // Zero is not a valid tag, so a query that succeeds must not hand it out.
    if (tagError == 0) FUZZ_CHECK(tag != 0);
    platform::BATTERY_INFORMATION information{};
    platform::BATTERY_STATUS status{};
    const std::uint32_t infoError = batteries.QueryInformation(handle, tag, information);
    const std::uint32_t statusError = batteries.QueryStatus(handle, tag, status);
    platform::ChargeUnits charge;
    const std::uint32_t chargeError = batteries.QueryCharge(handle, tag, charge);
    // The three queries above run even when the tag query failed, and then each must fail as well.
    if (tagError != 0) FUZZ_CHECK(infoError != 0 && statusError != 0 && chargeError != 0);
    // A query with a tag that is not the battery's never succeeds.
    FUZZ_CHECK(batteries.QueryStatus(handle, tag + 1, status) != 0);
    // The sum is unsigned: a tag of 0xFFFFFFFF wraps to 0, which the check above rules out as a
    // battery's tag.
    FUZZ_CHECK(batteries.QueryCharge(handle, tag + 1, charge) != 0);
    batteries.Close(handle);
  }
  return 0;
}
