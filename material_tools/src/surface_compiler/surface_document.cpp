/*
 * Reads an .msf source into a SurfaceDocument. Keyword searches run over a copy with HLSL comments
 * masked, alongside the original text, so keywords inside comments are not matched. The Shader
 * declaration, the Properties and Tags blocks and at least one SurfacePass are required, while
 * RenderState, Groups and HLSLINCLUDE may be absent. Any failed search or parse returns a
 * ToolError at once.
 */
#include "surface_compiler/surface_document.h"

#include <fmt/core.h>

#include "json_text_files/text.h"
#include "surface_compiler/msf_patterns.h"
#include "surface_compiler/msf_regex.h"
#include "surface_compiler/msf_text.h"

namespace kesto {

namespace {

using OptionalBlock = std::optional<MsfBlock>;

}  // namespace

// Example: `[ "a", b ]` loses its brackets, then split_trimmed_list and strip_quotes give a and b.
// The size check leaves a lone "[" as it is.
std::vector<std::string> split_unquoted_items(std::string_view value) {
  value = jtf::trim_unicode_whitespace(value);
  if (value.size() > 1 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  std::vector<std::string> items;
  for (const std::string& piece : split_trimmed_list(value)) items.push_back(strip_quotes(piece));
  return items;
}

ToolResult<SurfaceDocument> read_surface_document(std::string_view source) {
  const std::string masked = mask_hlsl_comments(source);

  // Compiled once per process; a failed compile is kept too and reported on every later call.
  static const auto shader_pattern = MsfPattern::compile(kShaderPattern);
  if (!shader_pattern) return tool_error(ToolError::invalid_input("compile shader regex: " + shader_pattern.error()));
  std::optional<std::string> shader_name;
  {
    // Only the first match counts, and capture 1 is the name. A null match falls through to the
    // missing-declaration error below, while a failed scan is reported as a regex error.
    MsfPattern::Scan scan(*shader_pattern, masked);
    auto match = scan.next();
    if (!match) return tool_error(ToolError::invalid_input("match shader regex: " + match.error()));
    if (*match != nullptr) shader_name = std::string((*match)->text(1));
  }
  if (!shader_name) return tool_error(ToolError::invalid_input("missing Shader \"...\" declaration in .msf"));

  // Searches start at offset 0, so for each keyword the first block found in the source is used.
  const auto find = [&](std::string_view keyword) { return find_msf_block(source, masked, keyword, 0); };
  OptionalBlock required[2];
  const std::string_view required_keywords[2] = {"Properties", "Tags"};
  // The outer result fails on a search error; an empty inner optional means the block is absent,
  // which is an error only for these two.
  for (int i = 0; i < 2; ++i) {
    auto block = find(required_keywords[i]);
    if (!block) return tool_error(std::move(block).error());
    if (!*block) {
      return tool_error(
          ToolError::invalid_input(fmt::format("missing required {} block in .msf", required_keywords[i])));
    }
    required[i] = std::move(*block);
  }
  OptionalBlock optional[3];
  const std::string_view optional_keywords[3] = {"RenderState", "Groups", "HLSLINCLUDE"};
  for (int i = 0; i < 3; ++i) {
    auto block = find(optional_keywords[i]);
    if (!block) return tool_error(std::move(block).error());
    optional[i] = std::move(*block);
  }

  std::vector<SurfacePassSource> passes;
  std::size_t position = 0;
  // Each search resumes at the previous block's end, so passes are taken in source order and a
  // pass body is not rescanned as a new pass.
  while (true) {
    auto found = find_msf_block(source, masked, "SurfacePass", position);
    if (!found) return tool_error(std::move(found).error());
    if (!*found) break;
    MsfBlock& block = **found;
    position = block.end;

    SurfacePassSource pass;
    // A header without a quoted string gives an empty name; the lint then reports it as
    // unsupported.
    pass.name = first_quoted_string(block.header).value_or(std::string());
    // The body is masked on its own because the inner searches use positions relative to the body.
    const std::string masked_body = mask_hlsl_comments(block.body);
    const auto find_inner = [&](std::string_view keyword) {
      return find_msf_block(block.body, masked_body, keyword, 0);
    };
    // Requires, VS and PS are each searched from the body start, so only the first of each is
    // used. Without a Requires block, requires_ stays unset rather than empty.
    auto requires_block = find_inner("Requires");
    if (!requires_block) return tool_error(std::move(requires_block).error());
    if (*requires_block) {
      const MsfTextMap entries = parse_msf_key_value_block((*requires_block)->body);
      SurfacePassRequires requires_;
      if (const auto vs = entries.find("VS"); vs != entries.end()) requires_.vs = split_unquoted_items(vs->second);
      if (const auto ps = entries.find("PS"); ps != entries.end()) requires_.ps = split_unquoted_items(ps->second);
      pass.requires_ = std::move(requires_);
    }
    auto vs_block = find_inner("VS");
    if (!vs_block) return tool_error(std::move(vs_block).error());
    if (*vs_block) pass.vs_code = std::move((*vs_block)->body);
    auto ps_block = find_inner("PS");
    if (!ps_block) return tool_error(std::move(ps_block).error());
    if (*ps_block) pass.ps_code = std::move((*ps_block)->body);
    passes.push_back(std::move(pass));
  }
  if (passes.empty()) return tool_error(ToolError::invalid_input("missing required SurfacePass block in .msf"));

  SurfaceDocument document;
  document.shader_name = std::move(*shader_name);
  // The Properties, RenderState and Groups parsers can still fail here, after every search has
  // succeeded.
  auto properties = parse_msf_properties_block(required[0]->body);
  if (!properties) return tool_error(std::move(properties).error());
  document.properties = std::move(*properties);
  document.tags = parse_msf_key_value_block(required[1]->body);
  if (optional[0]) {
    auto render_state = parse_msf_render_state_block(std::move(*optional[0]));
    if (!render_state) return tool_error(std::move(render_state).error());
    document.render_state = std::move(*render_state);
  } else {
    document.render_state = default_render_state();
  }
  if (optional[1]) {
    auto groups = parse_msf_groups_block(std::move(*optional[1]));
    if (!groups) return tool_error(std::move(groups).error());
    document.groups = std::move(*groups);
  }
  if (optional[2]) document.custom_funcs = parse_msf_shared_include_block(std::move(*optional[2]));
  document.passes = std::move(passes);
  return document;
}

}  // namespace kesto
