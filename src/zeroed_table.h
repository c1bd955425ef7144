// The memory of the large tables a run sets up before its pass (histograms by
// value, the JPEG comparison's sums). A table is either zeroed or left
// uncleared, for one that clears the entries its values reach before reading
// them.
//
// A zeroed table is allocated with calloc: memory fresh from the system is
// zero already, so its pages are neither written nor even paged in where the
// run never counts, and a run pays for the values it reaches rather than for
// the whole range of values the table is indexed by.
//
// A large table's block is kept when the table ends, for the next table of the
// same size: a process that makes many runs (the fuzz
// harness makes thousands) then takes no fresh memory from the system for
// them, which costs a page fault for every page touched (and, under the
// address sanitizer, the shadow of the whole block). A kept block is zeroed
// again when a zeroed table takes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace table_blocks {

// Blocks below this size go back to the allocator, which reuses them well.
inline constexpr std::size_t kKeptFrom = std::size_t{1} << 16;

// The kept blocks of the process. They stay until the process ends (the shelf
// has no destructor, so that no table can outlive it), reachable from here.
// When it is full, the block kept longest ago goes back to the allocator: a
// run's own blocks then wait for the next run, whatever sizes earlier runs had.
struct Shelf {
  struct Kept {
    void* block = nullptr;
    std::size_t bytes = 0;
    std::uint64_t keptAt = 0;
  };
  std::mutex lock;
  std::uint64_t clock = 0;
  Kept kept[12];
};
inline Shelf shelf;

// A kept block of exactly `bytes`, or nullptr.
inline void* take(std::size_t bytes) {
  if (bytes < kKeptFrom) return nullptr;
  std::lock_guard<std::mutex> hold(shelf.lock);
  for (Shelf::Kept& k : shelf.kept) {
    if (k.block != nullptr && k.bytes == bytes) {
      void* block = k.block;
      k.block = nullptr;
      return block;
    }
  }
  return nullptr;
}

// Keeps a large block; frees a small one.
inline void giveBack(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kKeptFrom) {
    std::free(block);
    return;
  }
  std::lock_guard<std::mutex> hold(shelf.lock);
  Shelf::Kept* slot = &shelf.kept[0];
  for (Shelf::Kept& k : shelf.kept) {
    if (k.block == nullptr) {
      slot = &k;
      break;
    }
    if (k.keptAt < slot->keptAt) slot = &k;
  }
  std::free(slot->block);
  *slot = {block, bytes, ++shelf.clock};
}

}  // namespace table_blocks

// Whether the n entries from p are all 0, looking at no more than kZeroRun of
// them: a writer that walks a table of mostly empty entries passes over a run
// of them at once. A whole run is tested as 64-bit words read one by one in a
// fixed sequence, with no loop and no test per entry (which the fuzz build's
// instrumentation makes dear). The run is not copied out first (under the
// address sanitizer a copy of that size is a library call that checks both
// ranges), and the words' addresses are formed as integers (the sanitizer
// build checks every pointer addition, and its coverage instrumentation calls
// out for each such check).
inline constexpr std::size_t kZeroRun = 32;
namespace zero_run {
inline std::uint64_t wordAt(std::uintptr_t at) {
  std::uint64_t w;
  std::memcpy(&w, reinterpret_cast<const void*>(at), sizeof w);
  return w;
}
template <std::size_t... I>
bool wordsZero(std::uintptr_t at, std::index_sequence<I...>) {
  return (wordAt(at + 8 * I) | ...) == 0;
}
}  // namespace zero_run
template <typename T>
bool allZero(const T* p, std::size_t n) {
  static_assert(std::is_integral_v<T> && (kZeroRun * sizeof(T)) % 8 == 0);
  if (n >= kZeroRun) {
    return zero_run::wordsZero(reinterpret_cast<std::uintptr_t>(p),
                               std::make_index_sequence<kZeroRun * sizeof(T) / 8>{});
  }
  T any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= p[i];
  return any == 0;
}

// How a table's entries start: 0, or of no defined value.
enum class TableStart { zero, uncleared };

template <typename T>
class ZeroedTable {
  // All bits zero is the number 0 only for integers and IEEE floating point.
  static_assert(std::is_integral_v<T> ||
                (std::is_floating_point_v<T> && std::numeric_limits<T>::is_iec559));

 public:
  ZeroedTable() = default;
  // n entries, every one 0 (or, uncleared, of no defined value); throws
  // std::bad_alloc when the memory is not there.
  explicit ZeroedTable(std::size_t n, TableStart start = TableStart::zero) {
    if (n == 0) return;
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    void* block = table_blocks::take(bytes);
    if (block != nullptr) {
      if (start == TableStart::zero) std::memset(block, 0, bytes);
    } else {
      block = start == TableStart::zero ? std::calloc(n, sizeof(T)) : std::malloc(bytes);
      if (block == nullptr) throw std::bad_alloc();
    }
    data_ = static_cast<T*>(block);
    size_ = n;
  }
  ZeroedTable(ZeroedTable&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  ZeroedTable& operator=(ZeroedTable&& other) noexcept {
    if (this != &other) {
      table_blocks::giveBack(data_, size_ * sizeof(T));
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ~ZeroedTable() { table_blocks::giveBack(data_, size_ * sizeof(T)); }

  explicit operator bool() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  friend bool operator==(const ZeroedTable& a, const ZeroedTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};
