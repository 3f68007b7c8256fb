#pragma once
// The program's icons, drawn here rather than loaded from files.

#include <QIcon>
#include <QImage>

// Icon 133: a grey round eye above a small blue battery, in nine sizes from
// 16 x 16 to 128 x 128.
QIcon LoadWindowIcon();
QImage DrawWindowIconImage(int size);
inline constexpr int kWindowIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128};

// Icon 137: one 16 x 16 image of a round battery cell with an orange top.
QIcon LoadNotifyIcon();
QImage DrawNotifyIconImage();

// The tray icon that shows the charge: a battery filled in quarters, five
// steps from empty to full, with a lightning mark while charging. The step
// is the nearest quarter, so a charge moving by a point changes the picture
// only where it crosses a step's edge (12.5, 37.5, 62.5 and 87.5 %).
inline constexpr int kChargeIconSteps = 5;
inline constexpr int kChargeIconSizes[] = {16, 22, 24, 32, 48};
// -1 when the charge cannot be told (a negative or not-a-number per cent).
int ChargeIconStep(double percent);
QImage DrawChargeIconImage(int step, bool charging, int size);
QIcon LoadChargeIcon(int step, bool charging);
