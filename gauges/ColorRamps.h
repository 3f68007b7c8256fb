#pragma once
// Colours of the gauges by value, and the lighten/darken step used by their
// shading and frames. Pure functions: integer and comparison work only.

#include "gauges/Gdi.h"

// Light green through yellow to light red, for processor and memory load.
gdi::COLORREF LoadRamp(double x);
// Grey to light blue, for the remaining share of battery capacity.
gdi::COLORREF ChargeRamp(double x);
// Grey to light red, for the consumed share of battery capacity.
gdi::COLORREF DrainRamp(double x);

// Adds amount to each channel, clamped to 0..255 one by one; bits 24-31 of
// the input are dropped.
gdi::COLORREF ShiftColor(gdi::COLORREF colour, int amount);
