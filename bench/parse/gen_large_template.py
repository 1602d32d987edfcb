#!/usr/bin/env python3
"""Writes a large, deterministic ".mtp"-shaped material template for parse benchmarks.

The document has the keys the template summary reads (nodes with a Main node
and "property" entries, connections into it, TemplateParameters, GroupInfos,
Globalsetting and a Shader with its MaterialSurface), so that timing
`material_parse_template` on it measures real work, not an early exit.

usage: gen_large_template.py OUTPUT [--nodes N] [--compact]
The default of 26000 nodes gives a pretty-printed file of about 35 MB.
"""

import argparse
import json
import random

EXPRESSION_TYPES = [
    "MaterialExpressionConstant", "MaterialExpressionMultiply", "MaterialExpressionAdd",
    "MaterialExpressionTextureSample", "MaterialExpressionLerp", "MaterialExpressionParameter",
    "MaterialExpressionCustom", "MaterialExpressionFresnel",
]
SLOTS = ["Diffuse", "Normal", "Opacity", "Shininess", "Specular", "VertexWorldOffset",
         "\u6f2b\u53cd\u5c04", "\u6cd5\u7ebf"]
PARAM_TYPES = ["float", "float2", "float3", "float4", "tex2d", "Cube", "vector4"]


def make_node(rng, index):
    kind = rng.choice(EXPRESSION_TYPES)
    properties = [
        {"Name": "Caption", "Value": f"Node {index} \u8282\u70b9"},
        {"Name": "Color", "Value": [round(rng.random(), 6) for _ in range(4)]},
        {"Name": "Scale", "Value": round(rng.uniform(-100.0, 100.0), 4)},
        {"Name": "Enabled", "Value": rng.random() < 0.5},
        {"Name": "Count", "Value": rng.randrange(0, 1 << 20)},
        {"Name": "Texture", "Value": f"textures/set_{index % 97}/albedo_{index}.dds"},
        {"Name": "Code", "Value": "float3 c = tex2D(s, uv).rgb;\n\treturn c * \"gain\";"},
        {"Name": "Offset", "Value": rng.randrange(-50000, 50000)},
    ]
    return {
        "id": f"node_{index:06d}",
        "name": f"{kind[len('MaterialExpression'):]}_{index}",
        "description": {"ExpressionType": kind, "Group": f"Group/{index % 13}"},
        "position": [rng.randrange(-20000, 20000), rng.randrange(-20000, 20000)],
        "inputs": [{"slot": f"In{k}", "type": "float4"} for k in range(2)],
        "property": properties,
    }


def make_template(node_count, seed=20240611):
    rng = random.Random(seed)
    main = {
        "id": "main",
        "name": "Main",
        "description": {"ExpressionType": "MaterialExpression", "Group": "Main/Root_CustomLight"},
        "position": [0, 0],
        "property": [
            {"Name": "ShadingModel", "Value": "Phong"},
            {"Name": "MaterialEffectType", "Value": "Default"},
        ],
    }
    nodes = [main] + [make_node(rng, i) for i in range(1, node_count)]
    connections = []
    for i in range(1, node_count):
        target = "main" if i % 500 == 0 else f"node_{rng.randrange(1, node_count):06d}"
        connections.append({
            "outputnodeid": f"node_{i:06d}",
            "outputslot": "Out",
            "inputnodeid": target,
            "inputslot": rng.choice(SLOTS),
        })
    parameters = []
    for i in range(node_count // 20):
        kind = rng.choice(PARAM_TYPES)
        value = [round(rng.random(), 5) for _ in range(4)] if kind.startswith("float") else f"tex_{i}.dds"
        parameters.append({
            "Name": f"Param{i}",
            "ExportName": f"g_Param{i}",
            "Type": kind,
            "Value": value,
            "Comment": f"parameter {i}",
        })
    groups = [{"GroupName": f"Group{g}", "Parameters": [f"Param{i}" for i in range(g, len(parameters), 40)]}
              for g in range(40)]
    shader = {
        "MaterialEffectType": "Default",
        "MaterialSetting": ["TwoSided", "CastShadow"],
        "MaterialUsage": ["StaticModel", "SkeletonModel"],
        "RenderQueue": 2000,
        "SortKey": 100,
        "SupportedRenderPass": ["Forward", "Bloom", "TransparentStickerPrePass"],
        "MaterialSurface": {
            "ShadingModel": "Phong",
            "RenderState": {
                "AlphaBlendEnable": False, "SrcBlendFactor": "One", "DstBlendFactor": "Zero",
                "AlphaTestEnable": True, "AlphaTestReference": 0.5, "DepthTestEnable": True,
                "DepthTestFunction": "LessEqual", "DepthWriteEnable": True, "CullMode": None,
            },
            "VsMSPElements": ["Position", "Normal", "Tangent", "UV0"],
            "PsMSPElements": ["Diffuse", "Normal", "Opacity"],
            "Sampler2Ds": [{"Name": f"s{i}", "Slot": i} for i in range(8)],
        },
    }
    return {
        "Globalsetting": {"RenderQueue": {"Value": 2000}, "SortKey": {"Value": 100}},
        "GroupInfos": groups,
        "Shader": shader,
        "TemplateParameters": parameters,
        "connections": connections,
        "nodes": nodes,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--nodes", type=int, default=26000)
    parser.add_argument("--compact", action="store_true", help="no indentation")
    args = parser.parse_args()
    document = make_template(max(args.nodes, 1))
    with open(args.output, "w", encoding="utf-8") as out:
        if args.compact:
            json.dump(document, out, ensure_ascii=False, separators=(",", ":"))
        else:
            json.dump(document, out, ensure_ascii=False, indent=2)


if __name__ == "__main__":
    main()
