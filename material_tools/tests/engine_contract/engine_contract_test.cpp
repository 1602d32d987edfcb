/*
 * Checks the engine contract: its serialized form against a hand-written JSON fixture, the printed
 * kinds of its counts and the order of its keys, the agreement of its tables with one another, and
 * two queries on it, engine_injected_ps_samplers and worst_case_special_effects.
 * shared_engine_metadata hands out one record for the whole process, and
 * serialize_engine_metadata_result turns a record into JSON or an error. build_engine_metadata
 * makes a fresh record, which must serialize the same as the shared one. The shared record keeps
 * one address even when several threads reach it first at the same time, and the worst-case query
 * returns string views into it.
 */
#include "engine_contract/engine_contract.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json_text_files/case_names.h"
#include "json_text_files/parse_for_test.h"
#include "json_text_files/scratch_dir.h"
#include "json_text_files/json.h"
#include "json_text_files/files.h"

namespace kesto {
namespace {

using jtf::Json;
using jtf::testing::parse_or_fail;
using jtf::testing::read_file;

TEST(EngineContractJson, MatchesTheHandWrittenContract) {
  const Json expected = parse_or_fail(read_file(KESTO_ENGINE_CONTRACT_FIXTURE));
  auto actual = serialize_engine_metadata_result(shared_engine_metadata());
  // Serialization can fail. Its error text is printed, and the test stops before dereferencing the
  // result.
  ASSERT_TRUE(actual.has_value()) << actual.error();
  // On failure, a JSON patch names exactly the paths that differ, which reads far
  // better than two dumps of a 26-builtin document.
  EXPECT_TRUE(*actual == expected) << jtf::write_pretty(Json::diff(*actual, expected));
}

TEST(EngineContractJson, CountsAreNonNegativeIntegers) {
  // Equality above treats 3 and 3.0 alike; the printed kind must be an integer.
  auto json = serialize_engine_metadata_result(shared_engine_metadata());
  ASSERT_TRUE(json.has_value());
  const Json& budget = (*json)["sampler_budget"];
  // is_number_unsigned fails for 3.0 and for signed storage, so this catches counts that the
  // equality test above would let through.
  EXPECT_TRUE(budget["ps_sampler_limit"].is_number_unsigned());
  EXPECT_TRUE(budget["worst_case_special_effect_extra_samplers"].is_number_unsigned());
  // Every special effect's sampler count is checked, and the effect's name is printed on failure.
  for (const Json& effect : (*json)["special_effects"]) {
    EXPECT_TRUE(effect["extra_texture_samplers"].is_number_unsigned()) << effect["name"];
  }
}

TEST(EngineContractJson, PrintsTopLevelKeysInByteOrder) {
  auto json = serialize_engine_metadata_result(shared_engine_metadata());
  ASSERT_TRUE(json.has_value());
  std::vector<std::string> keys;
  // The keys are collected in the order the object yields them, and the expected list is already
  // sorted byte by byte.
  for (const auto& [key, value] : json->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"builtins", "input_fields", "sampler_budget", "schema",
                                            "special_effects", "surface_fields", "tags"}));
  const std::string compact = jtf::write_compact(*json);
  // rfind with position 0 is a starts-with test. The compact text must open with the builtins
  // array, whose first object also prints counts_as_sampler first.
  EXPECT_EQ(compact.rfind("{\"builtins\":[{\"counts_as_sampler\":false,", 0), 0u);
}

// The tables must agree with one another; an edit to one table alone breaks these.
TEST(EngineContractTables, SpecialEffectsMatchTheBuiltinsThatNameThem) {
  // For each effect, this gathers the builtins that list it, in builtin-table order.
  // effect.symbols must equal that list, and extra_texture_samplers must equal how many of those
  // builtins count as samplers. For example, an effect named by two builtins, one of them a
  // sampler, must record 1. Finally, the budget's worst case must equal the largest per-effect
  // count.
  const EngineMetadataResult& contract = shared_engine_metadata();
  std::uint64_t largest = 0;
  for (const SpecialEffectInfo& effect : contract.special_effects) {
    std::vector<std::string> naming;
    std::uint64_t samplers = 0;
    for (const BuiltinSymbol& symbol : contract.builtins) {
      const auto& effects = symbol.special_effects;
      if (std::find(effects.begin(), effects.end(), effect.name) == effects.end()) continue;
      naming.push_back(symbol.name);
      if (symbol.counts_as_sampler) ++samplers;
    }
    EXPECT_EQ(effect.symbols, naming) << effect.name;
    EXPECT_EQ(effect.extra_texture_samplers, samplers) << effect.name;
    largest = std::max(largest, effect.extra_texture_samplers);
  }
  EXPECT_EQ(contract.sampler_budget.worst_case_special_effect_extra_samplers, largest);
}

