#include "output/row_block.h"

#include <cstring>

void openRowBlock(RowBlock& block, std::size_t rowBytes) {
  if (rowBytes == 0) rowBytes = 1;
  // Rows up to the flush size and the one that reaches it.
  const std::size_t rows = OutChannel::kFlushBytes / rowBytes + 1;
  block.bytes = std::make_unique_for_overwrite<unsigned char[]>(rows * rowBytes);
  std::memset(block.bytes.get(), 0, rowBytes);
  block.rowBytes = rowBytes;
  block.pending = 0;
  block.row = block.bytes.get();
  block.previous = block.row;
  block.fresh = 0;
  block.inherited = false;
}

void inheritRow(RowBlock& block) {
  if (block.inherited) return;
  block.inherited = true;
  if (block.previous == block.row || block.fresh >= block.rowBytes) return;
  std::memcpy(block.row + block.fresh, block.previous + block.fresh, block.rowBytes - block.fresh);
}

void endBlockRow(RowBlock& block, OutChannel& file) {
  inheritRow(block);
  block.previous = block.row;
  block.pending += block.rowBytes;
  if (file.buffered() + block.pending >= OutChannel::kFlushBytes) {
    // Taken before the write: rows whose write failed are not sent again, as
    // the file's buffer drops them too.
    const std::size_t rows = block.pending;
    block.pending = 0;
    file.write(block.bytes.get(), rows);
  }
  block.row = block.bytes.get() + block.pending;
  block.fresh = 0;
  block.inherited = false;
}

void flushRowBlock(RowBlock& block, OutChannel& file) {
  const std::size_t rows = block.pending;
  block.pending = 0;
  block.row = block.bytes.get();
  if (rows > 0) file.write(block.bytes.get(), rows);
}
