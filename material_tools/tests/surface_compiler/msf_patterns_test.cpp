/*
 * Checks that each pattern form MsfPattern runs, and the property-declaration scanner, finds the
 * same matches and captures as the pattern written in the MSF sources when that pattern runs on
 * the plain engine. Both sides read thousands of seeded random texts built from pieces each
 * pattern reacts to. reference_matches drives the plain engine, engine_matches drives
 * MsfPattern::for_each_match and declaration_matches drives find_property_declarations. All three
 * return one list of captures per match, and these lists are compared once trailing unset groups
 * are trimmed. A second test parses property blocks of extreme shapes and checks that every
 * declaration still comes out with its normalized type, default and visibility.
 */
#include "surface_compiler/msf_patterns.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/parameter_type.h"
#include "common/unicode_pattern.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "surface_compiler/msf_block_parsers.h"
#include "surface_compiler/msf_regex.h"
#include "surface_compiler/property_declarations.h"
#include "surface_compiler/surface_document.h"

namespace kesto {
namespace {

// The patterns as the sources are read by them, run as written.
constexpr std::string_view kPropertyAsWritten =
    R"re((?m)^\s*((?:\[(?:HideInInspector|Hidden)\]\s*)*)([A-Za-z_][A-Za-z0-9_]*)\s*\("([^"]*)",\s*([^\)]+(?:\([^\)]*\))?)\)\s*=\s*(.+?)\s*$)re";
constexpr std::string_view kShaderAsWritten = R"re((?m)^\s*Shader\s+"([^"]+)")re";
// [^}]* stops the group body at the first '}', so a nested brace ends the body early.
constexpr std::string_view kGroupAsWritten = R"re((?m)Group\s+"([^"]+)"\s*\{([^}]*)\})re";
// The optional (?://.*) lets a trailing line comment follow the keyword, so a line like 'surface
// // note' still counts as standalone.
constexpr std::string_view kStandaloneNamespaceAsWritten = R"re((?m)^\s*(input|surface)\s*(?://.*)?$)re";
// The second alternative lets a token start with any character outside ASCII, which is how blanks
// outside ASCII can reach this pattern as token starts.
constexpr std::string_view kStandaloneTokenAsWritten =
    R"re((?m)^\s*([A-Za-z_][^\s{}();]*|[^\x00-\x7F][^\s{}();]*)\s*(?://.*)?$)re";

using Groups = std::vector<std::optional<std::string>>;

// Every match of the plain engine, each search resuming where the last match
// ended (none of these patterns matches the empty text).
std::vector<Groups> reference_matches(std::string_view pattern, std::string_view text) {
  auto code = compile_unicode_pattern(pattern);
  EXPECT_TRUE(code.has_value());
  // Match data made from the pattern holds one ovector pair for the whole match and one for each
  // capture group, so the group count below comes from the pattern and not from the match.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code->get(), nullptr);
  std::vector<Groups> matches;
  std::size_t from = 0;
  // pcre2_match returns a positive count on a match, and any negative result, whether no match or
  // an error, ends the loop.
  while (pcre2_match(code->get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr) > 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Groups groups;
    for (std::uint32_t g = 0; g < pcre2_get_ovector_count(data); ++g) {
      // A group that took no part in the match is PCRE2_UNSET and becomes nullopt, so it stays
      // distinct from a group that matched empty text.
      if (ovector[2 * g] == PCRE2_UNSET) {
        groups.emplace_back();
      } else {
        groups.emplace_back(std::string(text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g])));
      }
    }
    matches.push_back(std::move(groups));
    // Resuming at the end of the whole match keeps matches from overlapping; with a start offset
    // PCRE2 still sees the earlier bytes, so ^ under (?m) matches there only right after a line
    // end.
    from = ovector[1];
  }
  pcre2_match_data_free(data);
  return matches;
}

// The plain engine yields exactly as many slots as the pattern has groups, while engine_matches
// yields ten. Dropping unset slots at the end makes the two comparable, and unset groups in the
// middle stay as nullopt.
std::vector<Groups> without_trailing_unset(std::vector<Groups> matches) {
  for (auto& groups : matches) {
    while (!groups.empty() && !groups.back()) groups.pop_back();
  }
  return matches;
}

