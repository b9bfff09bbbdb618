#pragma once
// JSON text of a test case as a value (null when it does not parse).

#include <json/reader.h>
#include <json/value.h>

inline Json::Value ParseJson(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}
