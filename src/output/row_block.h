// The rows of a picture file painted where they are sent from. A block holds
// the finished rows that the file's buffer has not yet taken and the row being
// painted, and hands them to the file whenever the buffer would send them, so
// that the file gets the same writes as from one row buffer appended row by
// row, without a copy of its own.
//
// As in one row buffer kept from row to row, a byte that a row does not paint
// keeps the previous row's value (0 before the first row). The painted bytes
// are tracked as far as they are painted in order from the start of the row,
// which is how the pass paints every row; only a row painted otherwise, or not
// to its end, takes the rest from the previous row.
#pragma once

#include <cstddef>
#include <memory>

#include "text/checked_io.h"

struct RowBlock {
  // Only the first row starts at 0: every later row is painted or takes the
  // previous row's bytes before it is sent, so the others are left unfilled.
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t rowBytes = 0;
  std::size_t pending = 0;       // bytes of finished rows not yet handed to the file
  unsigned char* row = nullptr;  // the row being painted
  // The row finished last (its bytes stay in place until the current row is
  // finished); the current row itself before the first row is finished.
  const unsigned char* previous = nullptr;
  // Bytes 0 .. fresh - 1 of the current row are painted in it; once inherited,
  // every other byte holds the previous row's value.
  std::size_t fresh = 0;
  bool inherited = false;
};

// Room for rows of rowBytes bytes (at least 1), the first row's bytes 0.
void openRowBlock(RowBlock& block, std::size_t rowBytes);
// Gives the current row the previous row's bytes from fresh on.
void inheritRow(RowBlock& block);
// The place of bytes offset .. offset + size - 1 of the current row, which the
// caller paints now.
inline unsigned char* rowBytesAt(RowBlock& block, std::size_t offset, std::size_t size) {
  if (!block.inherited) {
    if (offset <= block.fresh) {
      if (offset + size > block.fresh) block.fresh = offset + size;
    } else {
      inheritRow(block);
    }
  }
  return block.row + offset;
}
// The current row is finished: the rows go to the file when the file's
// buffered bytes and theirs reach its flush size, and the next row follows.
void endBlockRow(RowBlock& block, OutChannel& file);
// Hands the finished rows that are left to the file (before it is closed).
void flushRowBlock(RowBlock& block, OutChannel& file);
