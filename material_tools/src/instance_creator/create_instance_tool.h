#pragma once
// The material_create_instance handler: its argument record handed to
// create_instance.

#include "common/tool_error.h"
#include "instance_creator/instance_creator.h"
#include "tool_args/tool_args.h"

namespace kesto {

ToolResult<CreateInstanceResult> run_create_instance(const CreateInstanceArgs& args);

}  // namespace kesto