std::vector<Groups> engine_matches(std::string_view pattern, std::string_view text) {
  const auto compiled = MsfPattern::compile(pattern);
  EXPECT_TRUE(compiled.has_value()) << compiled.error();
  std::vector<Groups> matches;
  const auto scanned = compiled->for_each_match(text, [&](const RegexMatch& match) {
    Groups groups;
    // Ten slots cover the whole match and up to nine captures; the Property pattern, with five
    // captures, is the largest here, and the unset slots past a pattern's own groups are trimmed
    // afterwards.
    for (std::size_t g = 0; g < 10; ++g) {
      const auto group = match.group(g);
      groups.push_back(group ? std::optional<std::string>(std::string(*group)) : std::nullopt);
    }
    matches.push_back(std::move(groups));
  });
  EXPECT_TRUE(scanned.has_value()) << scanned.error();
  return without_trailing_unset(std::move(matches));
}

// Every one of six slots, the whole match and five captures, becomes a string, so an empty capture
// compares as an empty string; this fits the Property pattern, whose five groups take part in
// every match.
std::vector<Groups> declaration_matches(std::string_view text) {
  const auto found = find_property_declarations(text);
  EXPECT_TRUE(found.has_value()) << found.error().message;
  std::vector<Groups> matches;
  for (const auto& match : *found) {
    Groups groups;
    for (std::size_t g = 0; g < 6; ++g) groups.emplace_back(std::string(match.group(text, g)));
    matches.push_back(std::move(groups));
  }
  return matches;
}

// One case of the parameterized test: the pattern as written, the form actually run, and the
// pieces random texts are made of.
struct Form {
  const char* name;
  std::string_view as_written;
  std::string_view as_run;  // empty: the property declarations
  // Repeated entries weight the random choice: two spaces among eleven Shader pieces make a space
  // twice as likely as the piece 'x'.
  std::vector<std::string> pieces;
};

// Lets gtest name a failing parameter by its name instead of printing the raw struct.
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class MsfPatternForms : public testing::TestWithParam<Form> {};

