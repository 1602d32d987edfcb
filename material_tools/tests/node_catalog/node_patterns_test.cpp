/*
 * Tests the pattern engine that finds editor node declarations in source text. SourcePattern
 * compiles a pattern with \s widened to Unicode white space, and these tests compare its matches
 * with plain PCRE2 run on the pattern as written, over random and very large inputs. They also pin
 * down leading_literal and closing_character, which derive fixed text from a pattern. Finally they
 * check how scan_source_for_nodes turns registration and declaration matches into EditorNode
 * entries, and that it reports an engine that gives up as an error.
 */
#include "node_catalog/node_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/unicode_pattern.h"
#include "json_text_files/text.h"

namespace kesto {
namespace {

SourcePattern compiled(std::string_view pattern) {
  auto result = SourcePattern::compile(pattern);
  // Reports the engine's message when the pattern fails to compile.
  EXPECT_TRUE(result.has_value()) << result.error();
  return std::move(result).value();
}

TEST(NodePatterns, WhiteSpaceIsExactlyTheUnicodeWhiteSpaceSet) {
  const SourcePattern pattern = compiled(R"(X\sY)");
  std::vector<std::string_view> groups;
  std::size_t end = 0;
  // Every code point except the surrogates, which UTF-8 cannot encode, is placed between X and Y;
  // the \s match must agree with jtf::is_unicode_whitespace for each one.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = "X";
    jtf::append_utf8(text, cp);
    text += "Y";
    ASSERT_EQ(*pattern.find(text, 0, end, groups), jtf::is_unicode_whitespace(cp)) << std::hex << "U+" << static_cast<unsigned>(cp);
  }
}

TEST(NodePatterns, WhiteSpaceIsSpeltOutInsideAndOutsideClasses) {
  // A ']' right after '[' is a literal member, so the second class is ']' or white space; \s must
  // be spelt out in bracket classes as well as outside them.
  const SourcePattern pattern = compiled(R"(X[\sz]+[]\s]Y)");
  std::vector<std::string_view> groups;
  std::size_t end = 0;
  // U+3000 and z match the first class and ] the second; in the next text U+0085 falls in the
  // first class and the space in the second.
  EXPECT_TRUE(*pattern.find("X\xE3\x80\x80z]Y", 0, end, groups));
  EXPECT_TRUE(*pattern.find("X\xC2\x85 Y", 0, end, groups));
  EXPECT_FALSE(*pattern.find("X\xE1\xA0\x8E Y", 0, end, groups));  // U+180E
}

TEST(NodePatterns, LeadingLiteral) {
  struct Case {
    std::string_view pattern;
    std::string literal;
  };
  // A quantifier on the last character drops that character (abc+ gives ab, a\.b{2} gives a.),
  // while an alternation, an inline flag or a leading class escape gives no literal at all.
  const Case cases[] = {
      {register_expression_pattern, "RegisterExpression("},
      {declare_expression_pattern, "DECLARE_EXPRESSION("},
      {"abc+", "ab"},
      {R"(a\.b{2})", "a."},
      {"ab|cd", ""},
      {"(?i)ab", ""},
      {R"(\sab)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_literal(c.pattern), c.literal) << c.pattern;
}

TEST(NodePatterns, ClosingCharacter) {
  // closing_character is the last fixed character of a match, or 0. a\\) ends in an unescaped
  // parenthesis and a\\\) in an escaped one, and a class escape, an alternation or an optional
  // last character gives 0.
  EXPECT_EQ(closing_character(register_expression_pattern), '"');
  EXPECT_EQ(closing_character(declare_expression_pattern), ')');
  EXPECT_EQ(closing_character(R"(a\\))"), 0);
  EXPECT_EQ(closing_character(R"(a\\\))"), ')');
  EXPECT_EQ(closing_character(R"(a\s)"), 0);
  EXPECT_EQ(closing_character(R"(a\)|b)"), 0);
  EXPECT_EQ(closing_character(R"(a\)?)"), 0);
}

TEST(NodePatterns, ARejectedPatternGivesTheEngineMessage) {
  auto result = SourcePattern::compile("RegisterExpression(");
  ASSERT_FALSE(result.has_value());
  // The unescaped parenthesis at offset 19 leaves a group open, and the engine's own text comes
  // back as the error.
  EXPECT_EQ(result.error(), "missing closing parenthesis at offset 19");
}

// Every match, as the plain engine finds them with the pattern as written
// (only `\s` spelt out): no literal search, no anchoring, lazy as lazy.
std::vector<std::vector<std::string>> reference_matches(std::string_view pattern, std::string_view text) {
  // Only \s is rewritten, so the reference runs the pattern otherwise as written, with UTF and UCP
  // set.
  const std::string source = with_unicode_white_space(pattern);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), PCRE2_UTF | PCRE2_UCP,
                                   &error, &offset, nullptr);
  EXPECT_NE(code, nullptr);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  std::vector<std::vector<std::string>> matches;
  std::size_t from = 0;
  // Each search resumes at the previous match end and keeps every capture group, group 0 being the
  // whole match.
  while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr) > 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    std::vector<std::string> groups;
    for (std::uint32_t g = 0; g < pcre2_get_ovector_count(data); ++g) {
      groups.emplace_back(text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
    }
    matches.push_back(std::move(groups));
    from = ovector[1];
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return matches;
}

std::vector<std::vector<std::string>> catalog_matches(const SourcePattern& pattern, std::string_view text) {
  std::vector<std::vector<std::string>> matches;
  std::vector<std::string_view> groups;
  std::size_t from = 0;
  std::size_t end = 0;
  // The text is first narrowed by searchable_part, so the comparison covers that cut as well.
  text = pattern.searchable_part(text);
  while (true) {
    auto found = pattern.find(text, from, end, groups);
    EXPECT_TRUE(found.has_value()) << found.error();
    // An engine error ends the list like a missed match, once the expectation above has recorded
    // it.
    if (!found || !*found) return matches;
    matches.emplace_back(groups.begin(), groups.end());
    from = end;
  }
}

// The literal search with anchored tries, the search cut at the last closing
// character, and the linear form of the lazy run find exactly what the
// patterns as written find.
TEST(NodePatterns, TheEngineFormsMatchLikeThePatternsAsWritten) {
  struct Form {
    std::string_view pattern;
    // Fragments joined at random: they include whole and partial openings, separators and Unicode
    // white space, so texts hit both matches and near misses.
    std::vector<std::string> pieces;
  };
  const Form forms[] = {
      {register_expression_pattern,
       {"RegisterExpression(", "RegisterExpression(\"A\"", "\"A\", u8\"g/n\"", "\"", ", u", "8\"", "u\"x\"", ",", " ",
        "\n", "A", "/", "\xC2\x85"}},
      {declare_expression_pattern,
       {"DECLARE_EXPRESSION(", "DECLARE_EXPRESSION(X,", "X", "_1", " ", "\n", "\xE3\x80\x80", ",", ")", "(", "a", "\"",
        "u8"}},
  };
  // Fixed seed, so a failing text reproduces on every run.
  std::mt19937 random(11);
  for (const auto& form : forms) {
    const SourcePattern pattern = compiled(form.pattern);
    std::uniform_int_distribution<std::size_t> piece(0, form.pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    int with_matches = 0;
    for (int round = 0; round < 5000; ++round) {
      std::string text;
      for (int n = length(random); n > 0; --n) text += form.pieces[piece(random)];
      // Every other text starts with the opening literal, so many of them can match.
      if (round % 2 == 0) text.insert(0, form.pieces[0]);
      const auto expected = reference_matches(form.pattern, text);
      with_matches += expected.empty() ? 0 : 1;
      ASSERT_EQ(catalog_matches(pattern, text), expected) << testing::PrintToString(text);
    }
    // Over 1000 of the 5000 texts must match, so the comparison cannot pass mostly on empty
    // results.
    EXPECT_GT(with_matches, 1000) << form.pattern;
  }
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Inputs built to make a backtracking engine slow or make it give up: each is
// read in one pass and every declaration in it is found.
TEST(NodePatterns, InputsBuiltAgainstTheEngineKeepEveryMatch) {
  // Ten million blanks and two million words make any repeated rescanning show up; unclosed
  // repeats the opening 50,000 times.
  const std::string blanks(10'000'000, ' ');
  const std::string words = repeated("a ", 2'000'000);
  const std::string unclosed = repeated("DECLARE_EXPRESSION(a, ", 50'000);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::vector<std::string>> matches;
  };
  // In the closed case the single match runs from the first opening. The class is a, and the
  // argument runs from character 22 (the length of "DECLARE_EXPRESSION(a, ") to the last
  // parenthesis. Trailing blanks leave the argument unless it is only blanks, where one blank
  // stays, so words loses its final space.
  const Case cases[] = {
      {"unclosed declarations", unclosed, {}},
      {"unclosed declarations before one closed", unclosed + "DECLARE_EXPRESSION(b, c)",
       {{unclosed + "DECLARE_EXPRESSION(b, c)", "a", unclosed.substr(22) + "DECLARE_EXPRESSION(b, c"}}},
      {"blanks inside the argument", "DECLARE_EXPRESSION(X, a" + blanks + "b" + blanks + ")",
       {{"DECLARE_EXPRESSION(X, a" + blanks + "b" + blanks + ")", "X", "a" + blanks + "b"}}},
      {"blanks up to the parenthesis", "DECLARE_EXPRESSION(X," + blanks + ")",
       {{"DECLARE_EXPRESSION(X," + blanks + ")", "X", " "}}},
      {"blanks with no parenthesis", "DECLARE_EXPRESSION(X," + blanks, {}},
      {"many words", "DECLARE_EXPRESSION(X, " + words + ")",
       {{"DECLARE_EXPRESSION(X, " + words + ")", "X", words.substr(0, words.size() - 1)}}},
  };
  const SourcePattern declaration = compiled(declare_expression_pattern);
  for (const auto& c : cases) EXPECT_EQ(catalog_matches(declaration, c.text), c.matches) << c.what;

  const SourcePattern registration = compiled(register_expression_pattern);
  // Blanks around the comma and two million words inside the u8 literal still give one match, with
  // words as the group.
  EXPECT_EQ(catalog_matches(registration, "RegisterExpression(\"A\"" + blanks + "," + blanks + "u8\"" + words + "\""),
            (std::vector<std::vector<std::string>>{
                {"RegisterExpression(\"A\"" + blanks + "," + blanks + "u8\"" + words + "\"", "A", words}}));
  // Fifty thousand unfinished openings yield no match and no failure.
  EXPECT_TRUE(catalog_matches(registration, repeated("RegisterExpression(\"", 50'000)).empty());
}

TEST(ScanSourceForNodes, AnEngineThatGivesUpIsAnErrorNotAnEmptyScan) {
  // Nested repetition ending in $ over 40 a's and a ! exceeds the engine's match limit, and the
  // scan must pass that error on.
  const SourcePattern runaway = compiled(R"(((a+)+)$)");
  std::vector<EditorNode> nodes;
  const auto scanned = scan_source_for_nodes(nodes, std::string(40, 'a') + "!", runaway, NodeForm::Registration);
  ASSERT_FALSE(scanned.has_value());
  EXPECT_EQ(scanned.error(), "match limit exceeded");
}

// Plain copy of the EditorNode fields with defaulted equality and a printer, so expected node
// lists compare and print field by field.
struct Node {
  std::string expression_class, display_group, display_name, default_node_name;
  bool operator==(const Node&) const = default;
  friend void PrintTo(const Node& n, std::ostream* os) {
    *os << "{" << n.expression_class << " | " << n.display_group << " | " << n.display_name << " | "
        << n.default_node_name << "}";
  }
};

std::vector<Node> scanned(std::string_view text, NodeForm form) {
  // Static, so each pattern is compiled once for all cases.
  static const SourcePattern registration = compiled(register_expression_pattern);
  static const SourcePattern declaration = compiled(declare_expression_pattern);
  std::vector<EditorNode> nodes;
  const SourcePattern& pattern = form == NodeForm::Registration ? registration : declaration;
  const auto done = scan_source_for_nodes(nodes, text, pattern, form);
  EXPECT_TRUE(done.has_value()) << done.error();
  std::vector<Node> out;
  for (const auto& n : nodes) out.push_back({n.expression_class, n.display_group, n.display_name, n.default_node_name});
  return out;
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<Node> nodes;
};

// A registration needs the name directly before '(' and a u or u8 literal as its second argument.
// The group text splits at its first slash into group and name, and with no slash both take the
// whole text. The default name is the class with a trailing "Expression" cut, case-sensitively, so
// AddExpression gives Add and Expression gives an empty name. Placeholder classes and groups are
// passed over in any ASCII case.
TEST(ScanSourceForNodes, RegistrationForm) {
  const Node add{"AddExpression", "Math", "Add", "Add"};
  const ScanCase cases[] = {
      {"u8 literal", R"(RegisterExpression("AddExpression", u8"Math/Add");)", {add}},
      {"u literal", R"(RegisterExpression("AddExpression", u"Math/Add");)", {add}},
      {"no prefix", R"(RegisterExpression("AddExpression", "Math/Add");)", {}},
      {"qualified, in a comment", R"(// ExpressionFactory::RegisterExpression("AddExpression",u8"Math/Add"))", {add}},
      {"end of a longer name", R"(MyRegisterExpression("AddExpression", u8"Math/Add"))", {add}},
      {"blank before the parenthesis", R"(RegisterExpression ("AddExpression", u8"Math/Add"))", {}},
      {"lower-case name", R"(registerExpression("AddExpression", u8"Math/Add"))", {}},
      {"arguments over lines", "RegisterExpression(\n  \"AddExpression\"\r\n ,\tu8\"Math/Add\")", {add}},
      {"Unicode white space", "RegisterExpression(\xE3\x80\x80\"AddExpression\",\xC2\x85u8\"Math/Add\")", {add}},
      {"U+180E is no white space", "RegisterExpression(\xE1\xA0\x8E\"AddExpression\", u8\"Math/Add\")", {}},
      {"quoted text crosses lines", "RegisterExpression(\"Add\nExpression\", u8\"Math/\nAdd\")",
       {{"Add\nExpression", "Math", "\nAdd", "Add\n"}}},
      {"group split at the first slash only", R"(RegisterExpression("XExpression", u8"x/y/z"))",
       {{"XExpression", "x", "y/z", "X"}}},
      {"slash at either end, blanks kept", R"(RegisterExpression("A", u8"/a ") RegisterExpression("B", u8" b/"))",
       {{"A", "", "a ", "A"}, {"B", " b", "", "B"}}},
      {"no slash", R"(RegisterExpression("Expression", u8"Constant"))", {{"Expression", "Constant", "Constant", ""}}},
      {"Expression not at the end", R"(RegisterExpression("ExpressionNode", u8"g") RegisterExpression("Addexpression", u8"g"))",
       {{"ExpressionNode", "g", "g", "ExpressionNode"}, {"Addexpression", "g", "g", "Addexpression"}}},
      {"placeholders passed over in any ASCII case",
       R"(RegisterExpression("CLASSNAME", u8"Math/Add") RegisterExpression("AddExpression", u8"GroupName") RegisterExpression("classnamE", u8"x"))",
       {}},
      {"non-ASCII letters are not folded", "RegisterExpression(\"cl\xC3\xA1ssName\", u8\"x\")",
       {{"cl\xC3\xA1ssName", "x", "x", "cl\xC3\xA1ssName"}}},
      {"a failed try does not hide the next one",
       R"(RegisterExpression("Broken", "x") RegisterExpression("AddExpression", u8"Math/Add"))", {add}},
      {"matches in text order",
       R"(RegisterExpression("B", u8"g/b") RegisterExpression("A", u8"g/a"))",
       {{"B", "g", "b", "B"}, {"A", "g", "a", "A"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.text, NodeForm::Registration), c.nodes) << c.what;
}

// A declaration takes an ASCII word class and a group that is either a literal or bare text. A
// literal is stripped of every leading u8 and then of its outer quotes; bare text ends at the
// first ')'. Trailing blanks are dropped unless the group is one blank, an empty argument gives no
// node, and the bare GROUPNAME and className placeholders are passed over.
TEST(ScanSourceForNodes, DeclarationForm) {
  const Node add{"AddExpression", "Math", "Add", "Add"};
  const ScanCase cases[] = {
      {"u8 literal", R"(DECLARE_EXPRESSION(AddExpression, u8"Math/Add"))", {add}},
      {"plain literal with blanks", R"(DECLARE_EXPRESSION( AddExpression ,  "Math/Add"  ))", {add}},
      {"bare text", "DECLARE_EXPRESSION(AddExpression, MathAdd)", {{"AddExpression", "MathAdd", "MathAdd", "Add"}}},
      {"cut at the first parenthesis", "DECLARE_EXPRESSION(X, GROUP(x))", {{"X", "GROUP(x", "GROUP(x", "X"}}},
      {"one blank", "DECLARE_EXPRESSION(X, )", {{"X", " ", " ", "X"}}},
      {"nothing after the comma", "DECLARE_EXPRESSION(X,)", {}},
      {"empty literals", R"(DECLARE_EXPRESSION(X, "") DECLARE_EXPRESSION(Y, u8""))", {{"X", "", "", "X"}, {"Y", "", "", "Y"}}},
      {"every leading u8, then outer quotes", R"(DECLARE_EXPRESSION(X, u8u8""a"b""))", {{"X", "a\"b", "a\"b", "X"}}},
      {"group over lines, trailing blanks dropped", "DECLARE_EXPRESSION(X,\n  Math/\nAdd \n)",
       {{"X", "Math", "\nAdd", "X"}}},
      {"class must be ASCII word characters", "DECLARE_EXPRESSION(X-Y, g) DECLARE_EXPRESSION(\xC3\xA9, g)", {}},
      {"groupName literal keeps its quotes for the test", R"(DECLARE_EXPRESSION(X, "groupName"))",
       {{"X", "groupName", "groupName", "X"}}},
      {"bare placeholder passed over", "DECLARE_EXPRESSION(X, GROUPNAME) DECLARE_EXPRESSION(className, g)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.text, NodeForm::Declaration), c.nodes) << c.what;
}

}  // namespace
}  // namespace kesto
