/*
 * Checks the JSON model both ways: formatNumber's text for doubles, writeJson's member order and
 * escaping, and parseJson's handling of malformed, deeply nested, prototype-named and overflowing
 * input. A write, parse and write round trip ties the writer to the reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/Json.h"

using namespace pagora::model;

TEST(JsonNumbers, ShortestExactLocaleFreeForms) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1"},      {-0.0, "0"},    {0.1, "0.1"},   {841.8897637795276, "841.8897637795276"},
        {1e21, "1e+21"}, {-36.0, "-36"}, {1.15, "1.15"}, {2.834645669291339, "2.834645669291339"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
        // Negative zero prints as "0", so it reads back as plain zero; hence the 0.0 on the right
        // for that case.
        EXPECT_EQ(std::stod(formatNumber(c.value)), c.value == 0 ? 0.0 : c.value);
    }
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(formatNumber(std::nan("")), "null");
}

TEST(JsonWriter, KeepsMemberOrderAndEscapes) {
    Json value = Json::object();
    value["z"] = 1.0;
    value["a"] = "line\nbreak \"quoted\" \x01";
    value["m"] = Json::array({true, nullptr, 2.5});
    EXPECT_EQ(writeJson(value),
              R"({"z":1,"a":"line\nbreak \"quoted\" \u0001","m":[true,null,2.5]})");
    EXPECT_EQ(writeJson(parseJson(writeJson(value))), writeJson(value));
}

TEST(JsonReader, RejectsBadTextAndBoundsNesting) {
    EXPECT_THROW(parseJson("{\"a\":"), JsonParseError);
    EXPECT_THROW(parseJson("\"\xff\xfe\""), JsonParseError); // invalid UTF-8
    EXPECT_THROW(parseJson("NaN"), JsonParseError);
    // 100,000 nested arrays are refused with JsonParseError while 100 levels parse, so the nesting
    // limit lies between the two.
    EXPECT_THROW(parseJson(std::string(100000, '[') + std::string(100000, ']')), JsonParseError);
    EXPECT_NO_THROW(parseJson(std::string(100, '[') + std::string(100, ']')));
}

TEST(JsonReader, DropsPrototypeMembersAtAnyDepth) {
    Json value = parseJson(R"({"__proto__":{"x":1},"a":{"constructor":2,"b":3},"prototype":[1]})");
    EXPECT_EQ(writeJson(value), R"({"a":{"b":3}})");
}

TEST(JsonReader, OverflowingNumbersReadAsNullWithoutLosingTheRest) {
    // The quoted "1e400" stays a string; only numeric tokens beyond double range become null, and
    // later members still parse.
    Json value = parseJson(R"({"w":1e400,"s":"1e400","h":-2e999,"n":[1.5e3]})");
    EXPECT_EQ(writeJson(value), R"({"w":null,"s":"1e400","h":null,"n":[1500]})");
}
