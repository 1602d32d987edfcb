#pragma once
// The contents of the ".msf" blocks (Tags, Requires, Properties, RenderState,
// Groups, HLSLINCLUDE) and the small text operations the later stages share.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tool_error.h"
#include "json_text_files/json_fwd.h"
#include "surface_compiler/msf_text.h"
#include "surface_package/surface_package.h"

namespace kesto {

using MsfTextMap = std::map<std::string, std::string>;
using MsfValueMap = std::map<std::string, jtf::Json>;

// The texture default that stands for "white": engine data, not a path to open.
inline constexpr std::string_view kDefaultTexturePath = "..\\data\\default\\skin.png";

std::optional<std::pair<std::string, std::string>> split_key_value_line(std::string_view line);
std::string strip_quotes(std::string_view text);
jtf::Json parse_default_literal(std::string_view text);
std::optional<jtf::Json> parse_number_value(std::string_view text);
// Fails only when the pattern engine gives up, with its message.
jtf::Result<std::string, std::string> to_snake_case(std::string_view text);
std::vector<std::string> split_trimmed_list(std::string_view text);
std::vector<jtf::Json> parse_value_list(std::string_view inside);
std::vector<jtf::Json> parse_string_value_list(std::string_view inside);
// Pieces that are not finite numbers are dropped: a bound JSON cannot hold
// would make a package that cannot be loaded back.
std::vector<double> parse_number_list(std::string_view inside);

MsfTextMap parse_msf_key_value_block(std::string_view body);
ToolResult<std::vector<SurfaceParameterSpec>> parse_msf_properties_block(std::string_view body);
// Fails only when the pattern engine gives up.
ToolResult<MsfValueMap> parse_msf_render_state_block(MsfBlock block);
MsfValueMap default_render_state();
// Fails only when the pattern engine gives up on the body.
ToolResult<std::vector<SurfaceGroupInfo>> parse_msf_groups_block(MsfBlock block);
std::vector<SurfaceCustomFunction> parse_msf_shared_include_block(MsfBlock block);

}  // namespace kesto
