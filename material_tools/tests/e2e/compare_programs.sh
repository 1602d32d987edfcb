#!/usr/bin/env bash
# Runs two builds of kesto-material-cli through the same commands and compares
# what each leaves, byte for byte: exit status, standard output, standard
# error, and every file in the folder it works in. Every tool runs over
# examples/ and the end-to-end fixtures, and over a large template and a large
# seed made by the bench generators, whose documents span several chunks of the
# document arena. The one part masked is the build time that
# material_normalize_surface stamps into its package.
#
#   compare_programs.sh PROGRAM_A PROGRAM_B
#
# The CTest test program_without_arena_matches runs it with the program and
# its twin built without the document arena; by hand it compares any two
# builds (an old and a new one, say). The two run at the same time, each in a
# copy of the inputs of its own, found on PATH by one name, with every path
# given relative to that copy, so that their output agrees wherever it names
# the program or a file.
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 PROGRAM_A PROGRAM_B" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../../.." && pwd)"
program_a="$(realpath "$1")"
program_b="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The inputs, laid out once: examples/, the fixtures, large/ and out/.
inputs="$scratch/inputs"
mkdir -p "$inputs/out" "$inputs/large"
cp -R "$root/examples" "$inputs/examples"
cp -R "$root/material_tools/tests/fixtures" "$inputs/fixtures"
python3 "$root/bench/hlsl/generate_large_template.py" 1 "$inputs/large/template.mtp"
python3 "$root/bench/build/generate_build_inputs.py" "$inputs/large" --nodes 2000 --parameters 40 > /dev/null
# The recipe names its seed and output by absolute paths: relative ones here.
sed -i "s|\"$inputs/|\"|g" "$inputs/large/args.json"
# Copies for the tools that change a template where it stands.
cp "$inputs/examples/templates/rock.mtp" "$inputs/out/rock.mtp"
cp "$inputs/fixtures/optimizer/all_codes.mtp" "$inputs/out/all_codes.mtp"
cp "$inputs/large/template.mtp" "$inputs/out/large.mtp"

# run [--input TEXT] ARG...: one command, its streams and status kept under
# results/ by its number.
count=0
run() {
  local input=""
  if [ "$1" = --input ]; then
    input="$2"
    shift 2
  fi
  count=$((count + 1))
  local name
  name="$(printf 'results/%03d' "$count")"
  printf '%s\n' "$*" > "$name.command"
  printf '%s' "$input" > "$name.in"
  local status=0
  kesto-material-cli "$@" < "$name.in" > "$name.out" 2> "$name.err" || status=$?
  echo "$status" > "$name.status"
}

invoke() {
  local tool="$1"
  shift
  run invoke "$tool" --args-json "$@"
}

