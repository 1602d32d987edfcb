#pragma once
// The `parameters` section of the parse summary: exported parameters, the
// declared groups, and the exported parameters arranged by group.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_text_files/json.h"
#include "json_text_files/record_decl.h"

namespace kesto {

// The one group name the tool makes up: parameters that no group lists.
inline constexpr std::string_view kNoneGroup = "NoneGroup";

struct ExportedParameterSummary {
  std::string name;
  std::string export_name;
  std::string type;  // as stored, not normalised
  jtf::Json default_value;  // null unless defaults were asked for and `Value` exists
  std::string group;
  std::string comment;
};

struct ParameterGroupSummary {
  std::string group_name;
  std::vector<std::string> parameter_names;
};

struct GroupedExportedParameters {
  std::string group_name;
  std::vector<ExportedParameterSummary> parameters;
};

struct ParametersSummary {
  std::vector<ExportedParameterSummary> exported;
  std::vector<ParameterGroupSummary> groups;
  std::vector<GroupedExportedParameters> grouped_exported;
};

// `template_parameters` and `group_infos` are the elements of the root's
// `TemplateParameters` and `GroupInfos` arrays (empty when absent).
ParametersSummary summarize_parameters(std::span<const jtf::Json> template_parameters,
                                       std::span<const jtf::Json> group_infos,
                                       bool include_parameter_defaults);

jtf::Json serialize_parameters_summary(const ParametersSummary& summary);

}  // namespace kesto

JTF_DECLARE_RECORD(kesto, ExportedParameterSummary);
JTF_DECLARE_RECORD(kesto, ParameterGroupSummary);
JTF_DECLARE_RECORD(kesto, GroupedExportedParameters);
JTF_DECLARE_RECORD(kesto, ParametersSummary);
