#pragma once
// The one JSON reader and writer of the repository. Values are nlohmann::json,
// whose default object is a std::map: keys come out in byte order at every level.
// The reader is our own because the rules differ from nlohmann's parser: number
// kinds are kept exactly, nesting is limited, a byte-order mark is an error and
// messages read "<problem> at line L column C".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_text_files/json_fwd.h"
#include "json_text_files/result.h"

namespace jtf {

// Arrays and objects nested this deep are refused; one level less is read.
inline constexpr std::size_t kMaxNestingDepth = 128;

struct ParseError {
  std::string message;     // the problem alone, e.g. "expected value"
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1 (0 when the problem lies before the first character of a line)
  // "<message> at line L column C"
  std::string display() const;
};

// The index of the first byte of `data` at or after `index` that is not JSON
// white space (space, tab, LF, CR), or `size` when there is none.
inline std::size_t skip_json_whitespace(const char* data, std::size_t size, std::size_t index) {
  while (index < size) {
    const char c = data[index];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++index;
  }
  return index;
}

// Reads exactly one JSON value; only space, tab, LF and CR may surround it.
// Non-negative integers become number_unsigned, negative ones number_integer,
// everything with a fraction or exponent number_float (never through a double
// for integers). A key repeated within one object keeps its last value.
Result<Json, ParseError> parse_json(std::string_view text);

struct JsonFileError {
  enum class Kind { Read, Parse };
  Kind kind = Kind::Read;
  std::string read_error;  // Read: as the error of read_utf8_file
  ParseError parse_error;  // Parse: as the error of parse_json
};

// The file at `path` read as by read_utf8_file and parsed as by parse_json,
// with their errors. Its UTF-8 is checked once, before parsing, and the text
// is given back to the system as the reader moves past it, so that a large
// file and its document are never both whole in memory.
Result<Json, JsonFileError> read_json_file(const std::filesystem::path& path);

// Where the nodes of the documents read_json_file builds come from. A program
// may carve them from storage of its own: `enter` is called on the reading
// thread right before a document is built and `leave` right after; `discard`
// is told of a retired document (see below) whose storage it may take back.
// Unset, the nodes come from the usual allocator. Set it before the first
// document is read.
struct DocumentStorage {
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;
  void (*discard)(const Json& document) = nullptr;
  // Around memory that outlives every document although it is made while one
  // is built (a table built on first use): it must come from the usual
  // allocator. Calls nest.
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
};
void set_document_storage(DocumentStorage storage);

// The document storage's calls around the building of one document: while a
// scope is open, what this thread allocates may come from that storage and is
// then given back only with the document (or at exit). Open one only around
// building a value that lives until it is retired or the program ends, such as
// a tool's result. Scopes nest: within an open scope, a further one on the
// same thread changes nothing.
class DocumentStorageScope {
 public:
  DocumentStorageScope();
  ~DocumentStorageScope();
  DocumentStorageScope(const DocumentStorageScope&) = delete;
  DocumentStorageScope& operator=(const DocumentStorageScope&) = delete;
};

// Within an open DocumentStorageScope, what this thread allocates while this
// lives comes from the usual allocator: for what outlives the document.
class OutsideDocumentStorage {
 public:
  OutsideDocumentStorage();
  ~OutsideDocumentStorage();
  OutsideDocumentStorage(const OutsideDocumentStorage&) = delete;
  OutsideDocumentStorage& operator=(const OutsideDocumentStorage&) = delete;

 private:
  bool paused_ = false;
};

// Freeing a large document node by node walks all of it once more. A
// program that ends right after its one request calls
// keep_retired_documents_until_exit() once; retire_document then does not
// destroy what it is given (it stays reachable until the process ends) and
// hands it to the document storage's `discard`. Otherwise, or when memory has
// run out for keeping it, it frees it at once.
// Either way nothing of the document may be used afterwards, not even a part
// moved out of it.
void keep_retired_documents_until_exit();
void retire_document(Json&& document);

// Two-space indented output, no trailing line feed.
std::string write_pretty(const Json& value);
// No white space at all.
std::string write_compact(const Json& value);
// The same two layouts written to `out` in pieces as the writer goes: the text
// is never whole in memory. The writer's buffer is taken before its first
// piece and never grows, so no write stops half way for want of memory. A
// failed write shows in the stream's state.
void write_pretty_to(std::ostream& out, const Json& value);
void write_compact_to(std::ostream& out, const Json& value);
// write_pretty's text handed to `put` in pieces of about 64 KiB as the writer
// goes; once `put` returns false nothing more is handed on.
void write_pretty_pieces(const Json& value, const std::function<bool(std::string_view)>& put);
// Appends `text` as a JSON string literal (quotes and escapes included).
void append_json_string(std::string& out, std::string_view text);

// Shortest text that reads back to the same double; a whole float keeps ".0"
// ("1.0", "1e20", "1.5e-7"). Used by the writer and by reading-error texts.
std::string format_json_float(double value);

}  // namespace jtf
