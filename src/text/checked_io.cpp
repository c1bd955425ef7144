#include "text/checked_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "table_limits.h"

namespace {

constexpr std::size_t kFlushThreshold = OutChannel::kFlushBytes;
// What an output channel's buffer holds before it is flushed, and beyond.
constexpr std::size_t kBufferReserve = 2 * kFlushThreshold;

// Output buffers of ended channels, kept for the next channel to be created.
// A process that makes many runs (the fuzz harness makes thousands, each
// writing a dozen files) would otherwise take a new 128 KB buffer for every
// file; under the address sanitizer each is a mapping of its own, paged in,
// poisoned and unmapped again. A kept buffer is empty: the next channel
// starts with no text, as with a new one. The set is never destroyed, so that
// a channel ending at exit still finds it.
struct SpareBuffers {
  static constexpr int kKept = 32;
  std::mutex lock;
  std::string kept[kKept];
  int count = 0;
};
SpareBuffers& spareBuffers() {
  static SpareBuffers* spare = new SpareBuffers;
  return *spare;
}

// Gives the buffer its reserve, from a kept buffer when there is one.
void reserveBuffer(std::string& buffer) {
  buffer.clear();
  if (buffer.capacity() >= kBufferReserve) return;
  SpareBuffers& spare = spareBuffers();
  {
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.count > 0) buffer.swap(spare.kept[--spare.count]);
  }
  buffer.clear();
  buffer.reserve(kBufferReserve);
}

// Keeps an ended channel's buffer of the usual reserve (one that grew far
// beyond it, in memory or appending whole, goes back to the allocator).
void keepBuffer(std::string& buffer) {
  if (buffer.capacity() < kBufferReserve || buffer.capacity() > 2 * kBufferReserve) return;
  buffer.clear();
  SpareBuffers& spare = spareBuffers();
  std::lock_guard<std::mutex> hold(spare.lock);
  if (spare.count < SpareBuffers::kKept) buffer.swap(spare.kept[spare.count++]);
}

// write() the whole block, retrying after interruptions and partial writes.
int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// writev() of two blocks, the second after the first, retrying as writeAll.
int writeBoth(int fd, const char* first, std::size_t firstSize, const char* second,
              std::size_t secondSize) {
  while (firstSize > 0) {
    iovec parts[2] = {{const_cast<char*>(first), firstSize},
                      {const_cast<char*>(second), secondSize}};
    ssize_t n = ::writev(fd, parts, 2);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    auto done = static_cast<std::size_t>(n);
    if (done >= firstSize) {
      done -= firstSize;
      second += done;
      secondSize -= done;
      firstSize = 0;
    } else {
      first += done;
      firstSize -= done;
    }
  }
  return writeAll(fd, second, secondSize);
}

}  // namespace

int ioErrorCode(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case EINVAL: return 12;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV: return 152;
    case EFBIG:
    case ENOSPC:
    case EDQUOT:
    case EPIPE: return 101;
    case ESPIPE: return 156;
    default: return writing ? 101 : 100;
  }
}

void failIo(int errnoValue, bool writing) { throw RunEnd{ioErrorCode(errnoValue, writing)}; }

bool isMissingFile(int openError) { return openError == ENOENT || openError == ENOTDIR; }

void failOpen(int openError, std::string_view notFoundMessage) {
  if (isMissingFile(openError)) orderlyStop(notFoundMessage, kStatusNoInput);
  failIo(openError, false);
}

