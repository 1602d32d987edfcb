#pragma once
// The AST payload read straight from a template's text: a streaming/on-demand
// parse of that one member, as simdjson's On Demand reads only what its
// caller asks for. Its plain twin is read_material_ast on the template's
// document (ast_payload.h). Reached through load_template_with_ast
// (template_ast_loader.h); the payload tests also call it to compare the two.

#include <optional>

#include "hlsl_exporter/ast_payload.h"
#include "json_text_files/member_reader.h"

namespace kesto {

// The member reader for Shader -> MaterialSurface -> AST. `out` receives the
// records when the payload has the usual shape (records as objects) and is
// valid; otherwise the reader declines, `out` is none, and the payload is
// left to the document, which gives the verdict and the message. Offered a
// later payload of the same template, it answers for that one, as the
// document does. It must not outlive `out`.
jtf::MemberReader ast_text_member_reader(std::optional<AstRoot>& out);

}  // namespace kesto
