// The bench's figures as JSON: a small tree of values, written out as text
// and read back by the report step. Only what the bench writes is needed
// (objects, arrays, strings, numbers, true, false, null), but any JSON
// text is read; a fault gives a message with its line instead of a tree.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum JsonType { JSON_NULL, JSON_BOOL, JSON_NUMBER, JSON_STRING, JSON_ARRAY, JSON_OBJECT };

struct JsonValue {
    JsonType type = JSON_NULL;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                              // an array's
    std::vector<std::pair<std::string, JsonValue>> members;    // an object's, in order
};

JsonValue json_number(double value);
JsonValue json_string(const std::string &text);
JsonValue json_array(void);
JsonValue json_object(void);
// Sets a member of an object (replacing one of the same name) and returns it.
JsonValue *json_set(JsonValue *object, const std::string &name, const JsonValue &value);
JsonValue *json_append(JsonValue *array, const JsonValue &value);

// A member of an object, or null when absent or when v is not an object.
const JsonValue *json_get(const JsonValue *v, const std::string &name);
JsonValue *json_get(JsonValue *v, const std::string &name);
// A member's number or text, or the fallback when absent or of another type.
double json_get_number(const JsonValue *v, const std::string &name, double fallback);
std::string json_get_text(const JsonValue *v, const std::string &name, const std::string &fallback);

// Two-space indented text; numbers that are whole print as integers.
std::string json_write(const JsonValue &v);
// False, with a one-line reason (with its line number) in *error, when the
// text is not one JSON value.
bool json_parse(const std::string &text, JsonValue *out, std::string *error);
