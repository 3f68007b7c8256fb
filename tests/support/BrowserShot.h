#pragma once
// A local HTML page as Debian's headless chromium draws it, and a count of
// the pixels it drew in a colour.

#include <QColor>
#include <QImage>

#include <filesystem>

namespace testsupport {

bool HasChromium();
// The page at 900 px wide (and `height` high) in the light or the dark
// theme; a null image when chromium failed.
QImage ChromiumScreenshot(const std::filesystem::path& html, const std::filesystem::path& png, bool dark,
                          int height = 3000);
// Pixels within a small distance of the colour.
int PixelsNear(const QImage& image, QColor colour);

}  // namespace testsupport
