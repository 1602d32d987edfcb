#!/usr/bin/env python3
"""Writes a large seed template and a recipe that builds from it, for timing
`material_build_template` against `material_parse_template` of the same seed.

usage: generate_build_inputs.py OUTPUT_DIR [--nodes N] [--parameters P]

The seed is the parse benchmark's template (bench/parse/gen_large_template.py)
with P parameter slots of the four float kinds and tex2d, each referenced
from a node property and from the groups, so that the remap renames real
strings. The recipe has P parameters whose types match the slots one for one,
so that validation passes and the whole build runs. With the defaults the
seed is about 39 MB.
"""

import argparse
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parse"))
from gen_large_template import make_template  # noqa: E402

SLOT_TYPES = ["float", "float2", "float3", "float4", "tex2d"]


def make_seed(node_count, parameter_count):
    rng = random.Random(7)
    document = make_template(node_count)
    slots = []
    for i in range(parameter_count):
        kind = SLOT_TYPES[i % len(SLOT_TYPES)]
        value = f"tex_{i}.dds" if kind == "tex2d" else [round(rng.random(), 5) for _ in range(4)]
        slots.append({"Name": f"Param{i}", "ExportName": f"g_Param{i}", "Type": kind, "Value": value,
                      "Comment": f"parameter {i}"})
    document["TemplateParameters"] = slots
    document["GroupInfos"] = [{"GroupName": f"Group{g}", "Parameters": [f"Param{i}" for i in
                                                                       range(g, parameter_count, 40)]}
                              for g in range(40)]
    document["TextureParameters"] = [f"Param{i}" for i in range(4, parameter_count, 5)]
    # Node properties that name a slot, as a parameter node does.
    nodes = document["nodes"]
    for i in range(parameter_count):
        nodes[1 + (i * 7) % (len(nodes) - 1)]["property"].append({"Name": "ParameterName", "Value": f"Param{i}"})
    return document


def make_recipe(seed_path, output_path, parameter_count):
    parameters = []
    for i in range(parameter_count):
        kind = SLOT_TYPES[i % len(SLOT_TYPES)]
        default = f"textures/p{i}.dds" if kind == "tex2d" else [0.25, 0.5, 0.75, 1.0][: 1 + i % 4]
        parameters.append({"id": f"p{i}", "display_name": f"Parameter {i}", "type": kind, "default": default,
                           "export": True, "group": f"G{i % 10}", "comment": f"recipe parameter {i}"})
    groups = [{"name": f"G{g}", "parameters": [f"p{i}" for i in range(g, parameter_count, 10)]} for g in range(10)]
    return {
        "schema": "qv.material.recipe/v1alpha1",
        "recipe_type": "template.effect_stack",
        "template": {"name": "BenchBuilt", "output_path": output_path, "seed_template": seed_path},
        "core": {"shading_model": "Phong", "material_effect": "Default", "material_usage": ["StaticModel"],
                 "supported_render_pass": ["Forward"], "render_queue": 2450, "sort_key": 3},
        "render_state": {"alpha_blend_enable": False, "src_blend_factor": "One", "dst_blend_factor": "Zero",
                         "alpha_test_enable": False, "alpha_test_reference": 0.5, "depth_test_enable": True,
                         "depth_test_function": "LessEqual", "depth_write_enable": True, "cull_mode": "Back"},
        "parameters": parameters,
        "groups": groups,
        "effects": [{"type": "base_surface"}],
        "build": {"overwrite_existing": True},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output_dir")
    parser.add_argument("--nodes", type=int, default=28000)
    parser.add_argument("--parameters", type=int, default=2000)
    args = parser.parse_args()
    os.makedirs(args.output_dir, exist_ok=True)
    seed_path = os.path.join(os.path.abspath(args.output_dir), "seed.mtp")
    with open(seed_path, "w", encoding="utf-8") as out:
        json.dump(make_seed(max(args.nodes, 2), args.parameters), out, ensure_ascii=False, indent=2)
    output_path = os.path.join(os.path.abspath(args.output_dir), "built.mtp")
    with open(os.path.join(args.output_dir, "args.json"), "w", encoding="utf-8") as out:
        json.dump({"recipe": make_recipe(seed_path, output_path, args.parameters)}, out)


if __name__ == "__main__":
    main()
