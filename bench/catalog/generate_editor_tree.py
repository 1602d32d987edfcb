#!/usr/bin/env python3
"""Writes a material-editor-like source tree for the node catalog benchmark.

About 20,000 source files (h, cc, cpp, hpp) of about 10 kB each (~200 MB), a
few hundred registrations in both source forms, about one file in a hundred
in UTF-16 (both byte orders), and some files that the catalog passes over.
The tree is the same for the same seed.

Usage: generate_editor_tree.py OUTPUT_DIR [FILE_COUNT] [SEED]
"""

import os
import random
import sys

EXTENSIONS = ["h", "cc", "cpp", "hpp"]
GROUPS = ["Math", "Texture", "Utility", "Constant", "Coordinates", "Vector", "Parameter", "Custom"]

FILLER = [
    "#include <vector>",
    "#include \"material_editor/graph_node.h\"",
    "namespace material_editor {",
    "}  // namespace material_editor",
    "// Expression nodes are registered once, when the editor starts.",
    "static float Saturate(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }",
    "void GraphExpressionNode::Refresh() { for (auto& pin : m_inputs) pin.Invalidate(); }",
    "  const std::string& name = Expression->GetName();",
    "  if (m_connections.empty()) return false;",
    "  result.push_back(CompileInput(compiler, Inputs[index], \"float4\"));",
    "  // TODO: share the code path with the preview renderer.",
    "  for (int i = 0; i < count; ++i) { total += weights[i] * values[i]; }",
    "class ExpressionCompiler;  // forward declaration",
    "  m_expression = ExpressionFactory::Instance().Create(className);",
    "  UpdateRegisteredExpressions(factory);  // no registration here",
    "  DECLARE_EXPRESSION_STATS(nodes, count);",
    "  return std::make_unique<GraphNodeDescription>(desc);",
    "\tstd::uint32_t hash = HashCombine(seed, static_cast<std::uint32_t>(id));",
    "  /* \u540d\u79f0/VarName is shown in the property panel */",
    "  const char* label = u8\"\u989c\u8272\";",
]


def filler_block(rng, size):
    lines = []
    length = 0
    while length < size:
        line = rng.choice(FILLER)
        lines.append(line)
        length += len(line) + 1
    return "\n".join(lines) + "\n"


def registration(rng, index):
    group = rng.choice(GROUPS)
    name = f"Node{index}"
    if rng.random() < 0.7:
        prefix = rng.choice(["u8", "u"])
        return f'  ExpressionFactory::RegisterExpression("{name}Expression", {prefix}"{group}/{name}");\n'
    literal = rng.choice([f'u8"{group}/{name}"', f'"{group}/{name}"', f"{group}{name}"])
    return f"DECLARE_EXPRESSION({name}Expression, {literal})\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 11)
    # Pre-built blocks keep generation quick; files mix them at random.
    blocks = [filler_block(rng, rng.randint(6000, 14000)) for _ in range(64)]
    registrations = 0
    for index in range(count):
        module = f"module{index % 20:02d}"
        sub = f"part{(index // 20) % 10}"
        folder = os.path.join(out, "Editor", module, sub)
        os.makedirs(folder, exist_ok=True)
        text = rng.choice(blocks)
        if index % 50 == 0:
            cut = len(text) // 2
            extra = "".join(registration(rng, registrations + k) for k in range(rng.randint(1, 3)))
            registrations += extra.count("\n")
            text = text[:cut] + "\n" + extra + text[cut:]
        ext = EXTENSIONS[index % len(EXTENSIONS)]
        path = os.path.join(folder, f"File{index}.{ext}")
        if index % 97 == 0:
            data = (b"\xff\xfe" + text.encode("utf-16-le")) if index % 2 else (b"\xfe\xff" + text.encode("utf-16-be"))
        else:
            data = text.encode("utf-8")
        with open(path, "wb") as f:
            f.write(data)
        if index % 40 == 0:
            with open(os.path.join(folder, f"Notes{index}.txt"), "w", encoding="utf-8") as f:
                f.write(registration(rng, 10**6 + index))
    print(f"{count} source files, {registrations} registrations, in {out}")


if __name__ == "__main__":
    main()
