#pragma once
// An output stream over a file descriptor (standard output, as a rule) whose
// failures are kept: a result that could not be written, to a full disk or a
// file past its size limit, must end the program with a failure instead of
// being dropped on the way out.

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "json_text_files/result.h"

namespace jtf {

class CheckedOutput {
 public:
  explicit CheckedOutput(int fd);
  // Writes what is still held, as a last resort: a caller that means to
  // report a failure calls finish() first.
  ~CheckedOutput();
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  std::ostream& stream() { return stream_; }

  // Writes what is still held. On failure, now or at any write before, the
  // error is the system's text of the first failure (system_error_text); the
  // stream writes nothing after it.
  Result<void, std::string> finish();

  // Drops what is held and not yet written: a program that fails part way
  // through its output writes no more of it.
  void discard() { buffer_.discard(); }

 private:
  // Large results go out in few writes; small ones in one.
  static constexpr std::size_t kHeldBytes = std::size_t{1} << 16;

  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd);
    int error_number() const { return error_number_; }
    bool drain();
    void discard() { setp(held_.get(), held_.get() + kHeldBytes); }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

   private:
    bool write_fully(const char* data, std::size_t size);

    int fd_;
    int error_number_ = 0;
    std::unique_ptr<char[]> held_;
  };

  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace jtf