// Random texts of the pieces each pattern cares about: the form the engine
// runs finds exactly the matches and captures of the pattern as written.
TEST_P(MsfPatternForms, MatchLikeThePatternAsWritten) {
  const Form& form = GetParam();
  // A fixed seed draws the same 10000 texts on every run, so a reported text reproduces the
  // failure.
  std::mt19937 random(7);
  // The range is 0 to size-1 inclusive, so pieces must not be empty.
  std::uniform_int_distribution<std::size_t> piece(0, form.pieces.size() - 1);
  // Each text joins 1 to 40 pieces.
  std::uniform_int_distribution<int> length(1, 40);
  int with_matches = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += form.pieces[piece(random)];
    const auto expected = without_trailing_unset(reference_matches(form.as_written, text));
    with_matches += expected.empty() ? 0 : 1;
    // An empty as_run sends the text through find_property_declarations; every other form compiles
    // as_run with MsfPattern.
    const auto actual = form.as_run.empty() ? declaration_matches(text) : engine_matches(form.as_run, text);
    ASSERT_EQ(actual, expected) << testing::PrintToString(text);
  }
  // At least 1501 of the 10000 texts must hold a match, so a piece set that rarely matches cannot
  // pass by comparing empty lists.
  EXPECT_GT(with_matches, 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MsfPatternForms,
    testing::Values(
        Form{"Property",
             kPropertyAsWritten,
             {},
             {"_A", "B", "[Hidden]", "[HideInInspector]", "[X]", " ", " ", "\n", "\n", "\t", "\xE3\x80\x80", "(", ")",
              ")", "\"", "\"A\"", ",", "=", "= 1", "1", "Float", "Range(0, 1)", "(\"", "\",", ") = ", "x",
              "_A(\"A\", Float) = 1\n", "_B(\"\",", "\xC2\x85"}},
        Form{"Shader", kShaderAsWritten, kShaderPattern,
             {"Shader", "Shader \"", " ", " ", "\n", "\n", "\t", "\"s\"", "\"", "x", "\xE3\x80\x80"}},
        Form{"Group", kGroupAsWritten, kGroupPattern,
             {"Group", "Group \"n\" {", " ", "\n", "\"g\"", "\"", "{", "}", "a,", "x", "\xE3\x80\x80"}},
        Form{"StandaloneNamespace", kStandaloneNamespaceAsWritten, kStandaloneNamespacePattern,
             {"input", "surface", " ", " ", "\n", "\n", "//", "x", ".", "\t", "\xC2\xA0", "/"}},
        Form{"StandaloneToken", kStandaloneTokenAsWritten, kStandaloneTokenPattern,
             {"a", "_b", "\xC3\xA9", " ", " ", "\n", "\n", "//", "{", "(", ";", "x/", "\t", "1", "\xE3\x80\x80"}},
        // Blanks outside ASCII (U+00A0, U+0085, U+2028, U+3000) among ASCII
        // blanks, line feeds, comments and token characters.
        Form{"StandaloneTokenAfterBlanksOutsideAscii", kStandaloneTokenAsWritten, kStandaloneTokenPattern,
             {"\xC2\xA0", "\xC2\xA0", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xE3\x80\x80", " ", "\t", "\r", "\n",
              "\n", "//", "/", "a", "x y", "\xC3\xA9", "1", "=", "{", ";"}}),
    [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The parts of a parsed property that the block test compares; an expected default written as 2u
// is built into a jtf::Json, and visible mirrors instance_visible.
struct Declared {
  std::string name, type;
  jtf::Json default_value;
  bool visible;
  bool operator==(const Declared&) const = default;
  friend void PrintTo(const Declared& d, std::ostream* os) {
    *os << d.name << " " << d.type << " " << d.default_value.dump() << (d.visible ? "" : " hidden");
  }
};

// Bodies built to make a backtracking engine slow or make it give up, which
// must not cost a declaration silently: every declaration is read.
TEST(ParseMsfPropertiesBlock, BodiesBuiltAgainstTheEngineKeepEveryDeclaration) {
  // Ten million spaces, used on both sides of one argument, so that body runs past twenty million
  // bytes.
  const std::string blanks(10'000'000, ' ');
  // 1600 declarations with no closing parenthesis, 14 bytes each and 22400 in all.
  const std::string unclosed = repeated("_A(\"A\", Float\n", 1600);
  struct Case {
    const char* what;
    std::string body;
    std::vector<Declared> declared;
  };
  // In the second case, the lone ')' closes the first unclosed line and the '= 1' after it is that
  // line's default, so _A's type is everything after its first 8 bytes '_A("A", ' up to the ')',
  // trimmed and normalized; in the first case no '=' follows, so only _B is declared.
  const Case cases[] = {
      {"unclosed lines, then a parenthesis and a later line without =",
       unclosed + ")\nx\n_B(\"B\", Float) = 2", {{"_B", "float", 2u, true}}},
      {"unclosed lines, then a parenthesis and a later line with =",
       unclosed + ")\n= 1\n_B(\"B\", Float) = 2",
       {{"_A", normalize_parameter_type(jtf::trim_unicode_whitespace(unclosed.substr(8))), 1u, true},
        {"_B", "float", 2u, true}}},
      {"blanks before the default", "_A(\"A\", Float) =" + std::string(5000, ' ') + "1", {{"_A", "float", 1u, true}}},
      {"blanks inside the default", "_A(\"A\", Float) = a" + std::string(5000, ' ') + "b\n_B(\"B\", Float) = 2",
       {{"_A", "float", "a" + std::string(5000, ' ') + "b", true}, {"_B", "float", 2u, true}}},
      {"many attributes", repeated("[Hidden] ", 1000) + "_A(\"A\", Float) = 1\n_B(\"B\", Float) = 2",
       {{"_A", "float", 1u, false}, {"_B", "float", 2u, true}}},
      {"attributes on many lines", repeated("[Hidden]\n", 100'000) + "_A(\"A\", Float) = 1",
       {{"_A", "float", 1u, false}}},
      {"blanks inside an argument", "_A(\"A\"," + blanks + "Float" + blanks + ") = 1\n_B(\"B\", Float) = 2",
       {{"_A", "float", 1u, true}, {"_B", "float", 2u, true}}},
      {"blank lines before a declaration", repeated("\n", 1'000'000) + "_A(\"A\", Float) = 1",
       {{"_A", "float", 1u, true}}},
      {"many parentheses", "_A(\"A\", " + repeated("(", 100'000) + ")) = 1",
       {{"_A", normalize_parameter_type(repeated("(", 100'000) + ")"), 1u, true}}},
  };
  for (const auto& c : cases) {
    // The whole property-block reader runs here, not only the pattern scan, and a failure must
    // come with a message.
    const auto specs = parse_msf_properties_block(c.body);
    ASSERT_TRUE(specs.has_value()) << c.what << ": " << specs.error().message;
    std::vector<Declared> declared;
    // Only name, normalized type, default and instance_visible are compared, so an authored
    // 'Float' is expected as 'float'.
    for (const auto& spec : *specs) {
      declared.push_back({spec.name, spec.type, spec.default_value, spec.instance_visible});
    }
    EXPECT_EQ(declared, c.declared) << c.what;
  }
}

}  // namespace
}  // namespace kesto
