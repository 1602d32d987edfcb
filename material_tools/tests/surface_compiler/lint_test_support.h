/*
 * Builds small in-memory SurfaceDocument values for the lint tests and runs lint_surface_document
 * on them, returning each diagnostic as "severity code: message". property, pass and document fill
 * in defaults, so a test states only the fields it checks: a visible parameter labelled "Label"
 * with default 1 and no range, a pass with a one-line pixel body and no vertex body, and a
 * document named "S" with one Forward pass.
 */
#pragma once
// Small documents for the lint tests, built field by field.

#include <string>
#include <vector>

#include <fmt/core.h>

#include "surface_compiler/surface_document.h"
#include "surface_compiler/surface_lint.h"

namespace kesto::testing {

inline SurfaceParameterSpec property(std::string name, std::string type, bool visible = true,
                                     std::string label = "Label") {
  return SurfaceParameterSpec{std::move(name), std::move(label), std::move(type), jtf::Json(1), visible,
                              std::nullopt, std::nullopt};
}

inline SurfacePassSource pass(std::string name, std::optional<std::string> ps = "surface.baseColor = 1;",
                              std::optional<std::string> vs = std::nullopt) {
  return SurfacePassSource{std::move(name), std::nullopt, std::move(vs), std::move(ps)};
}

inline SurfaceDocument document(MsfTextMap tags, std::vector<SurfaceParameterSpec> properties = {},
                                std::vector<SurfacePassSource> passes = {pass("Forward")}) {
  SurfaceDocument doc;
  doc.shader_name = "S";
  doc.tags = std::move(tags);
  doc.properties = std::move(properties);
  doc.passes = std::move(passes);
  return doc;
}

// Every finding as "severity code: message".
inline std::vector<std::string> lint(const SurfaceDocument& doc) {
  std::vector<SurfacePackageDiagnostic> diagnostics;
  lint_surface_document(doc, diagnostics);
  std::vector<std::string> lines;
  for (const SurfacePackageDiagnostic& d : diagnostics) {
    // A failure is also recorded if a diagnostic carries a line or column, which these documents
    // built in memory are not expected to have.
    EXPECT_FALSE(d.line.has_value() || d.column.has_value());
    lines.push_back(fmt::format("{} {}: {}", d.severity, d.code, d.message));
  }
  return lines;
}

}  // namespace kesto::testing
