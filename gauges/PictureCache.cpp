/*
 * Serves repeated pictures from a short list kept in order of last use, drawing a picture only on
 * a miss.
 */
#include "gauges/PictureCache.h"

#include <QCoreApplication>

#include <algorithm>

const gdi::MemoryDc& PictureCache::Get(const BasePictureKey& key, const std::function<void(gdi::MemoryDc&)>& draw) {
  const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
  if (found != m_entries.end()) {
    std::rotate(m_entries.begin(), found, found + 1);
    return *m_entries.front().picture;
  }
  auto picture = std::make_unique<gdi::MemoryDc>(key.width, key.height);
  draw(*picture);
  picture->Image();  // ends the drawing
  // Dropping the last entry first holds the list to 16. Pictures sit on the heap, so a returned
  // reference survives reordering but not its entry's eviction or Clear.
  if (m_entries.size() >= kCapacity) m_entries.pop_back();
  m_entries.insert(m_entries.begin(), Entry{key, std::move(picture)});
  return *m_entries.front().picture;
}

PictureCache& BasePictures() {
  static PictureCache cache;
  // Fonts and pictures go before the application does.
  static const bool cleared = [] {
    qAddPostRoutine([] { BasePictures().Clear(); });
    return true;
  }();
  (void)cleared;
  return cache;
}
