/*
 * Turns the bodies of .msf blocks into values. Key-value blocks become text maps, the Properties
 * block becomes parameter specs through find_property_declarations, and the RenderState block
 * becomes a map with snake_case keys and typed values. The Groups block is scanned with
 * kGroupPattern, and HLSLINCLUDE becomes one shared function. Line-based parsers read the copy
 * from mask_hlsl_comments, never the raw body, and regex match offsets refer to that copy. Values
 * go through parse_default_literal, which uses the list and number helpers, so the same literal
 * rules hold in every block.
 */
#include "surface_compiler/msf_block_parsers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/parameter_type.h"
#include "json_text_files/json.h"
#include "json_text_files/text.h"
#include "surface_compiler/msf_regex.h"
#include "surface_compiler/msf_patterns.h"
#include "surface_compiler/property_declarations.h"

namespace kesto {

namespace {


std::string_view trim(std::string_view text) { return jtf::trim_unicode_whitespace(text); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool quoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// Decimal literal: sign, digits with an optional point and fraction (or a point
// and digits), optional exponent; nothing else.
bool is_decimal_float_literal(std::string_view text) {
  // Only plain decimal forms pass, so "inf", "nan" and hex forms that strtod would accept are
  // refused. "1.", ".5" and "2e-3" pass, while ".", "1e" and "+" fail because no digit, or no
  // exponent digit, was seen.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

std::optional<double> parse_finite_double(std::string_view text) {
  if (!is_decimal_float_literal(text)) return std::nullopt;
  // strtod on a checked literal: the program never changes the C locale.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // A literal such as 1e999 overflows to infinity and is refused here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Items are trimmed and empty ones skipped: "1,,2" visits two items, and an empty text visits
// none.
template <class F>
void for_each_comma_item(std::string_view text, F&& visit) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = text.find(',', begin);
    const std::string_view item = trim(text.substr(begin, comma == std::string_view::npos ? text.size() - begin
                                                                                           : comma - begin));
    if (!item.empty()) visit(item);
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
}

const MsfPattern& uppercase_pattern() {
  // Compiled once, on first use; only non-ASCII characters are tested against it.
  static const MsfPattern pattern = MsfPattern::compile(R"re(^\p{Uppercase}$)re").value();
  return pattern;
}

}  // namespace

// Splits at the first '=', so a value may itself hold '='. Trailing commas are dropped, so "Cull =
// CW," gives ("Cull", "CW"); lines without '=' give none.
std::optional<std::pair<std::string, std::string>> split_key_value_line(std::string_view line) {
  line = trim(line);
  if (line.empty()) return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view value = trim(line.substr(equals + 1));
  while (!value.empty() && value.back() == ',') value.remove_suffix(1);
  return std::make_pair(std::string(trim(line.substr(0, equals))), std::string(trim(value)));
}

// Removes only one outer pair of quotes and does not unescape anything inside.
std::string strip_quotes(std::string_view text) {
  text = trim(text);
  if (quoted(text)) return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::optional<jtf::Json> parse_number_value(std::string_view text) {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  // Integer path: an optional sign and at least one digit, nothing else.
  if (i < text.size() && text.find_first_not_of("0123456789", i) == std::string_view::npos) {
    // from_chars does not accept a leading '+', so it is cut; a '-' stays for the signed parse.
    const std::string_view digits = text.substr(text[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      // Non-negative values become unsigned, so "-0" yields unsigned 0. A value beyond int64 fails
      // from_chars and falls through to the double parse below.
      if (value >= 0) return jtf::Json(static_cast<std::uint64_t>(value));
      return jtf::Json(value);
    }
  }
  if (const auto value = parse_finite_double(text)) return jtf::Json(*value);
  return std::nullopt;
}

std::vector<jtf::Json> parse_value_list(std::string_view inside) {
  std::vector<jtf::Json> values;
  for_each_comma_item(inside, [&](std::string_view item) {
    if (auto number = parse_number_value(item)) {
      values.push_back(std::move(*number));
    } else {
      // Non-numeric items are kept as their raw text, quotes included.
      values.emplace_back(std::string(item));
    }
  });
  return values;
}

std::vector<jtf::Json> parse_string_value_list(std::string_view inside) {
  std::vector<jtf::Json> values;
  for_each_comma_item(inside, [&](std::string_view item) { values.emplace_back(strip_quotes(item)); });
  return values;
}

std::vector<std::string> split_trimmed_list(std::string_view text) {
  std::vector<std::string> items;
  for_each_comma_item(text, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

std::vector<double> parse_number_list(std::string_view inside) {
  std::vector<double> numbers;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = inside.find(',', begin);
    const std::string_view piece =
        trim(inside.substr(begin, comma == std::string_view::npos ? inside.size() - begin : comma - begin));
    // A dropped piece shifts later ones forward: "0, x, 1" gives {0, 1}.
    if (const auto value = parse_finite_double(piece)) numbers.push_back(*value);
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  return numbers;
}

// Tried in order: quoted string, true or false in any ASCII case, parenthesised value list,
// bracketed string list, number, and otherwise the trimmed text. For example, "(1, 0.5, red)"
// becomes [1, 0.5, "red"].
jtf::Json parse_default_literal(std::string_view text) {
  // Trailing "{}" pairs are removed first, so a default written as "white" {} is read as the
  // quoted string.
  text = trim(text);
  while (text.size() >= 2 && text.substr(text.size() - 2) == "{}") text.remove_suffix(2);
  text = trim(text);
  if (quoted(text)) return jtf::Json(std::string(text.substr(1, text.size() - 2)));
  if (jtf::equals_ignoring_ascii_case(text, "true")) return jtf::Json(true);
  if (jtf::equals_ignoring_ascii_case(text, "false")) return jtf::Json(false);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    return jtf::Json(parse_value_list(text.substr(1, text.size() - 2)));
  }
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    return jtf::Json(parse_string_value_list(text.substr(1, text.size() - 2)));
  }
  if (auto number = parse_number_value(text)) return std::move(*number);
  return jtf::Json(std::string(text));
}

// Puts '_' before each uppercase character except the first and lowers ASCII uppercase. Uppercase
// outside ASCII, found through the Unicode pattern, gets the '_' but keeps its form, so
// "DepthTestEnable" becomes "depth_test_enable".
jtf::Result<std::string, std::string> to_snake_case(std::string_view text) {
  std::string out;
  // The extra quarter leaves room for inserted underscores.
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = jtf::decode_utf8_at(text, i, cp);
    const std::string_view character = text.substr(i, length);
    bool upper = cp >= 'A' && cp <= 'Z';
    if (cp >= 0x80) {
      auto matched = uppercase_pattern().matches_anywhere(character);
      if (!matched) return jtf::make_unexpected(std::move(matched).error());
      upper = *matched;
    }
    if (upper && i > 0) out += '_';
    if (cp >= 'A' && cp <= 'Z') {
      out += static_cast<char>(cp - 'A' + 'a');
    } else {
      out += character;
    }
    i += length;
  }
  return out;
}

MsfTextMap parse_msf_key_value_block(std::string_view body) {
  MsfTextMap entries;
  const std::string masked = mask_hlsl_comments(body);
  for_each_msf_line(masked, [&](std::string_view line) {
    // A repeated key keeps its last value.
    if (auto entry = split_key_value_line(line)) entries[std::move(entry->first)] = strip_quotes(entry->second);
  });
  return entries;
}

ToolResult<std::vector<SurfaceParameterSpec>> parse_msf_properties_block(std::string_view body) {
  const std::string masked = mask_hlsl_comments(body);
  auto matches = find_property_declarations(masked);
  if (!matches) return tool_error(std::move(matches).error());
  std::vector<SurfaceParameterSpec> specs;
  for (const PropertyDeclarationMatch& found : *matches) {
    // Group offsets refer to masked, so text is read from it and not from body. Group 1 is the
    // attributes, 2 the name, 3 the label, 4 the type and 5 the default.
    const auto text = [&](std::size_t group) { return found.group(masked, group); };
    SurfaceParameterSpec spec;
    spec.name = std::string(text(2));
    spec.ui_label = std::string(trim(text(3)));
    const std::string_view type = trim(text(4));
    // Range(a, b) gives a float whose range is set only when exactly two finite bounds remain, so
    // "Range(0, 1)" gives {0, 1}. The substr drops "Range(" and ")".
    if (type.size() >= 7 && type.starts_with("Range(") && type.ends_with(")")) {
      spec.type = "float";
      const std::vector<double> bounds = parse_number_list(type.substr(6, type.size() - 7));
      if (bounds.size() == 2) spec.range = std::array<double, 2>{bounds[0], bounds[1]};
    } else {
      spec.type = normalize_parameter_type(type);
    }
    spec.default_value = parse_default_literal(text(5));
    // An empty or "white" (any ASCII case) texture default becomes kDefaultTexturePath; other
    // texts are kept trimmed.
    if (spec.type == "tex2d" && spec.default_value.is_string()) {
      const std::string_view value = trim(spec.default_value.get_ref<const std::string&>());
      spec.default_value = value.empty() || jtf::equals_ignoring_ascii_case(value, "white")
                               ? std::string(kDefaultTexturePath)
                               : std::string(value);
    }
    const std::string_view attributes = text(1);
    // Either word anywhere in the attribute text hides the parameter from instances.
    spec.instance_visible =
        attributes.find("HideInInspector") == std::string_view::npos && attributes.find("Hidden") == std::string_view::npos;
    specs.push_back(std::move(spec));
  }
  // A block with no usable declaration is an error, not an empty list.
  if (specs.empty()) {
    return tool_error(ToolError::invalid_input("Properties block did not contain any parseable parameter declarations"));
  }
  return specs;
}

ToolResult<MsfValueMap> parse_msf_render_state_block(MsfBlock block) {
  MsfValueMap entries;
  const std::string masked = mask_hlsl_comments(block.body);
  std::optional<std::string> failure;
  for_each_msf_line(masked, [&](std::string_view line) {
    // After the first failure every later line is skipped, so the error reported is the first one.
    if (failure) return;
    if (auto entry = split_key_value_line(line)) {
      auto key = to_snake_case(entry->first);
      if (!key) {
        failure = std::move(key).error();
        return;
      }
      // Values are typed through parse_default_literal, so "true" becomes a boolean and "CW" a
      // string.
      entries[std::move(*key)] = parse_default_literal(entry->second);
    }
  });
  if (failure) return tool_error(ToolError::invalid_input("match uppercase regex: " + *failure));
  return entries;
}

MsfValueMap default_render_state() {
  // Keys are already in the snake_case form that parse_msf_render_state_block gives its keys.
  return {
      {"alpha_blend_enable", false},
      {"cull_mode", "CW"},
      {"depth_test_enable", true},
      {"depth_test_function", "CMP_LEQUAL"},
      {"depth_write_enable", true},
  };
}

ToolResult<std::vector<SurfaceGroupInfo>> parse_msf_groups_block(MsfBlock block) {
  // A fixed pattern that is known to compile.
  static const MsfPattern pattern = MsfPattern::compile(kGroupPattern).value();
  std::vector<SurfaceGroupInfo> groups;
  auto scanned = pattern.for_each_match(block.body, [&](const RegexMatch& match) {
    // Group 1 is the trimmed name, and group 2 the comma-separated members, trimmed with empty
    // items dropped.
    groups.push_back({std::string(trim(match.text(1))), split_trimmed_list(match.text(2))});
  });
  if (!scanned) return tool_error(ToolError::invalid_input("match group regex: " + scanned.error()));
  return groups;
}

std::vector<SurfaceCustomFunction> parse_msf_shared_include_block(MsfBlock block) {
  const std::string_view body = trim(block.body);
  // A body of only white space yields no function at all.
  if (body.empty()) return {};
  return {SurfaceCustomFunction{"shared_include", "shared", dedent_block(body)}};
}

}  // namespace kesto
