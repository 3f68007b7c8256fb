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
