/*
 * Forwards each field of the material_create_instance argument record, unchanged, to
 * create_instance.
 */
#include "instance_creator/create_instance_tool.h"

namespace kesto {

ToolResult<CreateInstanceResult> run_create_instance(const CreateInstanceArgs& args) {
  return create_instance(args.template_path, args.instance_path, args.sub_material_name, args.parameter_overrides,
                         args.overwrite);
}

}  // namespace kesto
