/*
 * Checks the writer's output text exactly: comma placement in nested and top-level containers, raw
 * insertion, reset by take, string escaping, float and integer forms. Where exact text is not the
 * point, it parses the output with nlohmann::json to confirm that strings and numbers read back
 * unchanged.
 */
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vidora {
namespace {

// Runs the given calls on a fresh writer and returns its text, so each case starts with an empty
// stack.
template <typename Write>
std::string written(Write write) {
  JsonWriter writer;
  write(writer);
  return writer.take();
}

TEST(JsonWriter, KeysStayInCallOrderWithNothingBetweenTokens) {
  std::string text = written([](JsonWriter& w) {
    w.begin_object();
    w.key("zeta").u64(1);
    w.key("alpha").string("a");
    w.key("mid").boolean(false);
    w.key("none").null();
    w.end_object();
  });
  EXPECT_EQ(text, R"({"zeta":1,"alpha":"a","mid":false,"none":null})");
}

// Mixes empty containers, containers as array members and containers as member values. Each level
// must start its own comma flag and restore the outer one on close. The "-2" after the inner
// object proves that the list's flag survived.
TEST(JsonWriter, CommasInNestedArraysAndObjects) {
  std::string text = written([](JsonWriter& w) {
    w.begin_object();
    w.key("list").begin_array();
    w.u64(1);
    w.begin_array();
    w.end_array();
    w.begin_object();
    w.key("a").begin_array();
    w.boolean(true);
    w.boolean(false);
    w.end_array();
    w.key("b").begin_object();
    w.end_object();
    w.end_object();
    w.i64(-2);
    w.end_array();
    w.key("after").string("x");
    w.end_object();
  });
  EXPECT_EQ(text, R"({"list":[1,[],{"a":[true,false],"b":{}},-2],"after":"x"})");
}

// With no enclosing container, the outer array's own flag places the commas between the objects.
TEST(JsonWriter, TopLevelArrayOfObjects) {
  std::string text = written([](JsonWriter& w) {
    w.begin_array();
    for (int i = 0; i < 3; ++i) {
      w.begin_object();
      w.key("i").u64(static_cast<std::uint64_t>(i));
      w.end_object();
    }
    w.end_array();
  });
  EXPECT_EQ(text, R"([{"i":0},{"i":1},{"i":2}])");
}

// The raw text keeps its space and its 1.50 unchanged, yet counts as one member, so a comma still
// goes before the 7.
TEST(JsonWriter, RawIsInsertedUnchangedAsOneValue) {
  std::string text = written([](JsonWriter& w) {
    w.begin_array();
    w.raw(R"({"x": 1.50})");
    w.raw("7");
    w.end_array();
  });
  EXPECT_EQ(text, R"([{"x": 1.50},7])");
}

// The first take leaves "[" unclosed. The second text still starts without a comma, showing that
// the stack was cleared and not carried over.
TEST(JsonWriter, TakeEmptiesTheWriter) {
  JsonWriter writer;
  writer.begin_array();
  writer.u64(1);
  EXPECT_EQ(writer.take(), "[1");
  writer.begin_array();
  writer.u64(2);
  writer.end_array();
  EXPECT_EQ(writer.take(), "[2]");
}

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(JsonWriter, StringEscaping) {
  const std::vector<EscapeCase> cases = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\videos\\a.mp4", R"("C:\\videos\\a.mp4")"},
      {"a\nb", R"("a\nb")"},
      {"a\tb", R"("a\tb")"},
      {"a\rb", R"("a\rb")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x00", 1), R"("\u0000")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"/slash/", R"("/slash/")"},
      {"\x7f", "\"\x7f\""},
      {"prévia ação", "\"prévia ação\""},
      {"日本 🎬", "\"日本 🎬\""},
      // Bytes that are not UTF-8 are the caller's business; they pass through.
      {"\xff", "\"\xff\""},
  };
  // Each case goes through both json_quote and JsonWriter::string, so the two paths must escape
  // identically.
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(json_quote(c.input), c.expected) << "input: " << c.input;
    EXPECT_EQ(written([&](JsonWriter& w) { w.string(c.input); }), c.expected);
  }
}

