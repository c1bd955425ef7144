// A screen of TIFF-structured camera raw files for a colour pattern that the
// camera raw decoder mistakes for a 6 x 6 one, before the decoder reads them.
#pragma once

#include <cstddef>

// Whether the file, read as TIFF (either byte order), has in one of its image
// file directories (the chain from the header, their sub-directories and EXIF
// directories) a colour pattern of 36 values (tag 33422, or Kodak's 64777)
// without a 6 x 6 repeat pattern (tag 33421) before it. LibRaw takes 36 values
// for a 6 x 6 pattern whatever the repeat says, and reads beyond its tables
// then; no 2 x 2 Bayer cell has such a pattern. A file that is no TIFF, or
// whose directories lie outside it, has none.
bool tiffPatternMisleadsDecoder(const unsigned char* data, std::size_t size);
