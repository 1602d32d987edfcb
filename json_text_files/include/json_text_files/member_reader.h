#pragma once
// The JSON reader's fast-road interface: a streaming/on-demand parse of one
// member, as simdjson's On Demand front end reads only what its caller asks
// for. The member's own reader takes its text straight into records of its
// own while the rest of the document is built as usual; nothing of it
// becomes a document value. Its plain twin is parse_json / read_json_file
// (json.h), which build the member like any other: a caller whose member
// reader declines reads the member from the document, which then gives the
// verdict and the message. Not for general use: only the loading call that
// reads a template together with its AST payload asks for it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/result.h"

namespace jtf {

// The text a member reader is handed: from the member's value on to the end
// of the document.
struct MemberText {
  std::string_view text;
  std::size_t remaining_depth;  // nesting levels left, as jtf::TextReader counts them
  bool known_valid_utf8;        // checked as a whole: its strings need no check of their own
};

// The member at `path` (keys from the root object down; every level an
// object, none an array element). `read` answers the number of bytes it read
// only once they hold exactly one whole value that the JSON reader accepts
// (white space before it included); the member then holds null in the
// document, never a value of its own. It answers none to have the value read
// as usual, from where it starts, with the usual verdict. A repeated member
// is offered each time; the last one counts, as ever.
struct MemberReader {
  std::vector<std::string> path;
  std::function<std::optional<std::size_t>(const MemberText&)> read;
};

// parse_json, with `member` offered to its reader first.
Result<Json, ParseError> parse_json_reading_member(std::string_view text, const MemberReader& member);

// read_json_file, with `member` offered to its reader first; the reader sees
// the text whole from the member on.
Result<Json, JsonFileError> read_json_file_reading_member(const std::filesystem::path& path,
                                                           const MemberReader& member);

}  // namespace jtf
