// The bench's JSON helpers over nlohmann-json.
#include "bench/json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

JsonValue json_number(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::int64_t(value);
    // Ten significant digits, as the files have always had them: nothing
    // here is measured that finely, and seventeen would only be noise.
    char text[32];
    snprintf(text, sizeof text, "%.10g", value);
    return strtod(text, nullptr);
}

JsonValue json_string(const std::string &text)
{
    return text;
}

JsonValue json_array(void)
{
    return JsonValue::array();
}

JsonValue json_object(void)
{
    return JsonValue::object();
}

JsonValue *json_set(JsonValue *object, const std::string &name, const JsonValue &value)
{
    JsonValue &member = (*object)[name];
    member = value;
    return &member;
}

JsonValue *json_append(JsonValue *array, const JsonValue &value)
{
    array->push_back(value);
    return &array->back();
}

const JsonValue *json_get(const JsonValue *v, const std::string &name)
{
    if (!v || !v->is_object())
        return nullptr;
    auto it = v->find(name);
    return it == v->end() ? nullptr : &*it;
}

JsonValue *json_get(JsonValue *v, const std::string &name)
{
    return const_cast<JsonValue *>(json_get(static_cast<const JsonValue *>(v), name));
}

double json_get_number(const JsonValue *v, const std::string &name, double fallback)
{
    const JsonValue *m = json_get(v, name);
    return m && m->is_number() ? m->get<double>() : fallback;
}

std::string json_get_text(const JsonValue *v, const std::string &name, const std::string &fallback)
{
    const JsonValue *m = json_get(v, name);
    return m ? json_text(*m, fallback) : fallback;
}

std::string json_text(const JsonValue &v, const std::string &fallback)
{
    return v.is_string() ? v.get_ref<const std::string &>() : fallback;
}

std::string json_write(const JsonValue &v)
{
    // NOTE: text that is not UTF-8 (a path, a symbol from addr2line) would
    // otherwise end the program, since nothing here catches.
    return v.dump(2, ' ', false, JsonValue::error_handler_t::replace) + "\n";
}

namespace {

// Follows a parse without building anything: bounds the nesting, so that a
// hostile file cannot make the tree's walks deep, and keeps the library's
// message of a fault.
struct JsonCheck : nlohmann::json_sax<JsonValue> {
    int depth = 0;
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &) override { return true; }
    bool start_object(std::size_t) override { return deeper(); }
    bool start_array(std::size_t) override { return deeper(); }
    bool end_object() override
    {
        depth--;
        return true;
    }
    bool end_array() override
    {
        depth--;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const JsonValue::exception &e) override
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 1:
        // ..." less its first words.
        error = e.what();
        const std::string at = "parse error at ";
        size_t from = error.find(at);
        if (from != std::string::npos)
            error.erase(0, from + at.size());
        return false;
    }
    bool deeper()
    {
        if (++depth <= 64)
            return true;
        error = "nested more than 64 deep";
        return false;
    }
};

} // namespace

bool json_parse(const std::string &text, JsonValue *out, std::string *error)
{
    JsonCheck check;
    if (!JsonValue::sax_parse(text, &check)) {
        if (error)
            *error = check.error;
        return false;
    }
    *out = JsonValue::parse(text, nullptr, false);
    return !out->is_discarded();
}