commands() {
  # The command line and its answers.
  run --version
  run list-tools
  run list-tools --format json
  run schema material_export_hlsl
  run invoke
  run invoke material_nothing --args-json '{}'
  run invoke material.engine_metadata --compact
  run --input '{"template_path": "examples/templates/rock.mtp"}' invoke material.parse_template --compact
  run --input '{"template_path": 1}' invoke material_parse_template

  # Recipes: validation, then builds that write a template and an instance.
  run invoke material_validate_recipe --args-file examples/recipe/build_template.args.json
  invoke material_validate_recipe '{"recipe": {"schema": "qv.material.recipe/v0"}}'
  run invoke material_build_template --args-file examples/recipe/build_template.args.json
  run invoke material_build_template --args-file large/args.json

  # Templates read: the whole summary, its core alone, inline content, errors.
  for template in examples/templates/rock.mtp fixtures/template/full.mtp fixtures/hlsl/edge.mtp \
                  large/template.mtp large/seed.mtp out/crystal.mtp large/built.mtp; do
    invoke material_parse_template "{\"template_path\": \"$template\"}"
  done
  invoke material_parse_template '{"template_path": "fixtures/template/full.mtp", "include_graph": false,
    "include_shader_ir": false, "include_runtime_variant_summary": false, "include_parameter_defaults": false,
    "include_custom_functions": false, "include_hlsl_exportability": false}'
  invoke material_parse_template '{"template_content": "{\"Shader\": {\"MaterialUsage\": 3}}"}'
  invoke material_parse_template '{"template_path": "fixtures/template/bom.mtp"}'
  invoke material_parse_template '{"template_path": "missing.mtp"}'

  # Optimisation: proposals, then patches applied to copies.
  invoke material_optimize_template '{"template_path": "large/template.mtp"}'
  for template in out/rock.mtp out/all_codes.mtp out/large.mtp; do
    invoke material_optimize_template "{\"template_path\": \"$template\", \"apply\": true}"
  done

  # HLSL, printed and written to files.
  run invoke material_export_hlsl --args-file examples/templates/export_hlsl.args.json
  invoke material_export_hlsl '{"template_path": "fixtures/hlsl/edge.mtp"}'
  invoke material_export_hlsl '{"template_path": "large/template.mtp", "emit_files": true, "output_dir": "out/large"}'

  # Reviews, with HLSL and without.
  invoke material_review_template '{"template_path": "fixtures/review/review.mtp"}'
  invoke material_review_template '{"template_path": "fixtures/review/review.mtp", "include_hlsl": true}'
  invoke material_review_template '{"template_path": "large/template.mtp", "include_hlsl": true, "include_recipe": true}'

  # Instances: written, refused over an existing one, replaced.
  run invoke material_create_instance --args-file examples/instance/rock_wet.args.json
  invoke material_create_instance '{"template_path": "fixtures/instance/hero.mtp", "instance_path": "out/hero.mil"}'
  invoke material_create_instance '{"template_path": "fixtures/instance/hero.mtp", "instance_path": "out/hero.mil"}'
  invoke material_create_instance '{"template_path": "fixtures/instance/bare.mtp", "instance_path": "out/hero.mil",
                                    "sub_material_name": "bare", "overwrite": true}'
  invoke material_create_instance '{"template_path": "large/built.mtp", "instance_path": "out/large.mil"}'

  # Surfaces: normalised into packages, and packages loaded.
  invoke material_normalize_surface '{"surface_path": "examples/surface/rock.msf", "output_path": "out/rock.msfc"}'
  invoke material_normalize_surface '{"surface_path": "fixtures/msf/lit.msf"}'
  for package in out/rock.msfc fixtures/surface_package/written.msfc examples/surface/rock.msf; do
    invoke material_load_surface_package "{\"package_path\": \"$package\"}"
  done

  # Editor node catalogues.
  invoke material_list_editor_nodes '{"editor_source_dir": "fixtures/node_catalog/editor"}'
  invoke material_list_editor_nodes '{"editor_source_dir": "missing"}'
}

pids=()
for side in a b; do
  mkdir "$scratch/bin-$side"
  if [ "$side" = a ]; then program="$program_a"; else program="$program_b"; fi
  ln -s "$program" "$scratch/bin-$side/kesto-material-cli"
  cp -R "$inputs" "$scratch/$side"
  mkdir "$scratch/$side/results"
  (
    cd "$scratch/$side"
    PATH="$scratch/bin-$side:$PATH"
    commands
    # Files and their modes, to compare beside their bytes.
    find . -path ./results -prune -o -printf '%y %m %p\n' | sort > results/files
  ) &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The build time: 29 characters, as "2024-01-02T03:04:05.678+01:00".
grep -rlZ '"compiled_at"' "$scratch/a" "$scratch/b" |
  xargs -0 -r sed -i -E 's/("compiled_at": ?")[^"]{29}"/\1<build time>"/g'
if ! diff -r "$scratch/a" "$scratch/b" >&2; then
  echo "the two programs differ (above: a is $program_a, b is $program_b)" >&2
  exit 1
fi
echo "$(cat "$scratch/a/results/"*.status | wc -l) commands: both programs left the same streams, statuses and files"