TEST(EngineContractTables, BuiltinKindsAndScopesAreConsistent) {
  for (const BuiltinSymbol& symbol : shared_engine_metadata().builtins) {
    // Each builtin name must start with SYS_ or GLOBAL_, and its kind must follow that prefix. A
    // builtin is variant_scoped exactly when it names at least one special effect.
    const bool system = symbol.name.rfind("SYS_", 0) == 0;
    const bool global = symbol.name.rfind("GLOBAL_", 0) == 0;
    EXPECT_TRUE(system || global) << symbol.name;
    EXPECT_EQ(symbol.kind, system ? "system" : "global") << symbol.name;
    EXPECT_EQ(symbol.variant_scoped, !symbol.special_effects.empty()) << symbol.name;
  }
}

TEST(EngineContractTables, LegacyTagsAreKnownTags) {
  const EngineTagVocabulary& tags = shared_engine_metadata().tags;
  // Every legacy-ignored tag must also appear in known_tags.
  for (const std::string& legacy : tags.legacy_ignored_tags) {
    EXPECT_NE(std::find(tags.known_tags.begin(), tags.known_tags.end(), legacy), tags.known_tags.end())
        << legacy;
  }
}

TEST(EngineContractTables, BuildingAgainGivesEqualContent) {
  // A fresh build and the shared record must serialize to equal JSON.
  auto fresh = serialize_engine_metadata_result(build_engine_metadata());
  auto shared = serialize_engine_metadata_result(shared_engine_metadata());
  ASSERT_TRUE(fresh.has_value() && shared.has_value());
  EXPECT_EQ(*fresh, *shared);
}

// One row of the injected-sampler test. label names the test instance, the two strings are the
// inputs, and expected is the exact sorted list of sampler names.
struct InjectedCase {
  std::string_view label;
  std::string_view shading_model;
  std::string_view material_effect;
  std::vector<std::string> expected;
};

// Makes gtest print the label instead of the row's bytes.
void PrintTo(const InjectedCase& c, std::ostream* os) { *os << c.label; }

class EngineInjectedPsSamplers : public testing::TestWithParam<InjectedCase> {};

TEST_P(EngineInjectedPsSamplers, ReturnsSortedUniqueNames) {
  const InjectedCase& c = GetParam();
  EXPECT_EQ(engine_injected_ps_samplers(c.shading_model, c.material_effect), c.expected)
      << "shading model \"" << c.shading_model << "\", material effect \"" << c.material_effect
      << "\"";
}

// Each label becomes the instance name through name_from. As a worked case, SkinReplace with
// Refract expects the two skin textures plus SYS_SceneTexture, merged into one sorted list of
// three.
INSTANTIATE_TEST_SUITE_P(
    Pairs, EngineInjectedPsSamplers,
    testing::Values(
        InjectedCase{"phong", "Phong", "Default", {}},
        InjectedCase{"skin", "Skin", "Default", {"SYS_SkinDiffuse1Texture", "SYS_SkinDiffuseTexture"}},
        InjectedCase{"skin_replace_with_refract", "SkinReplace",
                     "Refract",
                     {"SYS_SceneTexture", "SYS_SkinDiffuse1Texture", "SYS_SkinDiffuseTexture"}},
        InjectedCase{"soft_particle", "Unlit_Soft_Particle", "Default", {"SYS_DepthTexture"}},
        // Either condition of a row with both lists suffices.
        InjectedCase{"volume_cloud_effect", "Phong", "VolumeCloud", {"SYS_DepthTexture"}},
        InjectedCase{"soft_particle_with_aberration", "Unlit_Soft_Particle", "Aberration", {"SYS_DepthTexture",
                     "SYS_SceneTexture"}},
        InjectedCase{"soft_particle_with_volume_cloud", "Unlit_Soft_Particle", "VolumeCloud", {"SYS_DepthTexture"}},
        InjectedCase{"skin_replace_with_volume_cloud", "SkinReplace",
                     "VolumeCloud",
                     {"SYS_DepthTexture", "SYS_SkinDiffuse1Texture", "SYS_SkinDiffuseTexture"}},
        InjectedCase{"refract_after_post_process", "Phong", "RefractAfterPostProcess", {"SYS_SceneTexture"}},
        // The skin textures follow the shading model, not the effect of the same name.
        InjectedCase{"skin_effect", "Phong", "Skin", {}},
        // Matching is exact: no case folding, no trimming, no swapped roles.
        InjectedCase{"lower_case_model", "skin", "Default", {}},
        InjectedCase{"model_with_leading_space", " Skin", "Default", {}},
        InjectedCase{"model_with_trailing_space", "Skin ", "Default", {}},
        InjectedCase{"roles_swapped", "Refract", "Skin", {}},
        InjectedCase{"both_empty", "", "", {}}),
    jtf::testing::name_from(&InjectedCase::label));

