#pragma once
// The last few base pictures of the bar gauges (the shaded face with the
// caption over it), shared by all of them. A gauge whose number changes
// every second keeps its caption and its few face colours, so a repaint
// copies these instead of shading row by row and laying the caption out
// again.

#include "gauges/Gdi.h"

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

struct BasePictureKey {
  const std::type_info* kind = nullptr;  // the drawing class, whose overrides drew it
  gdi::COLORREF face = 0;
  gdi::COLORREF text = 0;
  QString caption;
  QFont font;
  int width = 0;
  int height = 0;
  int textMode = 0;
  bool pressed = false;

  bool operator==(const BasePictureKey&) const = default;
};

class PictureCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  // The picture of key, drawn by draw into a new picture of the key's size
  // when it is not kept; the most recently used are kept.
  const gdi::MemoryDc& Get(const BasePictureKey& key, const std::function<void(gdi::MemoryDc&)>& draw);
  std::size_t Size() const { return m_entries.size(); }
  void Clear() { m_entries.clear(); }

 private:
  struct Entry {
    BasePictureKey key;
    std::unique_ptr<gdi::MemoryDc> picture;
  };
  std::vector<Entry> m_entries;  // most recently used first
};

// The one cache of the process's gauges (they all live on the UI thread).
PictureCache& BasePictures();
