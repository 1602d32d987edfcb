// UTF-8 validation, whole-file reading as UTF-8 text and Unicode White_Space trimming.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "json_core/json.h"

namespace jsoncore {

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII runs are checked eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;        // no overlong forms
      else if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      else if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  if (path_has_nul(path.native())) return make_unexpected(std::string(kNulInPathText));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_unexpected(system_error_text(errno));
  struct stat info {};
  std::size_t capacity = 1 << 16;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One byte more than the size, so the read that meets the end needs no growth.
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string content(capacity, '\0');
  std::size_t size = 0;
  // A folder opens fine on Linux; the first read then fails with EISDIR.
  for (;;) {
    if (size == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
    if (got < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      ::close(fd);
      return make_unexpected(system_error_text(error));
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  content.resize(size);
  ::close(fd);
  if (!is_valid_utf8(content)) return make_unexpected(std::string("stream did not contain valid UTF-8"));
  return content;
}

Result<void, std::string> write_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces) {
  if (path_has_nul(path)) return make_unexpected(std::string(kNulInPathText));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_unexpected(system_error_text(errno));
  for (std::string_view rest : pieces) {
    while (!rest.empty()) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        return make_unexpected(system_error_text(error));
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // A failed close can mean the bytes never reached the disk.
  if (::close(fd) != 0) return make_unexpected(system_error_text(errno));
  return {};
}

bool is_unicode_whitespace(char32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Decodes the code point starting at `i` (valid or not: a stray byte stands for
// itself and is never white space); returns its length in bytes.
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& cp) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (c >= 0xC0 && c < 0xE0) length = 2;
  else if (c >= 0xE0 && c < 0xF0) length = 3;
  else if (c >= 0xF0 && c < 0xF8) length = 4;
  if (length == 1 || i + length > text.size()) {
    cp = c < 0x80 ? c : 0xFFFD;
    return 1;
  }
  char32_t value = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  cp = value;
  return length;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  std::size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  return start;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp;
    const std::size_t length = decode_at(text, begin, cp);
    if (!is_unicode_whitespace(cp)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    char32_t cp;
    const std::size_t length = decode_at(text, start, cp);
    if (start + length != end || !is_unicode_whitespace(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace jsoncore