namespace {

FileId idOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool fileIdOf(const std::string& path, FileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = idOf(st);
  return true;
}

namespace {

// Ends the run with the write error of the last call, closing fd first.
[[noreturn]] void failClosing(int fd) {
  const int err = errno;
  ::close(fd);
  failIo(err, true);
}

// The file systems that write a file truncated to nothing back when it is
// closed (ext4, XFS, btrfs) mark the file when it is truncated and take the
// mark off at the close of any of its open descriptions. The file is therefore
// opened once more and closed at once, while it is still empty, so that the
// close takes the mark off with nothing to write. It is opened through the
// descriptor's /proc link, which leads to the same file whatever its name
// leads to now, and for reading, so that nothing watching for files closed
// after writing takes it for finished. Where /proc or the permission to read
// is missing, the file keeps the file system's usual write-back.
void closeTruncatedOnce(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const int again = ::open(link, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (again < 0) return;
  if (::close(again) != 0) failClosing(fd);
}

OutputOpenCheck& outputOpenCheck() {
  static OutputOpenCheck check;
  return check;
}

// Shows a newly opened output to the check; a file it refuses is closed
// untouched before the run ends. Returns the file's status.
struct stat checkedOutput(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) failClosing(fd);
  if (outputOpenCheck()) {
    try {
      outputOpenCheck()(idOf(st), S_ISREG(st.st_mode));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  return st;
}

}  // namespace

void setOutputOpenCheck(OutputOpenCheck check) { outputOpenCheck() = std::move(check); }

// ---------------------------------------------------------------- OutChannel

OutChannel::~OutChannel() {
  if (fd_ > 2) {
    // A run that ends early leaves what it wrote so far; an append-whole
    // channel writes nothing unless it was closed.
    if (!whole_ && !buffer_.empty()) writeAll(fd_, buffer_.data(), buffer_.size());
    ::close(fd_);
  }
  keepBuffer(buffer_);
}

OutChannel& OutChannel::standardOutput() {
  static OutChannel channel;
  if (channel.fd_ < 0) channel.attachStandardOutput();
  return channel;
}

void OutChannel::attachStandardOutput() {
  fd_ = STDOUT_FILENO;
  reserveBuffer(buffer_);
}

void OutChannel::create(const std::string& path, Rewrite rewrite) {
  // Not truncated by open(): the name may lead to a file that must stay whole.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) failIo(errno, true);
  const struct stat st = checkedOutput(fd);
  // What O_TRUNC does: only a regular file has a length to cut.
  if (S_ISREG(st.st_mode) && st.st_size != 0) {
    if (::ftruncate(fd, 0) != 0) failClosing(fd);
    if (rewrite == Rewrite::large) closeTruncatedOnce(fd);
  }
  fd_ = fd;
  whole_ = false;
  reserveBuffer(buffer_);
}

void OutChannel::openAppendWhole(const std::string& path) {
  // Opened for reading too where that is allowed, so that the last byte can be
  // looked at (appendsAtLineStart); appending is the same either way.
  // O_NONBLOCK keeps a FIFO from waiting for a reader; for it, O_RDWR would
  // make this process the reader, so a FIFO is opened for writing alone.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) failIo(errno, true);
  // The text goes out with one blocking write, whatever the file is.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) failClosing(fd);
  checkedOutput(fd);
  // Runs appending at the same time take turns until close, so that each sees
  // the others' text whole when it looks at the last byte. Without locks
  // (a file system that has none) the append is still one write.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  fd_ = fd;
  whole_ = true;
  buffer_.clear();
}

bool OutChannel::appendsAtLineStart() const {
  if (fd_ < 0 || memory_) return true;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  char last = '\n';
  if (::pread(fd_, &last, 1, st.st_size - 1) != 1) return true;
  return last == '\n';
}

void OutChannel::openMemory() {
  memory_ = true;
  whole_ = true;
  buffer_.clear();
}

void OutChannel::put(std::string_view text) {
  buffer_.append(text);
  if (!whole_ && buffer_.size() >= kFlushThreshold) drain();
}

void OutChannel::put(char c) {
  buffer_.push_back(c);
  if (!whole_ && buffer_.size() >= kFlushThreshold) drain();
}

void OutChannel::putLine(std::string_view text) {
  buffer_.append(text);
  buffer_.push_back('\n');
  if (!whole_ && buffer_.size() >= kFlushThreshold) drain();
}

void OutChannel::write(const void* data, std::size_t size) {
  if (!whole_ && !memory_ && !unusable_ && buffer_.size() + size >= kFlushThreshold) {
    const int err =
        writeBoth(fd_, buffer_.data(), buffer_.size(), static_cast<const char*>(data), size);
    buffer_.clear();
    if (err != 0) failIo(err, true);
    return;
  }
  buffer_.append(static_cast<const char*>(data), size);
  if (!whole_ && buffer_.size() >= kFlushThreshold) drain();
}

void OutChannel::drain() {
  if (memory_) return;
  if (unusable_) {
    buffer_.clear();
    throw RunEnd{105};
  }
  if (buffer_.empty()) return;
  int err = writeAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (err != 0) failIo(err, true);
}

void OutChannel::flush() {
  if (fd_ < 0 || memory_) return;
  drain();
}

void OutChannel::close() {
  if (memory_) return;
  if (fd_ < 0) return;
  drain();
  int fd = fd_;
  fd_ = -1;
  if (fd > 2 && ::close(fd) != 0) failIo(errno, true);
}

int OutChannel::flushQuietly() {
  try {
    flush();
  } catch (const RunEnd& end) {
    return end.code;
  }
  return 0;
}

// -------------------------------------------------------------------- InFile

InFile::~InFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  delete[] buffer_;
}

int InFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  fd_ = fd;
  ownsFd_ = true;
  if (buffer_ == nullptr) buffer_ = new unsigned char[kBufferSize];
  begin_ = end_ = 0;
  position_ = 0;
  eof_ = false;
  return 0;
}

bool InFile::fileId(FileId& id) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  id = idOf(st);
  return true;
}

