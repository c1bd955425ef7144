// The text header of a binary netpbm graymap ("P5") or pixmap ("P6"), read the
// way netpbm reads it: the two magic bytes, then the width, the height and the
// maximum as unsigned decimal numbers, each after any run of blanks, tabs,
// carriage returns and line feeds, with comments from "#" to the line end
// wherever such white space may stand. The byte that ends the maximum is the
// last byte of the header (a "#" there starts a comment that belongs to it).
#pragma once

#include <cstdint>
#include <string>

#include "text/checked_io.h"

struct PnmHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t maxval = 0;
  // The last comment that contains " = black" and whose second word is a
  // number, from its "#" to the line end, cut at 255 characters; empty when
  // there is none.
  std::string blackComment;
};

// Reads the header of a file whose second magic byte must be `kind` ('5' or '6').
// Returns false for a header that netpbm refuses: another magic number, a file
// that ends within the header, a number that is missing or beyond 2^31 - 1, a
// width, height or maximum of 0, a maximum above 65535; and a header longer
// than limits::kMaxHeaderBytes, which netpbm would still read on. Read errors
// end the run as run-time errors.
bool readPnmHeader(InFile& file, char kind, PnmHeader& header);
