/*
 * Pins down the exact error texts and values of the JSON readers, and the parsing behaviour they
 * lean on. Most tests are tables of JSON text with the expected description, error text or value;
 * each row is parsed, read and compared, and its name or text is streamed with any failure.
 * Readers with different result types are wrapped into one text-returning signature so they can
 * share one table. The variant tests use a small local enumeration with three named values and one
 * unnamed placeholder.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vidora::json_read {
namespace {

// Json::parse throws on malformed text, so every table row must be valid JSON; these tests cover
// reading, not parse errors.
Json parse(const std::string& text) { return Json::parse(text); }

// Runs one typed reader and gives its error text, or "" when it succeeded.
template <typename Reader>
std::string error_of(Reader reader, const Json& value) {
  // The empty string stands for success; every error builder formats a fixed non-empty prefix, so
  // the two cannot be confused.
  auto read = reader(value);
  return read ? std::string() : read.error().message;
}

// Which number kind the parser picks decides which branch of unsigned_within runs; "1e3" is stored
// as a float though whole, so u32 and u64 would refuse it with invalid type.
TEST(JsonParse, KeepsIntegersUnsignedAndFloatsApart) {
  EXPECT_TRUE(parse("1920").is_number_unsigned());
  EXPECT_TRUE(parse("-1").is_number_integer());
  EXPECT_FALSE(parse("-1").is_number_unsigned());
  EXPECT_TRUE(parse("1920.0").is_number_float());
  EXPECT_TRUE(parse("1e3").is_number_float());
  EXPECT_TRUE(parse("18446744073709551615").is_number_unsigned());
  EXPECT_TRUE(parse("-9223372036854775808").is_number_integer());
}

// The duplicate is not an error: the later "path" replaces the earlier one and the object keeps
// two members.
TEST(JsonParse, RepeatedKeyKeepsItsLastValue) {
  Json object = parse(R"({"path":"/first","id":"v0001","path":"/last"})");
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(object["path"], "/last");
}

struct DescribeCase {
  std::string json;
  std::string description;
};

// The largest unsigned value goes through the uint64_t branch and the most negative through the
// int64_t branch, so neither is clipped; "-0.0" keeps both its sign and its decimal point.
TEST(JsonDescribe, NamesEachKindOfValue) {
  const std::vector<DescribeCase> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"7", "integer `7`"},
      {"0", "integer `0`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"1920.0", "floating point `1920.0`"},
      {"1.5", "floating point `1.5`"},
      {"-0.0", "floating point `-0.0`"},
      {R"("abc")", R"(string "abc")"},
      {R"("")", R"(string "")"},
      {R"("say \"hi\"")", R"(string "say \"hi\"")"},
      {"[]", "sequence"},
      {"[1,2]", "sequence"},
      {"{}", "map"},
      {R"({"a":1})", "map"},
  };
  for (const DescribeCase& c : cases) {
    EXPECT_EQ(describe(parse(c.json)), c.description) << c.json;
  }
}

using TextReader = std::function<std::string(const Json&)>;

struct ReaderErrorCase {
  std::string name;
  TextReader reader;
  std::string json;
  std::string error;  // "" when the value is accepted
};

// The function name decays to a pointer that the lambda captures, so string, boolean, u64, u32,
// f64 and f32 all become the same std::function type.
TextReader reader_of(auto reader) {
  return [reader](const Json& value) { return error_of(reader, value); };
}

TEST(JsonRead, TypeAndRangeErrors) {
  const TextReader text = reader_of(string);
  const TextReader flag = reader_of(boolean);
  const TextReader big = reader_of(u64);
  const TextReader small = reader_of(u32);
  const TextReader real = reader_of(f64);
  const TextReader real32 = reader_of(f32);
  // "u64 past max" is one beyond the uint64_t range, so the parser already stores it as a float
  // and the error is invalid type, not invalid value; "u32 far past max" and "u32 most negative"
  // instead reach the range test through the unsigned and the signed branch.
  const std::vector<ReaderErrorCase> cases = {
      {"string from string", text, R"("x")", ""},
      {"string from null", text, "null", "invalid type: null, expected a string"},
      {"string from number", text, "5", "invalid type: integer `5`, expected a string"},
      {"string from map", text, "{}", "invalid type: map, expected a string"},
      {"boolean from boolean", flag, "false", ""},
      {"boolean from integer", flag, "1", "invalid type: integer `1`, expected a boolean"},
      {"boolean from string", flag, R"("true")",
       R"(invalid type: string "true", expected a boolean)"},
      {"u64 max", big, "18446744073709551615", ""},
      {"u64 negative", big, "-1", "invalid value: integer `-1`, expected u64"},
      {"u64 past max", big, "18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"u64 from float", big, "5.0", "invalid type: floating point `5.0`, expected u64"},
      {"u64 from sequence", big, "[1]", "invalid type: sequence, expected u64"},
      {"u32 max", small, "4294967295", ""},
      {"u32 past max", small, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32 far past max", small, "18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected u32"},
      {"u32 negative", small, "-1", "invalid value: integer `-1`, expected u32"},
      {"u32 most negative", small, "-9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {"u32 from float", small, "1920.0", "invalid type: floating point `1920.0`, expected u32"},
      {"u32 from null", small, "null", "invalid type: null, expected u32"},
      {"u32 from boolean", small, "true", "invalid type: boolean `true`, expected u32"},
      {"u32 from string", small, R"("1920")", R"(invalid type: string "1920", expected u32)"},
      {"f64 from integer", real, "30", ""},
      {"f64 from negative", real, "-30", ""},
      {"f64 from string", real, R"("30")", R"(invalid type: string "30", expected f64)"},
      {"f64 from null", real, "null", "invalid type: null, expected f64"},
      {"f64 from boolean", real, "false", "invalid type: boolean `false`, expected f64"},
      {"f32 from float", real32, "0.01", ""},
      {"f32 from map", real32, "{}", "invalid type: map, expected f32"},
  };
  for (const ReaderErrorCase& c : cases) {
    EXPECT_EQ(c.reader(parse(c.json)), c.error) << c.name;
  }
}

struct NumberCase {
  std::string json;
  double value;
};

TEST(JsonRead, NumbersKeepTheirValues) {
  EXPECT_EQ(*u64(parse("18446744073709551615")), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*u32(parse("4294967295")), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(*u32(parse("0")), 0u);
  // 18446744073709551615 as a double rounds to 2^64, the same double the literal
  // 18446744073709551615.0 gives, so that row compares equal.
  const std::vector<NumberCase> floats = {
      {"30", 30.0},
      {"-7", -7.0},
      {"29.97002997002997", 30000.0 / 1001.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"1e21", 1e21},
  };
  for (const NumberCase& c : floats) EXPECT_EQ(*f64(parse(c.json)), c.value) << c.json;
  // f32 reads a double and narrows it, so these rows check that the narrowed value matches the
  // float literal.
  EXPECT_EQ(*f32(parse("0.01")), 0.01f);
  EXPECT_EQ(*f32(parse("1.07")), 1.07f);
  EXPECT_EQ(*f32(parse("3")), 3.0f);
  EXPECT_EQ(*string(parse(R"("ação \"x\"")")), "ação \"x\"");
  EXPECT_EQ(*boolean(parse("true")), true);
}

// invalid_length and missing_field only format their arguments; nothing is checked against the
// count or the name.
TEST(JsonRead, ErrorBuilders) {
  EXPECT_EQ(missing_field("streamUrl").message, "missing field `streamUrl`");
  EXPECT_EQ(invalid_length(12, "struct X with 18 elements").message,
            "invalid length 12, expected struct X with 18 elements");
  EXPECT_EQ(invalid_type(parse("[]"), "struct X").message,
            "invalid type: sequence, expected struct X");
  const std::array<std::string_view, 2> names = {"a", "b"};
  EXPECT_EQ(unknown_variant("c", names).message, "unknown variant `c`, expected one of `a`, `b`");
}

// kInvalid appears in no name table, so variant never returns it and the rows below use it only as
// filler for failing cases; variant_text would name it "fast", the first entry.
enum class Mode { kInvalid, kFast, kSlowMotion, kOff };

constexpr std::array<std::pair<std::string_view, Mode>, 3> kModeNames = {{
    {"fast", Mode::kFast},
    {"slowMotion", Mode::kSlowMotion},
    {"off", Mode::kOff},
}};

struct VariantCase {
  std::string json;
  Mode mode;          // when accepted
  std::string error;  // "" when accepted
};

TEST(JsonReadVariant, StringAndSingleKeyForms) {
  const std::string kUnknownTail = ", expected one of `fast`, `slowMotion`, `off`";
  const std::string kNotSingle = "invalid value: map, expected map with a single key";
  // Names are compared byte for byte, so "Fast" and "fast " are unknown; {"slow":3} reports the
  // unknown name rather than the payload, because the payload is checked only after a name
  // matches.
  const std::vector<VariantCase> cases = {
      {R"("fast")", Mode::kFast, ""},
      {R"("slowMotion")", Mode::kSlowMotion, ""},
      {R"("off")", Mode::kOff, ""},
      {R"({"slowMotion":null})", Mode::kSlowMotion, ""},
      {R"({"off":null})", Mode::kOff, ""},
      {R"("Fast")", Mode::kInvalid, "unknown variant `Fast`" + kUnknownTail},
      {R"("fast ")", Mode::kInvalid, "unknown variant `fast `" + kUnknownTail},
      {R"("")", Mode::kInvalid, "unknown variant ``" + kUnknownTail},
      {R"({"slow":null})", Mode::kInvalid, "unknown variant `slow`" + kUnknownTail},
      {R"({"slow":3})", Mode::kInvalid, "unknown variant `slow`" + kUnknownTail},
      {"{}", Mode::kInvalid, kNotSingle},
      {R"({"fast":null,"off":null})", Mode::kInvalid, kNotSingle},
      {"5", Mode::kInvalid, "invalid type: integer `5`, expected string or map"},
      {"null", Mode::kInvalid, "invalid type: null, expected string or map"},
      {"true", Mode::kInvalid, "invalid type: boolean `true`, expected string or map"},
      {R"(["fast"])", Mode::kInvalid, "invalid type: sequence, expected string or map"},
  };
  for (const VariantCase& c : cases) {
    Expected<Mode> read = variant<Mode>(parse(c.json), kModeNames);
    if (c.error.empty()) {
      // The streamed read.error().message is evaluated only when the assertion fails, that is,
      // only when read does hold an error.
      ASSERT_TRUE(read) << c.json << ": " << read.error().message;
      EXPECT_EQ(*read, c.mode) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().message, c.error) << c.json;
    }
  }
}

TEST(JsonReadVariant, KnownNameWithAValueIsRefused) {
  // A matching name with any non-null payload is refused by unit_payload, which describes the
  // payload's kind.
  for (const std::string json : {R"({"fast":1})", R"({"fast":{}})", R"({"fast":"x"})"}) {
    Expected<Mode> read = variant<Mode>(parse(json), kModeNames);
    ASSERT_FALSE(read) << json;
    EXPECT_TRUE(read.error().message.starts_with("invalid type: ")) << read.error().message;
  }
  // The exact text shows that describe is applied to the payload, not to the whole object.
  EXPECT_EQ(variant<Mode>(parse(R"({"fast":1})"), kModeNames).error().message,
            "invalid type: integer `1`, expected unit variant");
}

}  // namespace
}  // namespace vidora::json_read