void InFile::openStandardInput() {
  fd_ = STDIN_FILENO;
  ownsFd_ = false;
  if (buffer_ == nullptr) buffer_ = new unsigned char[kBufferSize];
  begin_ = end_ = 0;
  position_ = 0;
  eof_ = false;
}

bool InFile::fill() {
  if (eof_) return false;
  begin_ = 0;
  end_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_, kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      failIo(errno, false);
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool InFile::readLine(std::string& line, std::uint64_t stopAt) {
  line.clear();
  bool any = false;
  bool heldReturn = false;  // the last byte read was a carriage return kept in line
  for (;;) {
    if (position_ >= stopAt || (begin_ == end_ && !fill())) return any;
    any = true;
    unsigned char c = buffer_[begin_++];
    ++position_;
    if (c == '\n') {
      if (heldReturn) line.pop_back();
      return true;
    }
    heldReturn = false;
    if (line.size() < limits::kMaxText) {
      line.push_back(static_cast<char>(c));
      heldReturn = c == '\r';
    }
  }
}

bool InFile::atEnd() { return begin_ == end_ && !fill(); }

int InFile::readByte() {
  if (begin_ == end_ && !fill()) return -1;
  ++position_;
  return buffer_[begin_++];
}

std::uint64_t InFile::skipToLineEnd(std::uint64_t limit) {
  std::uint64_t skipped = 0;
  while (skipped < limit) {
    if (begin_ == end_ && !fill()) break;
    const std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>(end_ - begin_, limit - skipped));
    const unsigned char* start = buffer_ + begin_;
    std::size_t n = 0;
    while (n < room && start[n] != '\n' && start[n] != '\r') ++n;
    begin_ += n;
    position_ += n;
    skipped += n;
    if (n < room) break;  // a line end is next
  }
  return skipped;
}

std::size_t InFile::peek(unsigned char* data, std::size_t n) {
  if (n > 64) n = 64;
  if (end_ - begin_ < n && !eof_) {
    // Keep what is buffered at the start and read behind it until n bytes are there.
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < n) {
      ssize_t got = ::read(fd_, buffer_ + end_, kBufferSize - end_);
      if (got < 0) {
        if (errno == EINTR) continue;
        failIo(errno, false);
      }
      if (got == 0) {
        eof_ = true;
        break;
      }
      end_ += static_cast<std::size_t>(got);
    }
  }
  const std::size_t have = end_ - begin_ < n ? end_ - begin_ : n;
  std::memcpy(data, buffer_ + begin_, have);
  return have;
}

std::size_t InFile::readSome(void* data, std::size_t size) {
  if (begin_ == end_ && !fill()) return 0;
  std::size_t take = end_ - begin_;
  if (take > size) take = size;
  std::memcpy(data, buffer_ + begin_, take);
  begin_ += take;
  position_ += take;
  return take;
}

void InFile::skipTo(std::uint64_t pos) {
  while (position_ < pos) {
    if (begin_ == end_ && !fill()) throw RunEnd{100};
    std::uint64_t want = pos - position_;
    std::size_t take = end_ - begin_;
    if (want < take) take = static_cast<std::size_t>(want);
    begin_ += take;
    position_ += take;
  }
}

void InFile::readExact(void* data, std::size_t size) {
  auto* dst = static_cast<unsigned char*>(data);
  while (size > 0) {
    if (begin_ == end_) {
      // Large reads go straight into the caller's buffer.
      if (size >= kBufferSize && !eof_) {
        ssize_t n = ::read(fd_, dst, size);
        if (n < 0) {
          if (errno == EINTR) continue;
          failIo(errno, false);
        }
        if (n == 0) {
          eof_ = true;
          throw RunEnd{100};
        }
        dst += n;
        size -= static_cast<std::size_t>(n);
        position_ += static_cast<std::uint64_t>(n);
        continue;
      }
      if (!fill()) throw RunEnd{100};
    }
    std::size_t take = end_ - begin_;
    if (take > size) take = size;
    std::memcpy(dst, buffer_ + begin_, take);
    begin_ += take;
    dst += take;
    size -= take;
    position_ += take;
  }
}

const unsigned char* InFile::readInPlace(std::size_t size) {
  if (buffer_ == nullptr || end_ - begin_ < size) return nullptr;
  const unsigned char* at = buffer_ + begin_;
  begin_ += size;
  position_ += size;
  return at;
}

void InFile::close() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
}
