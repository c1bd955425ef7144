// A table of counts or sums that starts at zero, for the tables a run sets up
// before its pass. It is allocated with calloc: memory fresh from the system is
// zero already, so a large table is neither written nor even paged in where the
// run never counts, and a run pays for the values it reaches rather than for
// the whole range of values a table is indexed by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

template <typename T>
class ZeroedTable {
  // All bits zero is the number 0 only for integers and IEEE floating point.
  static_assert(std::is_integral_v<T> ||
                (std::is_floating_point_v<T> && std::numeric_limits<T>::is_iec559));

 public:
  ZeroedTable() = default;
  // n entries, every one 0; throws std::bad_alloc when the memory is not there.
  explicit ZeroedTable(std::size_t n) : size_(n) {
    if (n == 0) return;
    data_.reset(static_cast<T*>(std::calloc(n, sizeof(T))));
    if (!data_) throw std::bad_alloc();
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  friend bool operator==(const ZeroedTable& a, const ZeroedTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> data_;
  std::size_t size_ = 0;
};
