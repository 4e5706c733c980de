// The bench's figures as JSON, through nlohmann-json: a tree of values
// written out as text and read back by the report step. Objects keep their
// members in the order they were set, as the files have always shown them.
// These few helpers give the bench a fallback where a member is absent or
// of another type, since nothing here throws.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

using JsonValue = nlohmann::ordered_json;

// A whole value within 1e15 is kept as an integer, so that it is written
// as one ("frames": 810, not 810.0); any other to ten significant digits;
// one that is not finite as null.
JsonValue json_number(double value);
JsonValue json_string(const std::string &text);
JsonValue json_array(void);
JsonValue json_object(void);
// Sets a member of an object (replacing one of the same name, in its place)
// and returns it.
JsonValue *json_set(JsonValue *object, const std::string &name, const JsonValue &value);
JsonValue *json_append(JsonValue *array, const JsonValue &value);

// A member of an object, or null when absent or when v is not an object.
const JsonValue *json_get(const JsonValue *v, const std::string &name);
JsonValue *json_get(JsonValue *v, const std::string &name);
// A member's number or text, or the fallback when absent or of another type.
double json_get_number(const JsonValue *v, const std::string &name, double fallback);
std::string json_get_text(const JsonValue *v, const std::string &name, const std::string &fallback);
// An array's item's text, or the fallback when it is not text.
std::string json_text(const JsonValue &v, const std::string &fallback);

// Two-space indented text, ending in a newline.
std::string json_write(const JsonValue &v);
// False, with a one-line reason (with its line and column) in *error, when
// the text is not one JSON value or is nested more than 64 deep.
bool json_parse(const std::string &text, JsonValue *out, std::string *error);
