/*
 * Builds the parameters section of a template parse summary from the raw TemplateParameters and
 * GroupInfos elements. Three passes produce: the flat exported list with each parameter's group;
 * the declared groups with their listed names; and the exported parameters rearranged under each
 * group, plus a trailing NoneGroup bucket for parameters that no group lists. Missing or
 * non-string members read as empty text throughout. The field tables at the end fix the key order
 * of the JSON value.
 */
#include "template/parameter_summary.h"

#include <map>
#include <set>
#include <string_view>

#include "json_text_files/json.h"
#include "json_text_files/json_key_path.h"
#include "json_text_files/typed_record.h"

namespace kesto {
namespace {

// An absent or non-string member reads as the empty text.
std::string_view string_member(const jtf::Json& object, std::string_view key) {
  const std::string* member = jtf::json_string_member(&object, key);
  return member != nullptr ? std::string_view(*member) : std::string_view{};
}

// Calls `visit` with each string element of the group's `Parameters`, in order.
template <class Visit>
void for_each_listed_name(const jtf::Json& group, Visit&& visit) {
  // A missing or non-array Parameters member gives an empty span, so such a group lists nothing.
  for (const auto& element : jtf::json_array_elements(jtf::json_member(&group, "Parameters"))) {
    if (element.is_string()) visit(element.get_ref<const std::string&>());
  }
}

}  // namespace

ParametersSummary summarize_parameters(std::span<const jtf::Json> template_parameters,
                                       std::span<const jtf::Json> group_infos,
                                       bool include_parameter_defaults) {
  // Group of each listed name; a later listing overrides an earlier one.
  std::map<std::string, std::string, std::less<>> group_of_name;
  for (const auto& group : group_infos) {
    const std::string* group_name = jtf::json_string_member(&group, "GroupName");
    // A group without a string GroupName assigns its members to NoneGroup here, while the groups
    // and grouped_exported lists below show that group's name as empty text.
    const std::string_view name_of_group = group_name != nullptr ? std::string_view(*group_name) : kNoneGroup;
    // Map assignment lets the last group that lists a name win: with groups A=[x] then B=[x], x
    // belongs to B.
    for_each_listed_name(group, [&](const std::string& name) { group_of_name[name] = name_of_group; });
  }

  ParametersSummary summary;
  summary.exported.reserve(template_parameters.size());
  for (const auto& element : template_parameters) {
    ExportedParameterSummary parameter;
    parameter.name = string_member(element, "Name");
    parameter.export_name = string_member(element, "ExportName");
    parameter.type = string_member(element, "Type");
    parameter.comment = string_member(element, "Comment");
    if (include_parameter_defaults) {
      // Only a present Value is copied; otherwise default_value stays a null Json.
      if (const jtf::Json* value = jtf::json_member(&element, "Value")) parameter.default_value = *value;
    }
    const auto found = group_of_name.find(parameter.name);
    // A name that no group lists falls back to NoneGroup.
    parameter.group = found != group_of_name.end() ? found->second : std::string(kNoneGroup);
    summary.exported.push_back(std::move(parameter));
  }

  summary.groups.reserve(group_infos.size());
  for (const auto& group : group_infos) {
    ParameterGroupSummary entry;
    entry.group_name = string_member(group, "GroupName");
    for_each_listed_name(group, [&](const std::string& name) { entry.parameter_names.push_back(name); });
    summary.groups.push_back(std::move(entry));
  }

  // Later parameters of the same name replace earlier ones in the lookup.
  std::map<std::string_view, std::size_t> exported_by_name;
  // With two parameters both named p at indices 0 and 2, p maps to 2.
  for (std::size_t i = 0; i < summary.exported.size(); ++i) exported_by_name[summary.exported[i].name] = i;

  std::set<std::string, std::less<>> seen_in_groups;
  // The extra slot is for the trailing NoneGroup bucket.
  summary.grouped_exported.reserve(group_infos.size() + 1);
  for (const auto& group : group_infos) {
    GroupedExportedParameters entry;
    entry.group_name = string_member(group, "GroupName");
    for_each_listed_name(group, [&](const std::string& name) {
      seen_in_groups.insert(name);
      const auto found = exported_by_name.find(name);
      // Each group gets its own copy of the matching parameter. A listed name with no exported
      // parameter is still marked as seen but adds nothing, and a name listed by two groups
      // appears in both.
      if (found != exported_by_name.end()) entry.parameters.push_back(summary.exported[found->second]);
    });
    summary.grouped_exported.push_back(std::move(entry));
  }

  GroupedExportedParameters ungrouped{std::string(kNoneGroup), {}};
  for (const auto& parameter : summary.exported) {
    if (!seen_in_groups.contains(parameter.name)) ungrouped.parameters.push_back(parameter);
  }
  // The NoneGroup bucket is appended only when it has members, so grouped_exported holds either as
  // many entries as group_infos or one more.
  if (!ungrouped.parameters.empty()) summary.grouped_exported.push_back(std::move(ungrouped));
  return summary;
}

jtf::Json serialize_parameters_summary(const ParametersSummary& summary) { return jtf::to_json_value(summary); }

}  // namespace kesto

const std::vector<jtf::FieldDesc<kesto::ExportedParameterSummary>>&
jtf::RecordDecl<kesto::ExportedParameterSummary>::fields() {
  using R = kesto::ExportedParameterSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("name", &R::name),
      required_field("export_name", &R::export_name),
      required_field("type", &R::type),
      required_field("default_value", &R::default_value),
      required_field("group", &R::group),
      required_field("comment", &R::comment),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ParameterGroupSummary>>&
jtf::RecordDecl<kesto::ParameterGroupSummary>::fields() {
  using R = kesto::ParameterGroupSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("group_name", &R::group_name),
      required_field("parameter_names", &R::parameter_names),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::GroupedExportedParameters>>&
jtf::RecordDecl<kesto::GroupedExportedParameters>::fields() {
  using R = kesto::GroupedExportedParameters;
  static const std::vector<FieldDesc<R>> f = {
      required_field("group_name", &R::group_name),
      required_field("parameters", &R::parameters),
  };
  return f;
}

const std::vector<jtf::FieldDesc<kesto::ParametersSummary>>& jtf::RecordDecl<kesto::ParametersSummary>::fields() {
  using R = kesto::ParametersSummary;
  static const std::vector<FieldDesc<R>> f = {
      required_field("exported", &R::exported),
      required_field("groups", &R::groups),
      required_field("grouped_exported", &R::grouped_exported),
  };
  return f;
}
