#pragma once
// The four commands the plug-in registers with the host.

#include <string>

#include "commands/host_services.h"
#include "json_text_files/json_fwd.h"

namespace tapeloom {

// The `path` member, trimmed of Unicode white space; blank or missing fails.
PluginOutcome<std::string> required_path(const jtf::Json& args);

PluginOutcome<jtf::Json> list_recents(const jtf::Json& args, const HostContext& host);
PluginOutcome<jtf::Json> load_story(const jtf::Json& args, const HostContext& host);
// Takes the arguments over: the story member is written without a copy.
PluginOutcome<jtf::Json> save_story(jtf::Json args, const HostContext& host);
PluginOutcome<jtf::Json> remove_recent(const jtf::Json& args, const HostContext& host);

}  // namespace tapeloom
