/*
 * Compiles a parsed surface document into a MaterialSurfacePackage. build_surface_package fills in
 * tag defaults and runs the lint. For each pass it then dedents the authored VS and PS code,
 * derives runtime code by plain text substitution from the tables above, and infers requirements
 * when the pass states none. Every substitution goes through replace_all, and the order of the
 * tables decides which of two overlapping names is rewritten first. Builder warnings are appended
 * to the caller's diagnostics after the lint's findings, and the final list is copied into the
 * package together with a build time and a hash of the raw source.
 */
#include "surface_compiler/surface_package_builder.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <utility>

#include <fmt/core.h>

#include "common/inline_text.h"
#include "json_text_files/text.h"
#include "surface_compiler/msf_block_parsers.h"
#include "surface_compiler/msf_text.h"
#include "surface_compiler/surface_lint.h"

namespace kesto {

namespace {

// Starting value for surface_source_hash, which XORs in each byte and then multiplies by
// kFnvPrime; hashes made with other constants cannot be compared with these.
constexpr std::uint64_t kSourceHashBasis = 0x14650fb0739d0383ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// The tables keep their texts inline (see common/inline_text.h).
constexpr InlineText<32> kVsBridgePrefixes[] = {"surface.baseUV =", "surface.normalWS =", "surface.worldPosition =",
                                                "surface.viewDirWS ="};

// A text of the surface code and what it becomes in the runtime code.
struct Rewrite {
  InlineText<32> text;
  InlineText<72> replacement;
};

constexpr Rewrite kInputAliases[] = {
    {"input.uv0", "input.MSP_UV_0"},
    {"input.uv1", "input.MSP_UV_1"},
    {"input.uv2", "input.MSP_UV_2"},
    {"input.uv3", "input.MSP_UV_3"},
    {"input.baseUV", "input.MSP_UV_0"},
    {"input.normalWS", "input.MSP_WorldNormal"},
    {"input.worldNormal", "input.MSP_WorldNormal"},
    {"input.worldPosition", "input.MSP_WorldPosition"},
    {"input.positionWS", "input.MSP_WorldPosition"},
    {"input.tangentWS", "input.MSP_WorldTangent"},
    {"input.bitangentWS", "input.MSP_WorldBinormal"},
    {"input.viewDirWS", "normalize(SYS_CameraInfo.Position.xyz - input.MSP_WorldPosition)"},
};

// The several spellings of each vertex offset all land on one output field.
constexpr Rewrite kVsOutputs[] = {
    {"surface.vertexWorldOffset", "output.SMP_VERTEX_WORLD_OFFSET"},
    {"surface.vertexOffsetWS", "output.SMP_VERTEX_WORLD_OFFSET"},
    {"surface.worldOffset", "output.SMP_VERTEX_WORLD_OFFSET"},
    {"surface.vertexClipOffset", "output.SMP_VERTEX_CLIP_OFFSET"},
    {"surface.clipOffset", "output.SMP_VERTEX_CLIP_OFFSET"},
};

// Rows after the base colour; the emissive row depends on the pass.
constexpr Rewrite kPsOutputs[] = {
    {"surface.bloomColor", "output.SMP_BLOOM_COLOR"}, {"surface.opacity", "output.SMP_OPACITY"},
    {"surface.specular", "output.SMP_SPECULAR"},      {"surface.shininess", "output.SMP_SHININESS"},
    {"surface.normalTS", "output.SMP_NORMAL"},        {"surface.normal", "output.SMP_NORMAL"},
};

// Builder warnings have no source position, so line and column stay empty.
void add_warning(std::vector<SurfacePackageDiagnostic>& diagnostics, std::string_view code, std::string message) {
  diagnostics.push_back({"warning", std::string(code), std::move(message), std::nullopt, std::nullopt});
}

// Null when the tag is absent; the pointer refers into `tags` and is valid only while that map is
// unchanged.
const std::string* find_tag(const MsfTextMap& tags, std::string_view key) {
  const auto found = tags.find(std::string(key));
  return found == tags.end() ? nullptr : &found->second;
}

// An optional sign and digits only, within the signed 64-bit range.
std::optional<std::int64_t> read_tag_integer(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view text = *value;
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::size_t digits_from = text.starts_with('-') ? 1 : 0;
  // Rejects an empty text, a lone sign and any non-digit after the sign, so " 12", "1e3" and
  // "0x10" all give nullopt and the caller's default applies.
  if (text.size() == digits_from || text.find_first_not_of("0123456789", digits_from) != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars fails with result_out_of_range beyond the int64 range, for example
  // 9223372036854775808, which also gives nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Sorts by byte order and drops repeats, so the order of the pushes does not matter.
void sort_unique(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

// Appends the unmatched spans and `to` into a new string; for example, replacing "ab" with "b" in
// "aabb" gives "abb", because the search resumes after each match in the original text.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (true) {
    const std::size_t found = text.find(from, position);
    if (found == std::string_view::npos) break;
    out.append(text, position, found - position);
    out += to;
    position = found + from.size();
  }
  out.append(text, position);
  return out;
}

// The find check only skips rebuilding the string when an alias does not occur.
std::string rewrite_input_aliases(std::string_view code) {
  std::string out(code);
  for (const auto& [alias, replacement] : kInputAliases) {
    if (out.find(alias) != std::string::npos) out = replace_all(out, alias, replacement);
  }
  return out;
}

// Drops blank lines and bridge assignments, rewrites input aliases and VS outputs in the remaining
// lines, and rejoins and dedents them; both lines of kDefaultVsSurfaceBridge are dropped, so that
// bridge yields runtime code built from no lines.
std::string build_vs_runtime_code(std::string_view vs_surface_code) {
  std::string joined;
  bool any = false;
  std::size_t begin = 0;
  // Using <= means a last line with no newline is still visited; a trailing newline produces one
  // empty line, which is skipped.
  while (begin <= vs_surface_code.size()) {
    std::size_t end = vs_surface_code.find('\n', begin);
    if (end == std::string_view::npos) end = vs_surface_code.size();
    const std::string_view line = vs_surface_code.substr(begin, end - begin);
    begin = end + 1;
    // The trimmed text is only used for the tests; the untrimmed line is rewritten so that
    // dedent_block sees the original indentation.
    const std::string_view trimmed = jtf::trim_unicode_whitespace(line);
    if (trimmed.empty()) continue;
    if (std::any_of(std::begin(kVsBridgePrefixes), std::end(kVsBridgePrefixes),
                    [&](std::string_view prefix) { return trimmed.starts_with(prefix); })) {
      continue;
    }
    std::string rewritten = rewrite_input_aliases(line);
    for (const auto& [text, replacement] : kVsOutputs) {
      if (rewritten.find(text) != std::string::npos) rewritten = replace_all(rewritten, text, replacement);
    }
    // `any` keeps a newline from leading the result when earlier lines were dropped.
    if (any) joined += '\n';
    joined += rewritten;
    any = true;
  }
  return dedent_block(joined);
}

// The Bloom pass wins over the shading model: pass "Bloom" with model "Unlit" still writes
// output.SMP_BLOOM_COLOR.
std::string_view ps_base_color_target(std::string_view pass_name, std::string_view shading_model) {
  if (pass_name == "Bloom") return "output.SMP_BLOOM_COLOR";
  if (shading_model == "Unlit" || shading_model == "Unlit_Soft_Particle") return "output.SMP_CUSTOM_COLOR";
  return "output.SMP_DIFFUSE";
}

std::string build_ps_runtime_code(std::string_view ps_surface_code, std::string_view base_color_target,
                                  bool bloom_pass) {
  std::string code = rewrite_input_aliases(ps_surface_code);
  code = replace_all(code, "surface.baseColor", base_color_target);
  // surface.normalTS has to stay before surface.normal, or "surface.normalTS" would become
  // "output.SMP_NORMALTS".
  for (const auto& [text, replacement] : kPsOutputs) {
    if (code.find(text) != std::string::npos) code = replace_all(code, text, replacement);
  }
  // Only the exact text "surface.emissive =" is matched; outside Bloom it adds to the base colour,
  // so "surface.emissive = e;" becomes "output.SMP_DIFFUSE += e;" for a lit model.
  const std::string emissive_target =
      bloom_pass ? std::string("output.SMP_BLOOM_COLOR =") : fmt::format("{} +=", base_color_target);
  code = replace_all(code, "surface.emissive =", emissive_target);
  return dedent_block(code);
}

// Both stages always need UV0, WorldNormal and WorldPosition. PS extras come from a plain
// substring search anywhere in the text, so "bitangentWS" also matches "tangentWS" and adds both
// WorldTangent and WorldBinormal.
SurfacePassRequires infer_pass_requires(std::string_view search_text) {
  SurfacePassRequires requires_;
  requires_.vs = {"UV0", "WorldNormal", "WorldPosition"};
  requires_.ps = requires_.vs;
  if (search_text.find("viewDirWS") != std::string_view::npos) requires_.ps.push_back("ViewDir");
  if (search_text.find("tangentWS") != std::string_view::npos) requires_.ps.push_back("WorldTangent");
  if (search_text.find("bitangentWS") != std::string_view::npos) requires_.ps.push_back("WorldBinormal");
  // With viewDirWS present, PS becomes UV0, ViewDir, WorldNormal, WorldPosition.
  sort_unique(requires_.vs);
  sort_unique(requires_.ps);
  return requires_;
}

std::string surface_source_hash(std::string_view source) {
  std::uint64_t hash = kSourceHashBasis;
  for (const char c : source) {
    // Bytes are taken as unsigned, so bytes above 0x7F hash the same whatever the signedness of
    // char.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return fmt::format("fnv1a64:{:016x}", hash);
}

std::string format_compiled_at(const std::tm& local_time, long utc_offset_seconds, int milliseconds) {
  const char sign = utc_offset_seconds < 0 ? '-' : '+';
  // The minutes come from the absolute offset: -16200 s gives "-04:30", 0 gives "+00:00", and
  // leftover seconds are dropped.
  const long offset_minutes = std::labs(utc_offset_seconds) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", local_time.tm_year + 1900,
                     local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min,
                     local_time.tm_sec, milliseconds, sign, offset_minutes / 60, offset_minutes % 60);
}

std::string local_compiled_at_now() {
  const auto now = std::chrono::system_clock::now();
  const auto since_epoch = now.time_since_epoch();
  // Flooring instead of truncating keeps the millisecond remainder in 0..999 even before the
  // epoch.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const int milliseconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count());
  const std::time_t whole_seconds = static_cast<std::time_t>(seconds.count());
  std::tm local_time{};
  localtime_r(&whole_seconds, &local_time);
  // tm_gmtoff is the offset east of UTC in force at that instant, so daylight saving is reflected.
  return format_compiled_at(local_time, local_time.tm_gmtoff, milliseconds);
}

// Takes the document by value because it fills in groups and VS code and moves members into the
// package.
ToolResult<MaterialSurfacePackage> build_surface_package(std::string_view source, SurfaceDocument document,
                                                         std::vector<SurfacePackageDiagnostic>& diagnostics) {
  // With no groups authored, one "Default" group lists every property in table order.
  if (document.groups.empty()) {
    SurfaceGroupInfo group{"Default", {}};
    for (const SurfaceParameterSpec& spec : document.properties) group.parameters.push_back(spec.name);
    document.groups.push_back(std::move(group));
  }

  MaterialSurfacePackage package;
  const MsfTextMap& tags = document.tags;
  package.shading_model = std::string(tag_shading_model(tags));
  package.material_effect_type = std::string(tag_material_effect(tags));
  const std::string* usage = find_tag(tags, "MaterialUsage");
  package.material_usage = usage ? split_trimmed_list(*usage) : std::vector<std::string>{"StaticModel"};
  const std::string* render_passes = find_tag(tags, "SupportedRenderPass");
  package.supported_render_pass =
      render_passes ? split_trimmed_list(*render_passes) : std::vector<std::string>{"Forward"};
  package.render_queue = read_tag_integer(find_tag(tags, "RenderQueue")).value_or(1000);
  package.sort_key = read_tag_integer(find_tag(tags, "SortKey")).value_or(100);
  // An explicit SupportBloom wins: " Yes" gives true, while any other value such as "2" gives
  // false; without the tag, bloom follows whether "Bloom" is a supported pass.
  if (const std::string* bloom = find_tag(tags, "SupportBloom")) {
    const std::string value = jtf::ascii_lower(jtf::trim_unicode_whitespace(*bloom));
    package.support_bloom = value == "1" || value == "on" || value == "yes" || value == "true";
  } else {
    const auto& passes = package.supported_render_pass;
    package.support_bloom = std::find(passes.begin(), passes.end(), "Bloom") != passes.end();
  }
  package.parameter_table = document.properties;

  // The lint runs before any pass is processed, so its findings come ahead of every builder
  // warning.
  lint_surface_document(document, diagnostics);

  for (SurfacePassSource& pass : document.passes) {
    // Returns at once without a package; the diagnostics gathered so far stay in the caller's
    // vector.
    if (!pass.ps_code) {
      return tool_error(ToolError::invalid_input(fmt::format("SurfacePass \"{}\" is missing a PS block", pass.name)));
    }
    if (!pass.vs_code) {
      add_warning(diagnostics, "surface.normalize.inject_default_vs",
                  fmt::format("SurfacePass '{}' omitted VS; a conservative default VS surface bridge was injected.",
                              pass.name));
      pass.vs_code = std::string(kDefaultVsSurfaceBridge);
    }
    // One record per pass, stored by name; a later pass with the same name overwrites the earlier
    // record.
    SurfacePassPackage record;
    if (pass.requires_) {
      record.requires_ = std::move(*pass.requires_);
    } else {
      add_warning(diagnostics, "surface.normalize.derive_requires",
                  fmt::format("SurfacePass '{}' omitted Requires; conservative requires were inferred from VS/PS usage.",
                              pass.name));
      // VS and PS are searched together, so a name used in either stage adds to the PS
      // requirements.
      record.requires_ = infer_pass_requires(*pass.vs_code + "\n" + *pass.ps_code);
    }
    // Runtime code is derived from the dedented surface code.
    record.vs_surface_code = dedent_block(*pass.vs_code);
    record.ps_surface_code = dedent_block(*pass.ps_code);
    record.vs_runtime_code = build_vs_runtime_code(record.vs_surface_code);
    record.ps_runtime_code = build_ps_runtime_code(
        record.ps_surface_code, ps_base_color_target(pass.name, package.shading_model), pass.name == "Bloom");
    package.passes[pass.name] = std::move(record);
  }

  // Warns once per listed pass that has no source, for example the default Forward when only a
  // Bloom pass is authored; a repeated entry warns again.
  for (const std::string& render_pass : package.supported_render_pass) {
    if (package.passes.contains(render_pass)) continue;
    add_warning(diagnostics, "surface.normalize.missing_pass_source",
                fmt::format("SupportedRenderPass contains '{}' but no matching SurfacePass block was authored.",
                            render_pass));
  }

  package.format = std::string(kSurfacePackageFormat);
  package.compiled_at = local_compiled_at_now();
  package.source_hash = surface_source_hash(source);
  package.template_name = std::move(document.shader_name);
  package.render_state = std::move(document.render_state);
  package.group_infos = std::move(document.groups);
  package.custom_funcs = std::move(document.custom_funcs);
  package.diagnostics = diagnostics;
  // compiled_at differs on every build, while source_hash depends only on the raw source text.
  return package;
}

}  // namespace kesto
