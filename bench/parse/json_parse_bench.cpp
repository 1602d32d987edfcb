// parse_json and write_compact on the large generated template. The file is
// the one gen_large_template.py writes at build time; KESTO_PARSE_BENCH_FILE in
// the environment names another.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "json_text_files/json.h"
#include "json_text_files/files.h"

namespace {

const std::string& template_text() {
  static const std::string text = [] {
    const char* from_env = std::getenv("KESTO_PARSE_BENCH_FILE");
    auto read = jtf::read_utf8_file(from_env != nullptr ? from_env : KESTO_PARSE_BENCH_FILE);
    return read ? std::move(*read) : std::string();
  }();
  return text;
}

bool have_template(benchmark::State& state) {
  if (!template_text().empty()) return true;
  state.SkipWithError("benchmark template missing: run gen_large_template.py or set KESTO_PARSE_BENCH_FILE");
  return false;
}

void BM_ParseJson(benchmark::State& state) {
  if (!have_template(state)) return;
  const std::string& text = template_text();
  for (auto _ : state) {
    auto parsed = jtf::parse_json(text);
    if (!parsed) {
      state.SkipWithError(parsed.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

// The template parsed once, for the writer benchmarks; null (and the
// benchmark skipped) when it cannot be read.
const jtf::Json* parsed_template(benchmark::State& state) {
  if (!have_template(state)) return nullptr;
  static const auto parsed = jtf::parse_json(template_text());
  if (!parsed) {
    state.SkipWithError(parsed.error().display().c_str());
    return nullptr;
  }
  return &*parsed;
}

// One writer on the whole template; `write` returns the bytes it wrote.
template <class Write>
void write_template(benchmark::State& state, Write&& write) {
  const jtf::Json* parsed = parsed_template(state);
  if (parsed == nullptr) return;
  std::size_t written = 0;
  for (auto _ : state) written = write(*parsed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}

// A whole text made on one thread.
template <std::string (*Writer)(const jtf::Json&)>
void BM_WriteText(benchmark::State& state) {
  write_template(state, [](const jtf::Json& value) {
    const std::string out = Writer(value);
    benchmark::DoNotOptimize(out.data());
    return out.size();
  });
}
BENCHMARK(BM_WriteText<&jtf::write_compact>)->Name("BM_WriteCompact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText<&jtf::write_pretty>)->Name("BM_WritePretty")->Unit(benchmark::kMillisecond);

// The pieces the file writer gets, in the order the writer makes them.
void BM_WritePrettyPieces(benchmark::State& state) {
  write_template(state, [](const jtf::Json& value) {
    std::size_t written = 0;
    jtf::write_pretty_pieces(value, [&written](std::string_view piece) {
      written += piece.size();
      return true;
    });
    return written;
  });
}
BENCHMARK(BM_WritePrettyPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseAndWriteCompact(benchmark::State& state) {
  if (!have_template(state)) return;
  const std::string& text = template_text();
  for (auto _ : state) {
    auto parsed = jtf::parse_json(text);
    if (!parsed) {
      state.SkipWithError(parsed.error().display().c_str());
      return;
    }
    const std::string out = jtf::write_compact(*parsed);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndWriteCompact)->Unit(benchmark::kMillisecond);

}  // namespace
