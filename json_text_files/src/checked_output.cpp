#include "json_text_files/checked_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "json_text_files/files.h"

namespace jtf {

// The buffer is left uninitialised: every byte is written before it is
// handed on, and zeroing 64 KiB is a share of a short run's start-up. Its
// plain twin, the buffer made zeroed, is judged together with the plain
// command line reader, for the start-up they share
// (bench/twins/start_up.patch).
CheckedOutput::Buffer::Buffer(int fd) : fd_(fd), held_(new char[kHeldBytes]) {
  setp(held_.get(), held_.get() + kHeldBytes);
}

// A descriptor left non-blocking by whoever started us is waited on rather
// than reported as a failure. A reader that has gone raises SIGPIPE as usual.
bool CheckedOutput::Buffer::write_fully(const char* data, std::size_t size) {
  if (error_number_ != 0) return false;
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written >= 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error_number_ = errno;
    return false;
  }
  return true;
}

bool CheckedOutput::Buffer::drain() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(held_.get(), held_.get() + kHeldBytes);
  return write_fully(held_.get(), size);
}

CheckedOutput::Buffer::int_type CheckedOutput::Buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize CheckedOutput::Buffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), data, count);
    pbump(static_cast<int>(count));
    return size;
  }
  // Too large for what is left: what is held goes first, then the text itself
  // without a copy.
  if (!drain() || !write_fully(data, count)) return 0;
  return size;
}

int CheckedOutput::Buffer::sync() { return drain() ? 0 : -1; }

CheckedOutput::CheckedOutput(int fd) : buffer_(fd), stream_(&buffer_) {}

CheckedOutput::~CheckedOutput() { buffer_.drain(); }

Result<void, std::string> CheckedOutput::finish() {
  if (!buffer_.drain()) return make_unexpected(system_error_text(buffer_.error_number()));
  return {};
}

}  // namespace jtf
