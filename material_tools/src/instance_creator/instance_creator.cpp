#include "instance_creator/instance_creator.h"

namespace kesto {

ToolResult<CreateInstanceResult> create_instance(const CreateInstanceArgs& /*args*/) {
  return tool_error(ToolError::invalid_input("material_create_instance is not available yet in this build"));
}

}  // namespace kesto
