#pragma once
// JSON text of a test case as a value (null when it does not parse).

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>

inline Json::Value ParseJson(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// The same for a test's own fixture text: a text that does not parse fails
// the test.
inline Json::Value J(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}
