#include "config/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vorla::json {
namespace {

TEST(JsonNumber, FormatsTheShortestRoundTripText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.0, "-2.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {9.999999999999998e15, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {-1e-5, "-0.00001"},
      {9e-6, "9e-6"},
      {1.5e-7, "1.5e-7"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_number(c.value), c.text) << c.text;
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(format_number(c.value).c_str(), nullptr), c.value) << c.text;
    }
  }
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  Writer w;
  w.string("q\" b\\ t\t n\n r\r f\f bs\b \x01 \x1f / \xc3\xa9 \x7f");
  EXPECT_EQ(w.text(), "\"q\\\" b\\\\ t\\t n\\n r\\r f\\f bs\\b \\u0001 \\u001f / \xc3\xa9 \x7f\"");
  Writer nul;
  nul.string(std::string("a\0b", 3));
  EXPECT_EQ(nul.text(), "\"a\\u0000b\"");
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
  auto build = [](Writer& w) {
    w.begin_object();
    w.key("a").uint(1);
    w.key("b").begin_array().integer(-2).boolean(true).null().number(0.5).end_array();
    w.key("c").begin_object().end_object();
    w.key("d").begin_array().end_array();
    w.key("e").begin_object().key("f").string("g").end_object();
    w.end_object();
  };
  Writer compact;
  build(compact);
  EXPECT_EQ(compact.text(), R"({"a":1,"b":[-2,true,null,0.5],"c":{},"d":[],"e":{"f":"g"}})");

  Writer pretty(Style::Pretty);
  build(pretty);
  EXPECT_EQ(pretty.text(),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    -2,\n"
            "    true,\n"
            "    null,\n"
            "    0.5\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": {\n"
            "    \"f\": \"g\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(pretty.take().back(), '}');
  EXPECT_TRUE(pretty.text().empty());
}

TEST(JsonWriter, ValueWritesObjectsInAscendingKeyOrder) {
  const auto doc = nlohmann::json::parse(
      R"({"z":1,"a":[1,-1,1.0,18446744073709551615,"x",null,false],"m":{"b":{},"a":[]}})");
  Writer w;
  w.value(doc);
  EXPECT_EQ(w.text(),
            R"({"a":[1,-1,1.0,18446744073709551615,"x",null,false],"m":{"a":[],"b":{}},"z":1})");
}

TEST(JsonWriter, ValueSurvivesDeepNesting) {
  nlohmann::json doc = nlohmann::json::array();
  nlohmann::json* inner = &doc;
  constexpr int depth = 100000;
  for (int i = 0; i < depth; ++i) {
    inner->push_back(nlohmann::json::array());
    inner = &inner->back();
  }
  Writer w;
  w.value(doc);
  EXPECT_EQ(w.text(), std::string(depth + 1, '[') + std::string(depth + 1, ']'));
}

}  // namespace
}  // namespace vorla::json