TEST(EngineInjectedPsSamplersNever, ReturnsNonSamplersOrVariantScopedSymbols) {
  // For every declared pair of shading model and material effect, the result may hold at most
  // three names, all drawn from these four system textures.
  const std::set<std::string> allowed = {"SYS_SkinDiffuseTexture", "SYS_SkinDiffuse1Texture",
                                         "SYS_SceneTexture", "SYS_DepthTexture"};
  const EngineTagVocabulary& tags = shared_engine_metadata().tags;
  for (const std::string& model : tags.shading_models) {
    for (const std::string& effect : tags.material_effects) {
      const auto names = engine_injected_ps_samplers(model, effect);
      EXPECT_LE(names.size(), 3u) << model << "/" << effect;
      for (const std::string& name : names) EXPECT_TRUE(allowed.count(name)) << name;
    }
  }
}

// One row: a sampler count and the effect names expected for it, in special_effects table order.
struct WorstCaseCase {
  std::uint64_t extra_samplers;
  std::vector<std::string_view> expected;
};

void PrintTo(const WorstCaseCase& c, std::ostream* os) { *os << c.extra_samplers << " extra"; }

class WorstCaseSpecialEffects : public testing::TestWithParam<WorstCaseCase> {};

TEST_P(WorstCaseSpecialEffects, KeepsTableOrder) {
  EXPECT_EQ(worst_case_special_effects(GetParam().extra_samplers), GetParam().expected);
}

// Counts 3 and 1 each select three effects. The counts 0, 2, 4 and the largest uint64 value all
// give an empty list.
INSTANTIATE_TEST_SUITE_P(
    Counts, WorstCaseSpecialEffects,
    testing::Values(
        WorstCaseCase{3, {"SimulatorLight", "DrawDecal", "SimulatorLightParticle"}},
        WorstCaseCase{1, {"DissolveEx", "FresnelHighLightAdditive", "FresnelHighLightBlend"}},
        WorstCaseCase{0, {}}, WorstCaseCase{2, {}}, WorstCaseCase{4, {}},
        WorstCaseCase{std::numeric_limits<std::uint64_t>::max(), {}}),
    [](const testing::TestParamInfo<WorstCaseCase>& info) {
      // Instance names read like "3_extra".
      return std::to_string(info.param.extra_samplers) + "_extra";
    });

TEST(WorstCaseSpecialEffectsViews, PointIntoTheSharedRecord) {
  const EngineMetadataResult& contract = shared_engine_metadata();
  // The returned views alias the shared record's own strings. Their data pointers equal those of
  // special_effects[0] and [2].
  const auto names = worst_case_special_effects(1);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].data(), contract.special_effects[0].name.data());
  EXPECT_EQ(names[2].data(), contract.special_effects[2].name.data());
}

// One record for the whole process: every caller, however many reach it
// first at the same time, gets the same address, and nothing rebuilds it.
TEST(SharedEngineMetadata, BuildsOnceEvenWhenFirstReachedConcurrently) {
  // Eight threads each store the address they get on their first access. Every stored address must
  // match the one a later call returns.
  std::vector<const EngineMetadataResult*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &shared_engine_metadata(); });
  }
  // The threads are joined before seen is read, so every slot is written before the comparison.
  for (std::thread& thread : threads) thread.join();

  const EngineMetadataResult* first = &shared_engine_metadata();
  for (const EngineMetadataResult* address : seen) EXPECT_EQ(address, first);
  // The queries and a direct build leave the shared cell alone.
  (void)engine_injected_ps_samplers("Skin", "Default");
  (void)worst_case_special_effects(3);
  (void)build_engine_metadata();
  EXPECT_EQ(&shared_engine_metadata(), first);
}

}  // namespace
}  // namespace kesto