// Beyond exact text, a real parser must decode each escaped control byte, quote, backslash, slash
// and multi-byte character back to the original string.
TEST(JsonWriter, EscapedStringsReadBackUnchanged) {
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control.push_back(static_cast<char>(c));
  for (const std::string& text : {every_control, std::string("\"\\/ é 🎬")}) {
    EXPECT_EQ(nlohmann::json::parse(json_quote(text)).get<std::string>(), text);
  }
}

TEST(JsonWriter, KeysAreEscapedLikeStrings) {
  std::string text = written([](JsonWriter& w) {
    w.begin_object();
    w.key("a\"b\n").u64(0);
    w.end_object();
  });
  EXPECT_EQ(text, R"({"a\"b\n":0})");
}

struct F64Case {
  double value;
  std::string expected;
};

TEST(JsonWriter, F64ShortestRoundTripForms) {
  const std::vector<F64Case> cases = {
      {30.0, "30.0"},
      {30000.0 / 1001.0, "29.97002997002997"},
      {12.345, "12.345"},
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {59.94, "59.94"},
      {4294967296.0, "4294967296.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const F64Case& c : cases) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.f64(c.value); }), c.expected) << c.expected;
  }
}

// The values include exponent forms (1e21, 1e22, 1.5e300), the smallest subnormal and the largest
// double. 9007199254740993.0 is not representable as a double, so the literal rounds to 2^53. Each
// value must parse as a float, not an integer, and compare equal.
TEST(JsonWriter, F64ReadsBackAsTheSameFloatingPointValue) {
  const std::vector<double> values = {
      30.0,    29.97002997002997,       1e21,   1e22,
      1.5e300, 123456789012345680000.0, 5e-324, std::numeric_limits<double>::max(),
      -1e21,   0.30000000000000004,     1e16,   9007199254740993.0,
      1e-7,
  };
  for (double value : values) {
    std::string text = written([&](JsonWriter& w) { w.f64(value); });
    nlohmann::json parsed = nlohmann::json::parse(text);
    // A whole number written without ".0", for example "30", would parse as an integer here.
    EXPECT_TRUE(parsed.is_number_float()) << text << " must stay a floating-point number";
    EXPECT_EQ(parsed.get<double>(), value) << text;
  }
}

struct F32Case {
  float value;
  std::string expected;
};

// These are shortest forms for a float, not a double. As a double, 0.01f would need
// 0.009999999776482582.
TEST(JsonWriter, F32ShortestFormsForThirtyTwoBits) {
  const std::vector<F32Case> cases = {
      {0.01f, "0.01"},
      {1.07f, "1.07"},
      {0.008941176f, "0.008941176"},
      {1.0f, "1.0"},
      {30.0f, "30.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-1.25f, "-1.25"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const F32Case& c : cases) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.f32(c.value); }), c.expected) << c.expected;
  }
}

TEST(JsonWriter, F32TextReadsBackToTheSameFloat) {
  for (float value : {0.01f, 1.07f, 0.008941176f, 3.4e38f, 1e-40f, 0.3f}) {
    std::string text = written([&](JsonWriter& w) { w.f32(value); });
    // The text is parsed as a double and narrowed back. It only has to identify the same float,
    // including the subnormal 1e-40f and the near-maximum 3.4e38f.
    EXPECT_EQ(static_cast<float>(nlohmann::json::parse(text).get<double>()), value) << text;
  }
}

// Full-width bounds of both integer types, written without any float conversion.
TEST(JsonWriter, IntegerExtremes) {
  EXPECT_EQ(written([](JsonWriter& w) { w.u64(std::numeric_limits<std::uint64_t>::max()); }),
            "18446744073709551615");
  EXPECT_EQ(written([](JsonWriter& w) { w.u64(0); }), "0");
  EXPECT_EQ(written([](JsonWriter& w) { w.i64(std::numeric_limits<std::int64_t>::min()); }),
            "-9223372036854775808");
  EXPECT_EQ(written([](JsonWriter& w) { w.i64(std::numeric_limits<std::int64_t>::max()); }),
            "9223372036854775807");
}

}  // namespace
}  // namespace vidora
