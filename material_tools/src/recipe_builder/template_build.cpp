#include "recipe_builder/template_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "instance_creator/instance_creator.h"
#include "json_text_files/files.h"
#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/paths.h"
#include "json_text_files/typed_record.h"
#include "recipe_builder/recipe_document.h"
#include "recipe_builder/seed_remap.h"
#include "template/template_loader.h"

namespace kesto {

namespace {

jtf::Json render_state_object(const RecipeRenderState& state) {
  jtf::Json out = jtf::Json::object();
  out["AlphaBlendEnable"] = state.alpha_blend_enable;
  out["SrcBlendFactor"] = state.src_blend_factor;
  out["DstBlendFactor"] = state.dst_blend_factor;
  out["AlphaTestEnable"] = state.alpha_test_enable;
  out["AlphaTestReference"] = state.alpha_test_reference;
  out["DepthTestEnable"] = state.depth_test_enable;
  out["DepthTestFunction"] = state.depth_test_function;
  out["DepthWriteEnable"] = state.depth_write_enable;
  out["CullMode"] = state.cull_mode;
  return out;
}

// The keys that the recipe sets outright. They are written after the slot
// remap, so no renaming can reach them.
void write_recipe_keys(jtf::Json& document, const EffectStackRecipe& recipe) {
  const RecipeCore& core = recipe.core;
  document["name"] = recipe.template_.name;
  document["materialname"] = recipe.template_.name;

  const auto global_settings = document.find("Globalsetting");
  if (global_settings != document.end() && global_settings->is_object()) {
    set_global_setting(*global_settings, "RenderQueue", core.render_queue);
    set_global_setting(*global_settings, "SortKey", core.sort_key);
    jtf::Json bloom = jtf::Json::object();
    bloom["Name"] = "EnableBloom";
    bloom["Type"] = "bool";
    bloom["Value"] = core.support_bloom;
    (*global_settings)["EnableBloom"] = std::move(bloom);
  }

  jtf::Json& shader = document["Shader"];
  shader["RenderQueue"] = core.render_queue;
  shader["SortKey"] = core.sort_key;
  shader["MaterialUsage"] = jtf::to_json_value(core.material_usage);
  shader["SupportedRenderPass"] = jtf::to_json_value(core.supported_render_pass);
  shader["MaterialEffectType"] = core.material_effect;

  jtf::Json& surface = shader["MaterialSurface"];
  surface["ShadingModel"] = core.shading_model;
  surface["RenderState"] = render_state_object(recipe.render_state);
}

bool same_identity(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Where a write to `path` lands: every symbolic link on the way followed,
// folders and the last name alike, and a link that leads nowhere yet followed
// too, for a write through it creates its target. What does not exist yet is
// taken as written. None when that cannot be told (a loop of links, a folder
// that cannot be read): the caller then compares less.
std::optional<std::string> where_writes_land(const std::string& path) {
  std::error_code error;
  std::filesystem::path start(path);
  if (start.is_relative()) start = std::filesystem::current_path(error) / start;
  if (error) return std::nullopt;
  // Names still to walk, the next one last.
  std::vector<std::string> pending;
  const auto push_front = [&pending](const std::filesystem::path& names) {
    std::vector<std::string> parts;
    for (const auto& part : names.relative_path()) parts.push_back(part.string());
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_front(start);
  std::string reached = "/";  // never holds a link, so ".." is its parent
  int links_followed = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      reached = std::filesystem::path(reached).parent_path().string();
      continue;
    }
    const std::string next = reached == "/" ? "/" + name : reached + "/" + name;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT) return std::nullopt;
      // Nothing beyond exists: the rest is created as it is named.
      std::filesystem::path rest(next);
      while (!pending.empty()) {
        rest /= pending.back();
        pending.pop_back();
      }
      return rest.lexically_normal().string();
    }
    if (!S_ISLNK(info.st_mode)) {
      reached = next;
      continue;
    }
    if (++links_followed > 40) return std::nullopt;
    std::string target(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (target.starts_with('/')) reached = "/";
    push_front(target);
  }
  return reached;
}

// Whether two paths lead to one file: the same text once "." and ".." are
// taken out, the same place once every link is followed (dangling links and
// linked folders included), the same existing file, or, while a file is not
// there yet, the same name in the same folder.
bool names_one_file(const std::string& a, const std::string& b) {
  if (a == b || std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal()) {
    return true;
  }
  if (jtf::path_has_nul(a) || jtf::path_has_nul(b)) return false;
  const auto landing_a = where_writes_land(a);
  const auto landing_b = where_writes_land(b);
  if (landing_a && landing_b && *landing_a == *landing_b) return true;
  if (jtf::metadata_readable(a) && jtf::metadata_readable(b)) return same_identity(a, b);
  const std::string& resolved_a = landing_a ? *landing_a : a;
  const std::string& resolved_b = landing_b ? *landing_b : b;
  const auto name_a = jtf::path_file_name(resolved_a);
  const auto name_b = jtf::path_file_name(resolved_b);
  if (!name_a || !name_b || *name_a != *name_b) return false;
  const auto folder = [](const std::string& path) {
    const std::string parent(jtf::path_parent(path).value_or(""));
    return parent.empty() ? std::string(".") : parent;
  };
  return same_identity(folder(resolved_a), folder(resolved_b));
}

ToolResult<BuildTemplateResult> same_file_refusal(const std::string& instance_path) {
  return tool_error(ToolError::invalid_input(
      fmt::format("default_instance_path names the template output itself: {}", instance_path)));
}

BuildTemplateResult unbuilt_result(BuilderCapability capability, std::vector<ToolMessage> warnings,
                                   std::vector<ToolMessage> errors) {
  BuildTemplateResult result;
  result.capability = std::move(capability);
  result.warnings = std::move(warnings);
  result.errors = std::move(errors);
  return result;
}

}  // namespace

