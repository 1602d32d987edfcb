#!/usr/bin/env python3
"""Writes a legacy .mtp template whose material-surface AST is large.

Usage: generate_large_template.py SCALE OUTPUT

At scale 1 the AST holds 4 render passes with 400 statements per stage
(3200 statements, about 40000 nodes); everything grows linearly with SCALE:
statements, name-table and value-table entries, locals, unassigned variables
and custom functions.
"""
import json
import random
import sys

PASSES = 4
STATEMENTS_PER_STAGE = 400
LOCALS = 150
FREE_VARIABLES = 60
VALUES = 100
FUNCTIONS = 20


def build(scale: int) -> dict:
    rng = random.Random(1234)
    names = []
    locals_ = []
    for i in range(LOCALS * scale):
        locals_.append(len(names))
        names.append({"type": rng.choice(["float", "float2", "float3", "float4"]), "name": f"Local{i}"})
    free = []
    for i in range(FREE_VARIABLES * scale):
        free.append(len(names))
        names.append({"type": rng.choice(["float", "float3", "float4"]), "name": f"Input{i}"})
    builtins = []
    for member in ["built_in_MSP_UV0.xy", "built_in_MSP_Normal", "built_in_MSP_WorldPosition",
                   "built_in_SMP_BaseColor.rgb", "built_in_SMP_Opacity", "built_in_SMP_NormalOffset"]:
        builtins.append(len(names))
        names.append({"type": "float4", "name": member})
    samplers = []
    for i in range(4):
        samplers.append(len(names))
        names.append({"type": "sampler2D", "name": f"Texture{i}"})
    values = []
    for i in range(VALUES * scale):
        kind = rng.choice(["float", "float", "float3", "bool"])
        if kind == "float":
            value = rng.uniform(-10, 10)
        elif kind == "float3":
            value = [rng.uniform(0, 1) for _ in range(3)]
        else:
            value = rng.random() < 0.5
        values.append({"type": kind, "value": value})

    def leaf():
        roll = rng.random()
        if roll < 0.4:
            return {"type": "variable", "index": rng.choice(locals_ + free)}
        if roll < 0.6:
            return {"type": "variable", "index": rng.choice(builtins)}
        return {"type": "value", "index": rng.randrange(len(values))}

    def expression(depth):
        if depth == 0:
            return leaf()
        roll = rng.random()
        if roll < 0.5:
            return {"type": rng.choice(["+", "-", "*", "/"]),
                    "children": [expression(depth - 1), expression(depth - 1)]}
        if roll < 0.6:
            return {"type": "?:", "children": [
                {"type": "<", "children": [leaf(), leaf()]}, expression(depth - 1), leaf()]}
        if roll < 0.75:
            return {"type": "call", "name": "tex2D", "children": [
                {"type": "variable", "index": rng.choice(samplers)}, leaf()]}
        if roll < 0.85:
            function = rng.randrange(FUNCTIONS * scale)
            return {"type": "call", "name": f"CustomBlend{function}",
                    "funcbody": f"float4 r = Param0 * {function}.0;\r\nreturn r;\n",
                    "children": [expression(depth - 1), leaf()]}
        return {"type": "call", "name": "lerp", "children": [leaf(), leaf(), leaf()]}

    def statement():
        target = rng.choice(locals_ + builtins)
        return {"type": "=", "children": [{"type": "variable", "index": target}, expression(3)]}

    passes = []
    for p in range(PASSES):
        passes.append({
            "RenderPass": ["Forward", "Shadow", "Deferred GBuffer", "Depth/Only"][p],
            "VsCustomMaterialSurface": [statement() for _ in range(STATEMENTS_PER_STAGE * scale)],
            "PsCustomMaterialSurface": [statement() for _ in range(STATEMENTS_PER_STAGE * scale)],
        })
    return {
        "Name": f"bench_x{scale}",
        "TemplateParameters": [{"Name": f"Param{i}", "Type": "float4"} for i in range(20 * scale)],
        "TextureParameters": [{"TextureName": f"Texture{i}"} for i in range(4)],
        "Shader": {
            "MaterialEffectType": "Default",
            "MaterialUsage": ["Static"],
            "SupportedRenderPass": ["Forward", "Shadow"],
            "MaterialSurface": {
                "ShadingModel": "Lit",
                "VsMSPElements": ["MSP_UV0", "MSP_Normal"],
                "PsMSPElements": ["MSP_UV0", "MSP_WorldPosition"],
                "AST": {"NameTable": names, "ValueTable": values, "MaterialSurfaceArray": passes},
            },
        },
    }


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit("usage: generate_large_template.py SCALE OUTPUT")
    scale = int(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump(build(scale), out, indent=1)


if __name__ == "__main__":
    main()
