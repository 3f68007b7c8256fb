// The panel's layout worked out without a window: how it follows its inputs,
// that what it shows fits the window without overlapping, and the setups the
// window test does not see.

#include "monitor/PanelLayout.h"

#include "gauges/ButtonBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using monitor::Zone;

// The two rectangles share the column at x 102, as the title ends at 103 and the minimise button
// starts at 102. Since a button leaves its outermost ring unpainted, what is painted runs from 16
// to 102 and from 103 to 119, so the overlap test still holds for them.
constexpr gdi::Rect kTitle{15, 0, 103, 24};
constexpr gdi::Rect kMinimise{102, 0, 120, 24};
// 8000000 KiB in bytes is 8192000000, more than 32 bits can hold, so the product is worked out in
// an unsigned 64-bit type.
constexpr std::uint64_t kMemory = 8000000ull * 1024;

struct InputCase {
  const char* what;
  monitor::LayoutInputs inputs;
  // Expected left edge of the first zone tab: the minimise button's right edge plus a gap of 4, so
  // 120 gives 124 and 140 gives 144.
  int firstTab;
  // Expected window width: the first tab's left edge plus the five tab widths, which sum to 360.
  // 124 gives 484 and 144 gives 504.
  int width;
};

// The second case moves only the title's left edge and must leave the tabs and the width alone.
// The third widens the minimise button by 20, and the tabs and the width must follow by the same
// 20.
const InputCase kInputCases[] = {
    {"as the window has them", {kTitle, kMinimise, kMemory}, 124, 484},
    {"the title over the grip", {{0, 0, 103, 24}, kMinimise, kMemory}, 124, 484},
    {"a wider minimise button", {kTitle, {102, 0, 140, 24}, kMemory}, 144, 504},
};

// Rows are 24 high and start at 28, 4 below the tab's bottom edge, and take their left and right
// edges from the tab. Row 3 therefore spans 100 to 124. Rows not in use are checked too.
template <typename Setup, std::size_t N>
void ExpectColumnUnder(const gdi::Rect& tab, const std::array<Setup, N>& rows, const char* what) {
  for (std::size_t i = 0; i < N; ++i) {
    const int top = 28 + 24 * static_cast<int>(i);
    EXPECT_EQ(rows[i].rect, (gdi::Rect{tab.left, top, tab.right, top + 24})) << what << " row " << i;
  }
}

TEST(PanelGrid, TabsAndColumnsFollowTheButtonsBeforeThem) {
  // Indexed by IndexOf(zone), while x adds up in the order of kZones, so both orders have to agree
  // with the screen order of the tabs.
  const int tabWidths[] = {90, 70, 70, 60, 70};
  for (const InputCase& c : kInputCases) {
    SCOPED_TRACE(c.what);
    const monitor::Layout layout = monitor::LayoutFor(c.inputs);
    EXPECT_EQ(layout.title.rect, c.inputs.title);
    EXPECT_EQ(layout.minimise.rect, c.inputs.minimise);
    int x = c.firstTab;
    for (Zone zone : monitor::kZones) {
      const std::size_t k = monitor::IndexOf(zone);
      EXPECT_EQ(layout.tabs[k].rect, (gdi::Rect{x, 0, x + tabWidths[k], 24})) << k;
      x += tabWidths[k];
    }
    EXPECT_EQ(layout.width, c.width);
    ExpectColumnUnder(layout.tabs[monitor::IndexOf(Zone::Battery)].rect, layout.battery, "battery");
    ExpectColumnUnder(layout.tabs[monitor::IndexOf(Zone::Counter)].rect, layout.counters, "counter");
    ExpectColumnUnder(layout.tabs[monitor::IndexOf(Zone::Plan)].rect, layout.plans, "plan");
    ExpectColumnUnder(layout.tabs[monitor::IndexOf(Zone::Power)].rect, layout.power, "power");
    // 124 is the bottom of the fourth row, 28 + 4 * 24, which is the lowest row in use in these
    // setups.
    EXPECT_EQ(layout.collapsedHeight, 124) << "moving the buttons sideways leaves the heights";
    EXPECT_EQ(layout.expandedHeight, 288);
  }
}

struct Painted {
  std::string what;
  gdi::Rect rect;
  bool collapsed;  // part of the collapsed window, else of the battery panel below it
};

// What each control in use paints: a gauge button never paints its
// outermost ring, the list all of itself.
std::vector<Painted> PaintedInUse(const monitor::Layout& layout) {
  std::vector<Painted> all;
  // Skips setups not in use, and shrinks the rectangle by one pixel on each side to get the
  // painted part.
  const auto add = [&all](const std::string& what, const monitor::ButtonSetup& setup, bool collapsed) {
    if (setup.inUse) all.push_back({what, setup.rect.Inflated(-1, -1), collapsed});
  };
  const auto addEach = [&add](const char* what, const auto& setups, bool collapsed) {
    for (std::size_t i = 0; i < setups.size(); ++i) add(what + std::to_string(i), setups[i], collapsed);
  };
  add("title", layout.title, true);
  add("minimise", layout.minimise, true);
  addEach("tab", layout.tabs, true);
  addEach("battery", layout.battery, true);
  addEach("counter", layout.counters, true);
  addEach("plan", layout.plans, true);
  addEach("power", layout.power, true);
  all.push_back({"list", layout.list, false});
  add("toggle", layout.panelToggle, false);
  addEach("mesure", layout.mesure, false);
  return all;
}