void set_global_setting(jtf::Json& global_settings, std::string_view key, std::int64_t value) {
  jtf::Json entry = jtf::Json::object();
  entry["Name"] = key;
  entry["Type"] = "int";
  entry["Value"] = value;
  global_settings[std::string(key)] = std::move(entry);
}

ToolResult<BuildTemplateResult> run_build_template(const BuildTemplateArgs& args) {
  std::optional<jtf::Json> seed;
  auto validated = validate_recipe(args.recipe, args.workspace_root, &seed);
  if (!validated) return tool_error(std::move(validated).error());
  ValidationReport& report = *validated;
  if (!report.errors.empty()) {
    return unbuilt_result(std::move(report.capability), std::move(report.warnings), std::move(report.errors));
  }

  auto typed = jtf::read_record<EffectStackRecipe>(report.normalized_recipe);
  if (!typed) {
    return tool_error(ToolError::invalid_input("normalized recipe parse failed: " + typed.error().display()));
  }
  const EffectStackRecipe& recipe = *typed;
  const RecipeTemplate& tmpl = recipe.template_;

  // A recipe without errors has been through the seed stage, which read the
  // seed already; reading it again could meet another file.
  if (!seed) {
    auto read = read_template_file(tmpl.seed_template);
    if (!read) return tool_error(std::move(read).error());
    seed = std::move(*read);
  }
  jtf::Json& document = *seed;
  if (!document.is_object()) return tool_error(ToolError::invalid_input("built template root is not an object"));
  // Checked before the remap, so that these come first; written after it.
  const jtf::Json* shader = jtf::json_object_member(&document, "Shader");
  if (shader == nullptr) {
    return tool_error(ToolError::invalid_input("seed .mtp Shader payload is missing"));
  }
  if (jtf::json_object_member(shader, "MaterialSurface") == nullptr) {
    return tool_error(ToolError::invalid_input("seed .mtp Shader.MaterialSurface payload is missing"));
  }
  if (auto remapped = remap_template_parameters(document, recipe.parameters); !remapped) {
    return tool_error(std::move(remapped).error());
  }
  write_recipe_keys(document, recipe);
  if (auto rebuilt = rebuild_group_infos(document, recipe); !rebuilt) return tool_error(std::move(rebuilt).error());

  const std::string& output_path = tmpl.output_path;
  // The instance would be written over the template just built, and the
  // result would report a template that the file no longer holds.
  if (tmpl.create_default_instance && tmpl.default_instance_path &&
      names_one_file(*tmpl.default_instance_path, output_path)) {
    return same_file_refusal(*tmpl.default_instance_path);
  }
  const std::string parent(jtf::path_parent(output_path).value_or(""));
  if (auto created = jtf::create_folders(parent); !created) {
    return tool_error(ToolError::io(fmt::format("create output directory '{}': {}", parent, created.error())));
  }

  if (jtf::metadata_readable(output_path) && !recipe.build.overwrite_existing) {
    BuildTemplateResult result = unbuilt_result(seed_remap_capability(), std::move(report.warnings), {});
    result.template_path = output_path;
    result.errors.push_back(
        {"build.output_exists",
         fmt::format("Output template already exists: {}; set build.overwrite_existing=true to replace it.",
                     output_path)});
    return result;
  }

  // The engine's loader takes the file as it stands: no line feed after the
  // closing brace. The text goes to the file as it is written, never whole
  // in memory, and is measured only where the write needs its length first.
  const jtf::StreamedContent text{std::nullopt, [&document](const jtf::PutPiece& put) {
                                    jtf::write_pretty_pieces(document, put);
                                  }};
  if (auto written = jtf::write_whole_file(output_path, text); !written) {
    return tool_error(ToolError::io(fmt::format("write template '{}': {}", output_path, written.error())));
  }

  BuildTemplateResult result = unbuilt_result(seed_remap_capability(), std::move(report.warnings), {});
  if (tmpl.create_default_instance) {
    if (!tmpl.default_instance_path) {
      return tool_error(ToolError::invalid_input("default_instance_path missing after validation"));
    }
    // Both files may exist now; a link or a second name that appeared since
    // the check above must not let the instance replace the template.
    if (same_identity(*tmpl.default_instance_path, output_path)) return same_file_refusal(*tmpl.default_instance_path);
    auto instance = create_instance(output_path, *tmpl.default_instance_path, /*sub_material_name=*/"", {},
                                    recipe.build.overwrite_existing);
    if (!instance) return tool_error(std::move(instance).error());
    for (auto& warning : instance->warnings) result.warnings.push_back(std::move(warning));
    result.instance_path = *tmpl.default_instance_path;
  }

  result.ok = true;
  result.template_path = output_path;
  result.generated_template = std::move(document);
  return result;
}

jtf::Result<jtf::Json, std::string> serialize_build_template_result(BuildTemplateResult&& result) {
  return jtf::to_json_value(std::move(result));
}

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::BuildTemplateResult>>& jtf::RecordDecl<kesto::BuildTemplateResult>::fields() {
  using R = kesto::BuildTemplateResult;
  // The paths and the generated template are written as null when there are none.
  static const std::vector<FieldDesc<R>> f = {
      required_field("schema", &R::schema),
      required_field("ok", &R::ok),
      required_field("template_path", &R::template_path),
      required_field("instance_path", &R::instance_path),
      required_field("review_report_path", &R::review_report_path),
      required_field("capability", &R::capability),
      required_field("generated_template", &R::generated_template),
      required_field("warnings", &R::warnings),
      required_field("errors", &R::errors),
  };
  return f;
}
