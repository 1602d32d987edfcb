#pragma once
// Names of a bundle's step files, and the check that a manifest's step file
// stays inside its bundle.

#include <cstddef>
#include <string>
#include <string_view>

namespace tapeloom {

inline constexpr std::string_view kStepsFolder = "steps";

// The step's position from 1, zero-padded to at least two digits.
std::string step_number(std::size_t position);

// "steps/NN-id-type.md", or "steps/NN-id-type-before.md" for the earlier text;
// id and type are made file-name safe.
std::string step_file_path(std::string_view number, std::string_view id, std::string_view type,
                           bool earlier_text);

// A manifest's `file` may only name a relative path without ".." components.
bool stays_inside_bundle(std::string_view relative_path);

}  // namespace tapeloom
