/*
 * Defines the record structs the value-reading tests read into, each with a RecordDecl listing its
 * fields' keys, member pointers and whether each is required, defaulted or optional. The order of
 * each list is also the order of positions in the array form of the record. The C++ member
 * initializers differ from several declared defaults, so a test can tell a default that reading
 * applied from a member that was simply left alone.
 */
#pragma once
// Small record types shaped like the system's own (a build switch set, an
// effect with one required text, a core record with defaults in the middle)
// shared by the value and text reading tests.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_text_files/typed_record.h"

namespace testrecords {

// Every member starts false here, while three of the declared defaults are true.
struct RecipeBuild {
  bool compile_shader = false;
  bool strict_validation = false;
  bool overwrite_existing = false;
  bool emit_debug_hlsl = false;
  bool emit_review_report = false;
};

struct RecipeEffect {
  // The only field is required, so an empty array or object fails to read.
  std::string type;
};

struct RecipeCore {
  std::string schema;
  std::string name;
  bool enabled = false;
  std::int64_t queue = 0;
  std::vector<std::string> tags;
  // Holds parsed JSON as it stands, with no further checking of its shape.
  jtf::Json payload;
  std::optional<std::string> note;
};

// Covers the limits of signed, unsigned, floating and optional floating reads.
struct Numbers {
  std::int64_t signed_value = 0;
  std::uint64_t size = 0;
  double ratio = 0.0;
  std::optional<double> maybe;
};

struct Shape {
  RecipeBuild build;
  std::vector<RecipeEffect> effects;
  std::map<std::string, std::int64_t> weights;
  // Zero here, against a declared default of {0.0, 1.0}.
  std::array<double, 2> range{};
  jtf::Json outputs;
};

}  // namespace testrecords

template <>
struct jtf::RecordDecl<testrecords::RecipeBuild> {
  // Appears in error texts such as "expected struct RecipeBuild".
  static constexpr std::string_view name = "RecipeBuild";
  static const std::vector<FieldDesc<testrecords::RecipeBuild>>& fields() {
    using R = testrecords::RecipeBuild;
    // A function-local static is built once, on the first call, and the returned reference stays
    // valid afterwards.
    static const std::vector<FieldDesc<R>> f = {
        defaulted_field("compile_shader", &R::compile_shader, true),
        defaulted_field("strict_validation", &R::strict_validation, true),
        defaulted_field("overwrite_existing", &R::overwrite_existing, false),
        defaulted_field("emit_debug_hlsl", &R::emit_debug_hlsl, true),
        defaulted_field("emit_review_report", &R::emit_review_report, false),
    };
    return f;
  }
};

template <>
struct jtf::RecordDecl<testrecords::RecipeEffect> {
  static constexpr std::string_view name = "RecipeEffect";
  static const std::vector<FieldDesc<testrecords::RecipeEffect>>& fields() {
    static const std::vector<FieldDesc<testrecords::RecipeEffect>> f = {
        required_field("type", &testrecords::RecipeEffect::type),
    };
    return f;
  }
};

template <>
struct jtf::RecordDecl<testrecords::RecipeCore> {
  static constexpr std::string_view name = "RecipeCore";
  static const std::vector<FieldDesc<testrecords::RecipeCore>>& fields() {
    using R = testrecords::RecipeCore;
    // In array form, positions 0 to 6 follow this order, so ["s", "n", false, 7, ["t"], {...},
    // null] fills schema through note.
    static const std::vector<FieldDesc<R>> f = {
        required_field("schema", &R::schema),
        required_field("name", &R::name),
        defaulted_field("enabled", &R::enabled, true),
        defaulted_field("queue", &R::queue, 1000),
        defaulted_field("tags", &R::tags, std::vector<std::string>{"base"}),
        required_field("payload", &R::payload),
        required_field("note", &R::note),
    };
    return f;
  }
};

template <>
struct jtf::RecordDecl<testrecords::Numbers> {
  static constexpr std::string_view name = "Numbers";
  static const std::vector<FieldDesc<testrecords::Numbers>>& fields() {
    using R = testrecords::Numbers;
    // 0u makes the default unsigned, matching the std::uint64_t member.
    static const std::vector<FieldDesc<R>> f = {
        defaulted_field("signed_value", &R::signed_value, 0),
        defaulted_field("size", &R::size, 0u),
        defaulted_field("ratio", &R::ratio, 0.0),
        optional_field("maybe", &R::maybe),
    };
    return f;
  }
};

template <>
struct jtf::RecordDecl<testrecords::Shape> {
  static constexpr std::string_view name = "Shape";
  static const std::vector<FieldDesc<testrecords::Shape>>& fields() {
    using R = testrecords::Shape;
    static const std::vector<FieldDesc<R>> f = {
        defaulted_field("build", &R::build, testrecords::RecipeBuild{true, true, false, true, false}),
        defaulted_field("effects", &R::effects, std::vector<testrecords::RecipeEffect>{}),
        defaulted_field("weights", &R::weights, std::map<std::string, std::int64_t>{}),
        defaulted_field("range", &R::range, std::array<double, 2>{0.0, 1.0}),
        defaulted_field("outputs", &R::outputs, nullptr),
    };
    return f;
  }
};
