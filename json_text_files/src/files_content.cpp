// Content handed over in pieces, and the checks made before a write.

#include "files_internal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace jtf::detail {

Unexpected<std::string> system_failure(int error_number) { return make_unexpected(system_error_text(error_number)); }

// The pieces as content; it is used while the call that gave them lasts.
Content content_of(Pieces pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return Content{size, [pieces](const PutPiece& put) {
                   for (std::string_view piece : pieces) {
                     if (!put(piece)) return;
                   }
                 }};
}

std::size_t content_size(const Content& content) {
  if (content.size) return *content.size;
  std::size_t counted = 0;
  content.produce([&counted](std::string_view piece) {
    counted += piece.size();
    return true;
  });
  return counted;
}

Content sized(const Content& content) {
  if (content.size) return content;
  return Content{content_size(content), content.produce};
}

// Hands the content to `write_piece` and checks that it came whole: 0, the
// first error `write_piece` met, or EIO for a producer that handed over
// another length than it announced.
int hand_over(const Content& content, const std::function<int(std::string_view, std::size_t)>& write_piece) {
  int error = 0;
  std::size_t handed = 0;
  const std::size_t announced = content.size.value_or(SIZE_MAX);
  content.produce([&](std::string_view piece) {
    if (error == 0 && handed + piece.size() > announced) error = EIO;
    if (error == 0) error = write_piece(piece, handed);
    handed += piece.size();
    return error == 0;
  });
  if (error == 0 && content.size && handed != *content.size) error = EIO;
  return error;
}

ProcessFacts ProcessFacts::now() {
  ProcessFacts facts{std::nullopt, ::getpid()};
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    facts.size_limit = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
  }
  return facts;
}

bool ProcessFacts::exceeds_size_limit(const Content& content) const {
  return size_limit && content_size(content) > *size_limit;
}

// The errors of a folder that takes no new names while its files stay writable.
bool folder_takes_no_names(int error_number) { return error_number == EACCES || error_number == EPERM; }

}  // namespace jtf::detail
