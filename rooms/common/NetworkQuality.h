#pragma once

// The media service measures each participant's connection both ways (0 not
// measured, 1 best to 6 down); a tile shows one value for both.
namespace NetworkQuality {

// The two directions as one: their common value, 0 (unknown) when either is
// unknown, else the worse of the two.
int combined(int txQuality, int rxQuality);

} // namespace NetworkQuality
