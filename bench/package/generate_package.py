#!/usr/bin/env python3
"""Writes a large compiled surface package (".msfc") for the load benchmark.

usage: generate_package.py OUTPUT [SCALE]

SCALE 1 gives about 11.6 MB: 34,000 parameters (display-form types, some
hidden, some with range and comment), 570 groups, six passes whose code is
long multi-line text, render-state settings and a few hundred diagnostics.
Laid out as the normalize tool writes packages (two-space indent).
"""
import json
import sys

TYPES = ["Float", "Range", "Color", "Vector", "2D", "Cube", "Float2", "Float3"]


def default_for(kind, i):
    if kind in ("Float", "Range"):
        return i * 0.25
    if kind == "Color":
        return [1.0, 0.5, 0.25, 1.0]
    if kind in ("Vector", "Float3", "Float2"):
        return [float(i), 0.0, -1.5][: 2 if kind == "Float2" else 3]
    return "white"


def code_block(pass_index, lines):
    body = []
    for i in range(lines):
        body.append(f"    float v{i} = tex2D(_Sampler{i % 17}, uv * {i}.5).r * _Param{i % 997}; // step {pass_index}.{i}\t\"q\"")
    return "void surface(inout SurfaceData s)\n{\n" + "\n".join(body) + "\n}\n"


def main():
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    parameters = int(34000 * scale)
    parameter_table = []
    for i in range(parameters):
        kind = TYPES[i % len(TYPES)]
        spec = {"name": f"_Param{i}", "ui_label": f"Parameter {i} — ÄÖ", "type": kind,
                "default": default_for(kind, i)}
        if i % 11 == 0:
            spec["instance_visible"] = False
        if kind == "Range":
            spec["range"] = [0.0, float(i % 50) + 0.5]
        if i % 7 == 0:
            spec["comment"] = f"comment for parameter {i}"
        parameter_table.append(spec)
    groups = int(570 * scale)
    group_infos = [{"group_name": f"Group {g}",
                    "parameters": [f"_Param{i}" for i in range(g, parameters, groups)]}
                   for g in range(groups)]
    passes = {}
    for p, name in enumerate(["Forward", "Bloom", "ShadowCaster", "Depth", "GBuffer", "bloom"]):
        lines = int(3700 * scale)
        passes[name] = {"requires": {"vs": ["position", "normal", "uv0"], "ps": ["uv0", "normal", "tangent"]},
                        "vs_surface_code": code_block(p, lines // 4),
                        "ps_surface_code": code_block(p, lines),
                        "vs_runtime_code": code_block(p + 10, lines // 4),
                        "ps_runtime_code": code_block(p + 10, lines)}
    diagnostics = [{"severity": ["warning", "info", "error"][i % 3], "code": f"msf.lint.code{i % 13}",
                    "message": f"finding number {i}"} for i in range(int(430 * scale))]
    package = {
        "format": "MaterialSurfacePackage/v1alpha1",
        "compiled_at": "2026-01-01T00:00:00.000+00:00",
        "source_hash": "fnv1a64:0123456789abcdef",
        "template_name": "Bench/Large",
        "shading_model": "DefaultLit",
        "material_effect_type": "Opaque",
        "material_usage": ["StaticMesh", "SkinnedMesh"],
        "supported_render_pass": list(passes),
        "render_queue": 2000,
        "sort_key": -3,
        "support_bloom": True,
        "render_state": {"Cull": "Back", "ZWrite": True, "Blend": {"src": "One", "dst": "Zero"}, "Offset": [0, -1]},
        "parameter_table": parameter_table,
        "group_infos": group_infos,
        "passes": passes,
        "custom_funcs": [{"name": "shared_include", "stage": "shared", "code": code_block(99, int(570 * scale))}],
        "diagnostics": diagnostics,
    }
    with open(out, "w", encoding="utf-8") as f:
        f.write(json.dumps(package, indent=2, ensure_ascii=False))


if __name__ == "__main__":
    main()
