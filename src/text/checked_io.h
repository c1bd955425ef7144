// Checked input and output. Every operation is checked right after it is done; a
// failure ends the run by throwing RunEnd with the run-time error code
// (2 file not found, 3 path not found, 5 access denied, 100 read past the end,
// 101 write failure, ...). The end-of-run handler prints the code's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ending/run_end.h"

// Run-time error code for an operating-system error number.
int ioErrorCode(int errnoValue, bool writing);
[[noreturn]] void failIo(int errnoValue, bool writing);
// True when an open failed because the file does not exist (ENOENT, ENOTDIR).
bool isMissingFile(int openError);
// Ends the run after an input could not be opened (openError from InFile::open):
// with notFoundMessage (status kStatusNoInput) when the file does not exist,
// otherwise with the run-time error of the failure (access denied, too many
// open files, a folder, ...).
[[noreturn]] void failOpen(int openError, std::string_view notFoundMessage);

// Device and inode number of a file: two names with the same identity are the
// same file (a hard link, a symlink, another path).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of the file a name leads to (symlinks followed); false when
// there is none (the name does not exist or cannot be looked up).
bool fileIdOf(const std::string& path, FileId& id);

// While set, every output file is shown to check, with its identity and
// whether it is a regular file, as soon as it is open and before anything of
// it is truncated or written: its name may have come to lead elsewhere since
// it was looked at. check may end the run; the file then stays as it was
// found. An empty check (the default) lets every output through.
using OutputOpenCheck = std::function<void(const FileId& id, bool regular)>;
void setOutputOpenCheck(OutputOpenCheck check);

// A buffered writer over a file descriptor. Text and binary blocks alike.
class OutChannel {
 public:
  OutChannel() = default;
  OutChannel(const OutChannel&) = delete;
  OutChannel& operator=(const OutChannel&) = delete;
  ~OutChannel();

  // What becomes of a file that create truncated. Some file systems write such
  // a file back to disk as soon as it is closed (ext4 does by default, for
  // programs that rewrite a file in place without syncing it), which for an
  // image of a hundred megabytes holds the run up in close. Large: the file is
  // written back in the system's own time, as a newly created file is.
  enum class Rewrite { plain, large };
  // Creates or truncates the file; a failure ends the run with its code. The
  // file is opened first, shown to the output open check, and only then
  // truncated.
  void create(const std::string& path, Rewrite rewrite = Rewrite::plain);
  // Opens for appending, creating the file when it is missing, and holds an
  // exclusive lock on it until close. Everything written is kept and sent with
  // one write() at close, so that runs appending to the same file at once
  // never interleave their lines. A FIFO is opened without waiting: one that
  // nobody reads fails at once (ENXIO) instead of taking the text to nowhere.
  void openAppendWhole(const std::string& path);
  // After openAppendWhole: false when the file holds text whose last byte is
  // not a line feed (a line left unfinished), true otherwise, also when the
  // last byte cannot be read.
  bool appendsAtLineStart() const;
  // Keeps everything written in memory (for tests); read it with text().
  void openMemory();
  const std::string& text() const { return buffer_; }

  void put(std::string_view text);
  void put(char c);
  void putLine(std::string_view text);  // text and a line end
  // A block that fills the buffer to its flush size goes out with the
  // buffered text in one write, as the buffer would send both, without being
  // copied into it.
  void write(const void* data, std::size_t size);
  void flush();
  // The buffered bytes, which go out once they reach kFlushBytes (a channel
  // kept in memory or appending whole never sends them before close).
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 16;
  std::size_t buffered() const { return buffer_.size(); }
  // Flushes and closes; a failure ends the run with its code.
  void close();

  // Standard output (never closed by the program).
  static OutChannel& standardOutput();
  // Marks standard output as unusable (it was closed when the program started):
  // every write then fails with code 105.
  void markUnusable() { unusable_ = true; }
  // Writes nothing from now on: for a standard output that is one of the
  // run's inputs, which must not grow.
  void silence() { openMemory(); }
  // Flushes standard output without throwing; returns the error code or 0.
  int flushQuietly();

 private:
  void attachStandardOutput();
  void drain();
  int fd_ = -1;
  bool whole_ = false;
  bool unusable_ = false;
  bool memory_ = false;
  std::string buffer_;
};

// Shorthand for the standard output channel.
inline OutChannel& out() { return OutChannel::standardOutput(); }

// A reader over a file descriptor: text header lines first, then raw bytes,
// strictly forward. Standard input when the name is empty.
class InFile {
 public:
  InFile() = default;
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile();

  // Opens for reading; returns 0 or the operating-system error number.
  // A directory counts as a file that cannot be opened (EISDIR).
  int open(const std::string& path);
  // Standard input.
  void openStandardInput();
  // The identity of the open file (standard input included); false when closed.
  bool fileId(FileId& id) const;

  // Reads one line ended by a line feed (or the end of the file); a carriage
  // return just before the line feed is not part of the line. Returns false at
  // the end of the file with nothing read. The line is cut at 255 characters;
  // the rest of a longer line is read past, never held. bytesRead() counts
  // every byte taken; reading stops, as at the end of the file, once
  // bytesRead() reaches stopAt.
  bool readLine(std::string& line, std::uint64_t stopAt = UINT64_MAX);
  // Reads one byte; -1 at the end of the file.
  int readByte();
  // Reads past the bytes before the next line feed or carriage return, which
  // is left unread, or before the end of the file, at most `limit` bytes;
  // returns how many bytes it read past. A long comment of a header is passed
  // over this way a buffer at a time.
  std::uint64_t skipToLineEnd(std::uint64_t limit);
  // Copies the next bytes, up to n (at most 64), into data without taking
  // them; returns how many there were (fewer only at the end of the file).
  std::size_t peek(unsigned char* data, std::size_t n);
  // Reads up to size bytes; returns how many were read, 0 at the end of the file.
  std::size_t readSome(void* data, std::size_t size);
  // True when nothing is left to read (reads ahead into the buffer to tell).
  bool atEnd();
  // Bytes consumed so far (header length once the header has been read).
  std::uint64_t bytesRead() const { return position_; }
  // Moves forward to byte offset pos (never backwards); a file that ends
  // before pos ends the run with code 100.
  void skipTo(std::uint64_t pos);
  // Reads exactly size bytes; a file that ends early ends the run with code 100.
  void readExact(void* data, std::size_t size);
  // Takes the next size bytes where they lie when the read-ahead buffer holds
  // them all, and returns their place (good until the next read of this
  // file); otherwise takes nothing and returns nullptr.
  const unsigned char* readInPlace(std::size_t size);
  void close();

 private:
  bool fill();
  int fd_ = -1;
  bool ownsFd_ = false;
  std::uint64_t position_ = 0;
  // read-ahead buffer
  static constexpr std::size_t kBufferSize = 1 << 16;
  unsigned char* buffer_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};
