/*
 * Has the shell run chromium to draw a page into a PNG file, loads that file as an image and
 * counts the pixels close to a colour, one blocking step after another.
 */
#include "BrowserShot.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

bool HasChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

QImage ChromiumScreenshot(const std::filesystem::path& html, const std::filesystem::path& png, bool dark, int height) {
  std::string command =
      "chromium --headless --disable-gpu --hide-scrollbars --window-size=900," + std::to_string(height);
  // Chromium refuses to run as root inside its sandbox.
  if (::geteuid() == 0) command += " --no-sandbox";
  if (dark) command += " --force-dark-mode --blink-settings=preferredColorScheme=0";
  command += " --screenshot='" + png.string() + "' 'file://" + html.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(png.string()));
}

int PixelsNear(const QImage& image, QColor colour) {
  constexpr int kNear = 30;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The distance is the sum of the three channel differences, alpha left out: a pixel off by
      // 10, 10 and 9 gives 29 and counts, one off by 10 in each gives 30 and does not.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          kNear)
        ++count;
    }
  }
  return count;
}

}  // namespace testsupport