// Right and bottom edges are exclusive, so rectangles that only share an edge do not overlap. That
// lets neighbours touch without failing the test.
bool Overlap(const gdi::Rect& a, const gdi::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PanelGrid, ShownControlsFitTheWindowWithoutOverlapping) {
  for (const InputCase& c : kInputCases) {
    SCOPED_TRACE(c.what);
    const monitor::Layout layout = monitor::LayoutFor(c.inputs);
    const std::vector<Painted> painted = PaintedInUse(layout);
    int lowestZoneRow = 0;
    for (const Painted& p : painted) {
      // A control of the collapsed window must stay above collapsedHeight, and one of the battery
      // panel must stay between collapsedHeight and expandedHeight, so neither part reaches into
      // the other.
      const int top = p.collapsed ? 0 : layout.collapsedHeight;
      const int bottom = p.collapsed ? layout.collapsedHeight : layout.expandedHeight;
      EXPECT_TRUE(p.rect.left >= 0 && p.rect.right <= layout.width && p.rect.top >= top && p.rect.bottom <= bottom)
          << p.what;
      // Adding 1 puts back the ring that was taken off for painting, so the value compared with
      // the height is the control's full bottom edge.
      if (p.collapsed) lowestZoneRow = std::max(lowestZoneRow, p.rect.bottom + 1);
    }
    EXPECT_EQ(lowestZoneRow, layout.collapsedHeight) << "no gap below the lowest row in use";
    for (std::size_t i = 0; i < painted.size(); ++i) {
      // Starting at i + 1 compares each pair once and never a control with itself.
      for (std::size_t j = i + 1; j < painted.size(); ++j) {
        EXPECT_FALSE(Overlap(painted[i].rect, painted[j].rect)) << painted[i].what << " and " << painted[j].what;
      }
    }
  }
}

TEST(PanelGrid, RowsNotInUseDoNotLengthenTheWindow) {
  const monitor::Layout layout = monitor::LayoutFor({kTitle, kMinimise, kMemory});
  int unused = 0;
  int lowestUnused = 0;
  // Both members must have the same array type for this list of pointers to compile, so a
  // different row count in one of them breaks the loop.
  for (const auto* rows : {&layout.counters, &layout.plans}) {
    for (const monitor::BarSetup& row : *rows) {
      if (row.inUse) continue;
      ++unused;
      lowestUnused = std::max(lowestUnused, row.rect.bottom);
    }
  }
  EXPECT_EQ(unused, 5 + 3);
  // Unused rows keep their place in the grid: the seventh ends at 28 + 7 * 24 = 196, well below
  // the window's 124. The height must therefore come from rows in use and not from the size of the
  // arrays.
  EXPECT_EQ(lowestUnused, 196);
  EXPECT_EQ(layout.collapsedHeight, 124);
}

TEST(PanelGrid, GaugesAreSetUpForTheirRoles) {
  // Zero, the usual total and 64 GiB. These totals convert to double exactly, so the full scale
  // can be compared with ==.
  for (std::uint64_t memory : {std::uint64_t{0}, kMemory, std::uint64_t{64} << 30}) {
    SCOPED_TRACE(memory);
    const monitor::Layout layout = monitor::LayoutFor({kTitle, kMinimise, memory});
    const monitor::BarSetup& rest = layout.battery[monitor::kRestRow];
    EXPECT_EQ(rest.max, 100.0);
    // An unset option counts as the expected value here, so the setup may state the mode or leave
    // it out. Only a different mode fails.
    EXPECT_EQ(rest.textMode.value_or(kTextPercent), kTextPercent) << "the charge reads as a percentage";
    EXPECT_EQ(rest.passive.value_or(false), false) << "REST opens the battery panel";
    const monitor::BarSetup& rate = layout.battery[monitor::kRateRow];
    EXPECT_EQ(rate.colors, (monitor::ColorPair{0, 0x00808080}));
    EXPECT_EQ(rate.barColors, (monitor::ColorPair{0, 0x00FFA0A0}));

    const monitor::BarSetup& processor = layout.counters[monitor::kProcessorRow];
    EXPECT_EQ(processor.max, 100.0);
    EXPECT_EQ(processor.barColors, (monitor::ColorPair{0, 0}));
    const monitor::BarSetup& memoryRow = layout.counters[monitor::kMemoryRow];
    EXPECT_EQ(memoryRow.max, static_cast<double>(memory)) << "the memory total is the memory gauge's full scale";
    EXPECT_EQ(memoryRow.barColors, (monitor::ColorPair{0, 0x00FFA0A0}));
    for (std::size_t i = 0; i < layout.counters.size(); ++i) {
      // The memory row is left out because its full scale is the byte total checked above, not
      // 100.
      if (i != monitor::kMemoryRow) {
        EXPECT_EQ(layout.counters[i].max, 100.0) << i;
      }
    }

    for (const monitor::BarSetup& row : layout.plans) EXPECT_EQ(row.colors, (monitor::ColorPair{0, 0x00808080}));
    for (const monitor::BarSetup& button : layout.mesure) {
      EXPECT_EQ(button.max, 1.0) << "a value of 1 lights the whole face";
      // No value_or here: an unset text mode would compare unequal, so these buttons must state
      // theirs.
      EXPECT_EQ(button.textMode, kTextCaptionOnly);
    }
    EXPECT_EQ(layout.title.borderStyle, kBorderBump);
    EXPECT_EQ(layout.minimise.borderStyle, kBorderBump);
  }
}

}  // namespace
