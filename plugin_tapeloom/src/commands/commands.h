#pragma once
// The four commands the plug-in registers with the host.

#include <string>

#include "commands/host_services.h"
#include "json_core/json.h"

namespace tapeloom {

// The `path` member, trimmed of Unicode white space; blank or missing fails.
PluginOutcome<std::string> required_path(const jsoncore::Json& args);

PluginOutcome<jsoncore::Json> list_recents(const jsoncore::Json& args, const HostContext& host);
PluginOutcome<jsoncore::Json> load_story(const jsoncore::Json& args, const HostContext& host);
// Takes the arguments over: the story member is written without a copy.
PluginOutcome<jsoncore::Json> save_story(jsoncore::Json args, const HostContext& host);
PluginOutcome<jsoncore::Json> remove_recent(const jsoncore::Json& args, const HostContext& host);

}  // namespace tapeloom
