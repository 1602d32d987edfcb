#!/usr/bin/env python3
"""Writes a large .msf material-surface source.

Usage: generate_surface.py SCALE OUTPUT [INDENT [BLANK]]

At scale 1 the source declares 300 properties in 10 groups and holds 6
SurfacePass blocks (Forward, Bloom and Mask twice over) of 40 VS and 60 PS
lines each, plus a shared include; everything grows linearly with SCALE
(properties, groups, passes, include lines). Pass names repeat, so the lint
also reports duplicates, as it would for a careless author.

INDENT (default 12) is the number of blanks before each VS and PS code line,
and BLANK (default "space") which blank they are: "nbsp" indents with
U+00A0 NO-BREAK SPACE, which is white space and also a character outside
ASCII, the start of a token in the code check's eyes.
"""
import random
import sys

PROPERTIES = 300
GROUPS = 10
PASSES = 6
VS_LINES = 40
PS_LINES = 60
INCLUDE_LINES = 30
PASS_NAMES = ["Forward", "Bloom", "Mask"]
TYPES = ["Float", "Color", "Vector", "Float2", "Float3", "Range(0, 1)", "2D", "Cube"]
INPUTS = ["uv0", "uv1", "baseUV", "normalWS", "worldPosition", "viewDirWS", "tangentWS", "vertexColor"]
BLANKS = {"space": " ", "nbsp": "\u00a0"}
BUILTINS = ["SYS_Time", "SYS_CameraInfo", "SYS_WorldMatrix", "GLOBAL_ShiftColor", "SYS_ViewportSizeInvSize"]


def default_for(kind: str, rng: random.Random) -> str:
    if kind in ("2D", "Cube"):
        return '"white" {}'
    if kind in ("Color", "Vector"):
        return "(" + ", ".join(f"{rng.random():.3f}" for _ in range(4)) + ")"
    if kind == "Float2":
        return "(1, 1)"
    if kind == "Float3":
        return "(0, 0.5, 1)"
    return f"{rng.random():.4f}"


def build(scale: int, indent: str = " " * 12) -> str:
    rng = random.Random(20261214)
    out = ['// Generated benchmark surface', 'Shader "Bench/Large Surface"', "{", "    Properties", "    {"]
    names = []
    for i in range(PROPERTIES * scale):
        # Few textures: the sampler budget is not what is measured.
        kind = TYPES[i % 6] if i % 50 else TYPES[6 + (i // 50) % 2]
        name = f"_Param{i}"
        names.append(name)
        hidden = "[HideInInspector] " if i % 37 == 0 else ""
        out.append(f'        {hidden}{name}("Parameter {i}", {kind}) = {default_for(kind, rng)}  // note {i}')
    out += ["    }", "", "    Tags", "    {", '        ShadingModel = "Phong"',
            "        MaterialUsage = StaticModel, SkeletonModel", "        SupportedRenderPass = Forward, Bloom, Mask",
            "        RenderQueue = 2000", "    }", "", "    RenderState", "    {", "        ZWrite = On",
            "        CullMode = CW", "        AlphaBlendEnable = false", "    }", "", "    Groups", "    {"]
    per_group = len(names) // (GROUPS * scale)
    for g in range(GROUPS * scale):
        members = ", ".join(names[g * per_group:(g + 1) * per_group])
        out.append(f'        Group "Group {g}" {{ {members} }}')
    out += ["    }", "", "    HLSLINCLUDE", "    {"]
    for i in range(INCLUDE_LINES * scale):
        out.append(f"        float helper{i}(float x) {{ return x * {i + 1}.0 + SYS_Time; }}")
    out += ["    }"]
    for p in range(PASSES * scale):
        pass_name = PASS_NAMES[p % len(PASS_NAMES)]
        out += ["", f'    SurfacePass "{pass_name}"', "    {"]
        if p % 2 == 0:
            out += ["        Requires", "        {", "            VS = [UV0, WorldNormal, WorldPosition]",
                    "            PS = [UV0, ViewDir, WorldNormal]", "        }"]
        out += ["        VS", "        {", f"{indent}surface.baseUV = input.uv0;",
                f"{indent}surface.normalWS = input.normalWS;"]
        for i in range(VS_LINES):
            field = rng.choice(["uv0", "uv1", "normalWS", "worldPosition", "vertexColor"])
            out.append(f"{indent}float3 v{i} = input.{field}.xyz * {rng.choice(names)}.x; // vs {i}")
        out.append(f"{indent}surface.vertexWorldOffset = v0 * 0.01;")
        out += ["        }", "        PS", "        {"]
        for i in range(PS_LINES):
            field = rng.choice(INPUTS)
            builtin = rng.choice(BUILTINS)
            out.append(f"{indent}float4 c{i} = tex2D({names[(p * 7 + i) % len(names)]}, input.{field}.xy) "
                       f"* {builtin}.x; /* ps {i} */")
        out += [f"{indent}surface.baseColor = c0.rgb;", f"{indent}surface.emissive = c1.rgb;",
                f"{indent}surface.opacity = c2.a;", "        }", "    }"]
    out.append("}")
    return "\n".join(out) + "\n"


def main() -> None:
    if not 3 <= len(sys.argv) <= 5:
        sys.exit(__doc__)
    width = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    blank = BLANKS.get(sys.argv[4] if len(sys.argv) > 4 else "space")
    if blank is None:
        sys.exit(__doc__)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(build(int(sys.argv[1]), blank * width))


if __name__ == "__main__":
    main()
