#pragma once
// Per cents of a charge as the texts and the decisions take them. A per cent
// is worked out in floating point; the whole per cent the texts show
// (truncated toward zero, as "%d%%" prints) and the levels the decisions
// compare it with must be those of the exact figure, never one below it:
// 29 of 100 divided before it is multiplied is 28.999999999999996.

#include <cstdint>

// How far below a whole per cent a figure may land from the arithmetic alone
// and still count as that whole per cent. Rounding leaves some 1e-14 of a
// point; an exact figure of a battery's own units (µWh or µAh, below 10^12)
// never lies closer than 1e-10 below a whole per cent.
inline constexpr double kPercentResidue = 1e-10;

// now / full * 100, multiplied first; NaN for a full of 0.
double PercentOf(std::uint64_t now, std::uint64_t full);

// The per cent truncated toward zero, the arithmetic's residue forgiven;
// values that do not fit an int are clamped, and anything that is not a
// number gives -1.
int TruncatedPercent(double percent);
