// Exit statuses of the companion programs, the BSD sysexits numbers.
#pragma once

namespace tables {

inline constexpr int kUsageError = 64;    // a bad command line
inline constexpr int kDataError = 65;     // input that is not what it must be
inline constexpr int kNoInput = 66;       // an input that cannot be opened
inline constexpr int kCannotCreate = 73;  // an output file that cannot be created
inline constexpr int kIoError = 74;       // a read or write error

}  // namespace tables
