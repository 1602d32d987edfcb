#!/usr/bin/env python3
"""Writes the argument object of a tapeloom_save_story call: a story of N steps
(default 10,000), each with a text of a few hundred bytes, every fourth with an
earlier text as well, saved to the bundle path given. A revision label (fourth
argument) changes every text, for a save whose every step file changes."""
import json
import sys

path, bundle = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
revision = sys.argv[4] if len(sys.argv) > 4 else ""
steps = []
for n in range(1, count + 1):
    step = {"id": f"s{n}", "type": "edit" if n % 3 else "prompt",
            "content": f"Step {n}{revision}: " + "lorem ipsum dolor sit amet " * 16}
    if n % 4 == 0:
        step["contentBefore"] = f"Before step {n}{revision}: " + "consectetur adipiscing " * 12
    steps.append(step)
story = {"title": "Benchmark story", "id": "bench-story", "steps": steps}
with open(path, "w", encoding="utf-8") as out:
    json.dump({"path": bundle, "story": story}, out)
