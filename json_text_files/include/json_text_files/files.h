#pragma once
// Whole files: reading, writing without ever losing the file replaced, folder
// creation and the system's error texts.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "json_text_files/result.h"

namespace jtf {

// The C library ends a path at its first NUL byte, so such a path would name
// another file than the one given: file operations refuse it with this text.
inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";
inline bool path_has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The error of reading a file whose bytes are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The system's text for an errno value followed by " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// Whether the system can describe the path (links followed): a file, a folder
// or anything else that exists; false for a path holding a NUL byte.
bool metadata_readable(const std::string& path);

// Reads a whole file as bytes. On failure the error is the system's error
// text ("Is a directory (os error 21)" for a folder).
Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Reads a whole file as UTF-8 text: as read_file_bytes, or kInvalidUtf8Text.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// As read_file_bytes and read_utf8_file, for a file the caller has opened
// (for example beneath a folder it must not leave); the descriptor stays open.
Result<std::string, std::string> read_open_file_bytes(int fd);
Result<std::string, std::string> read_open_utf8_file(int fd);

// A file the program finds by itself (walking a tree, through a manifest) is
// read only when it is a regular file once links are followed: a FIFO could
// hold the read forever and a device could feed it without end. Anything else
// fails with this text; a folder fails as its read would, with
// "Is a directory (os error 21)", and a socket, which cannot be opened, with
// the open's system error text.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// As read_file_bytes and read_utf8_file, for a file found by itself: the open
// never waits (O_NONBLOCK) and what it opened is refused unless it is a
// regular file, so nothing is read from anything else.
Result<std::string, std::string> read_found_file_bytes(const std::filesystem::path& path);
Result<std::string, std::string> read_found_utf8_file(const std::filesystem::path& path);

// As read_open_file_bytes and read_open_utf8_file, for a found file the caller
// has opened itself, with O_NONBLOCK so that the open could not wait.
Result<std::string, std::string> read_open_found_file_bytes(int fd);
Result<std::string, std::string> read_open_found_utf8_file(int fd);

// Creates the file or replaces its contents with the pieces, one after the
// other (so a caller can add a final line feed without copying its text).
// The bytes go to a new file beside the target that is then renamed over it,
// so a failed write leaves the old file as it was. On failure the error is the
// system's error text, as for read_file_bytes.
Result<void, std::string> write_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces);

// As write_whole_file, for the entry `name` (one path component) of the folder
// open at folder_fd: the temporary file is made in that folder and renamed over
// the entry there, so the write lands in that folder whatever path led to it.
// A symbolic link at the entry is replaced, never followed; a caller that means
// to write through links resolves them first, where it can check where they go.
Result<void, std::string> write_whole_file_at(int folder_fd, const std::string& name,
                                              std::initializer_list<std::string_view> pieces);

// Creates a folder and the folders above it that are missing.
Result<void, std::string> create_folders(const std::string& path);

}  // namespace jtf
