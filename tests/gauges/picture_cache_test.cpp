/*
 * Checks that painting from kept pictures changes nothing on the screen and that the cache stays
 * bounded. The first test paints two gauges through the shared BasePictures() cache, empties it
 * and paints them again; a property that the base shows but the cache key leaves out would make
 * the two pictures differ. The second test fills a cache of its own and counts how often the
 * drawing callback runs, which happens on a miss only.
 */
#include "gauges/ButtonBar.h"
#include "gauges/PictureCache.h"

#include "PixelHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A gauge painted from the kept base pictures shows exactly what it shows
// when everything is drawn afresh, after each change of what the base holds
// (each applied on top of the ones before).
TEST(PictureCache, KeptBasesShowWhatAFreshPaintShows) {
  // The bars are created as children of this parent, which deletes them in the usual Qt way.
  pixeltest::KeyedParent parent;
  auto* bar = new CButtonBar(&parent);
  bar->SetWindowText(QStringLiteral("CPU"));
  bar->m_value = 37;
  bar->SetColors(0x00000000, 0x00808080);
  bar->SetBarColors(0x00000000, 0x00A0FFA0);
  // Another gauge of the same size and colours keeps its own caption.
  auto* twin = new CButtonBar(&parent);
  twin->SetWindowText(QStringLiteral("MEM"));
  twin->SetColors(0x00000000, 0x00808080);
  twin->SetBarColors(0x00000000, 0x00A0FFA0);
  twin->setGeometry(2, 40, 70, 24);

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"as set up", [] {}},
      {"another value", [&] { bar->m_value = 81; }},
      {"another caption", [&] { bar->SetWindowText(QStringLiteral("放")); }},
      {"another face", [&] { bar->SetColors(0x00000000, 0x00A0B0FF); }},
      {"another bar colour", [&] { bar->SetBarColors(0x00000000, 0x00FFA0A0); }},
      {"bar texts in their own colour", [&] { bar->SetBarColors(0x00FFFFFF, 0x00FFA0A0); }},
      {"texts in another colour", [&] { bar->SetColors(0x000000FF, 0x00A0B0FF); }},
      {"the parent's font", [&] { parent.setFont(pixeltest::PinnedFont(12)); }},
      {"value and unit", [&] { bar->m_textMode = 1; }},
      {"caption alone", [&] { bar->m_textMode = 2; }},
      {"pressed", [&] { bar->setDown(true); }},
      {"wider", [&] { parent.Hold(*bar, 90, 24); }},
  };
  parent.Hold(*bar, 70, 24);
  // The paint after Clear() fills the cache again, so each step begins with the pictures of the
  // step before still kept. That is what makes a stale hit possible and the comparison worthwhile.
  for (const Step& step : steps) {
    step.change();
    const QImage kept = pixeltest::ControlPicture(parent, *bar);
    const QImage keptTwin = pixeltest::ControlPicture(parent, *twin);
    // Both pictures from the cache must be taken before this call, as everything painted
    // afterwards is drawn anew.
    BasePictures().Clear();
    EXPECT_EQ(kept, pixeltest::ControlPicture(parent, *bar)) << step.what;
    EXPECT_EQ(keptTwin, pixeltest::ControlPicture(parent, *twin)) << step.what;
  }
}

TEST(PictureCache, KeepsOnlyTheMostRecentlyUsed) {
  pixeltest::KeyedParent parent;
  PictureCache cache;
  int drawn = 0;
  const auto draw = [&drawn](gdi::MemoryDc&) { ++drawn; };
  // The keys differ in the face colour alone, which must be enough to make separate entries.
  const auto key = [](gdi::COLORREF face) {
    return BasePictureKey{nullptr, face, 0, QStringLiteral("CPU"), QFont(), 8, 4};
  };
  // Four more keys than fit are asked for, so faces 0 to 3 are pushed out.
  for (gdi::COLORREF face = 0; face < PictureCache::kCapacity + 4; ++face) cache.Get(key(face), draw);
  EXPECT_EQ(cache.Size(), PictureCache::kCapacity);
  EXPECT_EQ(drawn, static_cast<int>(PictureCache::kCapacity) + 4);
  cache.Get(key(PictureCache::kCapacity + 3), draw);
  EXPECT_EQ(drawn, static_cast<int>(PictureCache::kCapacity) + 4) << "the latest is kept";
  cache.Get(key(0), draw);
  EXPECT_EQ(drawn, static_cast<int>(PictureCache::kCapacity) + 5) << "the oldest went";
}

}  // namespace
