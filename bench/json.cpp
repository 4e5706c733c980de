// JSON text to and from a tree of JsonValue.
#include "bench/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

JsonValue json_number(double value)
{
    JsonValue v;
    v.type = JSON_NUMBER;
    v.number = value;
    return v;
}

JsonValue json_string(const std::string &text)
{
    JsonValue v;
    v.type = JSON_STRING;
    v.text = text;
    return v;
}

JsonValue json_array(void)
{
    JsonValue v;
    v.type = JSON_ARRAY;
    return v;
}

JsonValue json_object(void)
{
    JsonValue v;
    v.type = JSON_OBJECT;
    return v;
}

JsonValue *json_set(JsonValue *object, const std::string &name, const JsonValue &value)
{
    for (auto &m : object->members)
        if (m.first == name) {
            m.second = value;
            return &m.second;
        }
    object->members.emplace_back(name, value);
    return &object->members.back().second;
}

JsonValue *json_append(JsonValue *array, const JsonValue &value)
{
    array->items.push_back(value);
    return &array->items.back();
}

const JsonValue *json_get(const JsonValue *v, const std::string &name)
{
    if (!v || v->type != JSON_OBJECT)
        return nullptr;
    for (const auto &m : v->members)
        if (m.first == name)
            return &m.second;
    return nullptr;
}

JsonValue *json_get(JsonValue *v, const std::string &name)
{
    return const_cast<JsonValue *>(json_get(static_cast<const JsonValue *>(v), name));
}

double json_get_number(const JsonValue *v, const std::string &name, double fallback)
{
    const JsonValue *m = json_get(v, name);
    return m && m->type == JSON_NUMBER ? m->number : fallback;
}

std::string json_get_text(const JsonValue *v, const std::string &name, const std::string &fallback)
{
    const JsonValue *m = json_get(v, name);
    return m && m->type == JSON_STRING ? m->text : fallback;
}

// ---- writing ----------------------------------------------------------------

static void write_string(std::string *out, const std::string &s)
{
    out->push_back('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\t':
            *out += "\\t";
            break;
        case '\r':
            *out += "\\r";
            break;
        default:
            if (c < 0x20) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", c);
                *out += esc;
            } else {
                out->push_back(char(c));
            }
        }
    }
    out->push_back('"');
}

static void write_number(std::string *out, double n)
{
    char buf[64];
    if (!std::isfinite(n))
        snprintf(buf, sizeof buf, "null");
    else if (n == std::floor(n) && std::fabs(n) < 1e15)
        snprintf(buf, sizeof buf, "%.0f", n);
    else
        snprintf(buf, sizeof buf, "%.10g", n);
    *out += buf;
}

// Arrays of plain values stay on one line; everything else is indented.
static bool flat(const JsonValue &v)
{
    for (const auto &item : v.items)
        if (item.type == JSON_ARRAY || item.type == JSON_OBJECT)
            return false;
    return true;
}

static void write_value(std::string *out, const JsonValue &v, int depth)
{
    std::string indent(size_t(depth + 1) * 2, ' ');
    std::string closing(size_t(depth) * 2, ' ');
    switch (v.type) {
    case JSON_NULL:
        *out += "null";
        break;
    case JSON_BOOL:
        *out += v.boolean ? "true" : "false";
        break;
    case JSON_NUMBER:
        write_number(out, v.number);
        break;
    case JSON_STRING:
        write_string(out, v.text);
        break;
    case JSON_ARRAY:
        if (v.items.empty()) {
            *out += "[]";
        } else if (flat(v)) {
            *out += "[";
            for (size_t i = 0; i < v.items.size(); i++) {
                if (i)
                    *out += ", ";
                write_value(out, v.items[i], depth + 1);
            }
            *out += "]";
        } else {
            *out += "[\n";
            for (size_t i = 0; i < v.items.size(); i++) {
                *out += indent;
                write_value(out, v.items[i], depth + 1);
                *out += i + 1 < v.items.size() ? ",\n" : "\n";
            }
            *out += closing + "]";
        }
        break;
    case JSON_OBJECT:
        if (v.members.empty()) {
            *out += "{}";
            break;
        }
        *out += "{\n";
        for (size_t i = 0; i < v.members.size(); i++) {
            *out += indent;
            write_string(out, v.members[i].first);
            *out += ": ";
            write_value(out, v.members[i].second, depth + 1);
            *out += i + 1 < v.members.size() ? ",\n" : "\n";
        }
        *out += closing + "}";
        break;
    }
}

std::string json_write(const JsonValue &v)
{
    std::string out;
    write_value(&out, v, 0);
    out += "\n";
    return out;
}

// ---- reading ----------------------------------------------------------------

namespace {

struct Reader {
    const std::string &text;
    size_t at = 0;
    std::string error;

    bool fail(const char *what)
    {
        if (error.empty()) {
            int line = 1;
            for (size_t i = 0; i < at && i < text.size(); i++)
                line += text[i] == '\n';
            error = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }
    void skip_space()
    {
        while (at < text.size() && strchr(" \t\r\n", text[at]) && text[at])
            at++;
    }
    bool literal(const char *word)
    {
        size_t n = strlen(word);
        if (text.compare(at, n, word) != 0)
            return fail("not a JSON value");
        at += n;
        return true;
    }
    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool code_unit(unsigned *out)
    {
        if (at + 4 > text.size())
            return fail("a \\u escape is cut short");
        unsigned u = 0;
        for (int i = 0; i < 4; i++) {
            int h = hex(text[at + size_t(i)]);
            if (h < 0)
                return fail("a \\u escape needs four hexadecimal digits");
            u = u * 16 + unsigned(h);
        }
        at += 4;
        *out = u;
        return true;
    }
    static void put_utf8(std::string *s, unsigned c)
    {
        if (c < 0x80) {
            s->push_back(char(c));
        } else if (c < 0x800) {
            s->push_back(char(0xc0 | (c >> 6)));
            s->push_back(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            s->push_back(char(0xe0 | (c >> 12)));
            s->push_back(char(0x80 | ((c >> 6) & 0x3f)));
            s->push_back(char(0x80 | (c & 0x3f)));
        } else {
            s->push_back(char(0xf0 | (c >> 18)));
            s->push_back(char(0x80 | ((c >> 12) & 0x3f)));
            s->push_back(char(0x80 | ((c >> 6) & 0x3f)));
            s->push_back(char(0x80 | (c & 0x3f)));
        }
    }
    bool string(std::string *out)
    {
        at++;   // the opening quote
        for (;;) {
            if (at >= text.size())
                return fail("a string is not closed");
            char c = text[at++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20) {
                at--;
                return fail("a control character inside a string");
            }
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (at >= text.size())
                return fail("a string is not closed");
            char e = text[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out->push_back(e);
                break;
            case 'b':
                out->push_back('\b');
                break;
            case 'f':
                out->push_back('\f');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'u': {
                unsigned u = 0;
                if (!code_unit(&u))
                    return false;
                if (u >= 0xd800 && u < 0xdc00) {
                    unsigned low = 0;
                    if (text.compare(at, 2, "\\u") != 0)
                        return fail("a lone surrogate in a \\u escape");
                    at += 2;
                    if (!code_unit(&low))
                        return false;
                    if (low < 0xdc00 || low >= 0xe000)
                        return fail("a lone surrogate in a \\u escape");
                    u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                } else if (u >= 0xdc00 && u < 0xe000) {
                    return fail("a lone surrogate in a \\u escape");
                }
                put_utf8(out, u);
                break;
            }
            default:
                return fail("an unknown escape inside a string");
            }
        }
    }
    bool number(double *out)
    {
        size_t start = at;
        auto digits = [&]() {
            size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                at++;
            return at > from;
        };
        if (at < text.size() && text[at] == '-')
            at++;
        if (at < text.size() && text[at] == '0')
            at++;
        else if (!digits())
            return fail("not a JSON value");
        if (at < text.size() && text[at] == '.') {
            at++;
            if (!digits())
                return fail("a number needs digits after its point");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            at++;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                at++;
            if (!digits())
                return fail("a number needs digits in its exponent");
        }
        std::string part = text.substr(start, at - start);
        *out = strtod(part.c_str(), nullptr);
        return true;
    }
    bool value(JsonValue *out, int depth)
    {
        // NOTE: bounded, so that a hostile file cannot exhaust the stack.
        if (depth > 64)
            return fail("nested too deeply");
        skip_space();
        if (at >= text.size())
            return fail("the text ends where a value was due");
        char c = text[at];
        if (c == '{') {
            *out = json_object();
            at++;
            skip_space();
            if (at < text.size() && text[at] == '}') {
                at++;
                return true;
            }
            for (;;) {
                skip_space();
                if (at >= text.size() || text[at] != '"')
                    return fail("an object's member needs a quoted name");
                std::string name;
                if (!string(&name))
                    return false;
                skip_space();
                if (at >= text.size() || text[at] != ':')
                    return fail("a member's name needs a colon after it");
                at++;
                JsonValue member;
                if (!value(&member, depth + 1))
                    return false;
                json_set(out, name, member);
                skip_space();
                if (at < text.size() && text[at] == ',') {
                    at++;
                    continue;
                }
                if (at < text.size() && text[at] == '}') {
                    at++;
                    return true;
                }
                return fail("an object needs a comma or a closing brace");
            }
        }
        if (c == '[') {
            *out = json_array();
            at++;
            skip_space();
            if (at < text.size() && text[at] == ']') {
                at++;
                return true;
            }
            for (;;) {
                JsonValue item;
                if (!value(&item, depth + 1))
                    return false;
                out->items.push_back(item);
                skip_space();
                if (at < text.size() && text[at] == ',') {
                    at++;
                    continue;
                }
                if (at < text.size() && text[at] == ']') {
                    at++;
                    return true;
                }
                return fail("an array needs a comma or a closing bracket");
            }
        }
        if (c == '"') {
            *out = json_string("");
            return string(&out->text);
        }
        if (c == 't' || c == 'f') {
            out->type = JSON_BOOL;
            out->boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out->type = JSON_NULL;
            return literal("null");
        }
        out->type = JSON_NUMBER;
        return number(&out->number);
    }
};

} // namespace

bool json_parse(const std::string &text, JsonValue *out, std::string *error)
{
    Reader r{text, 0, ""};
    JsonValue v;
    if (r.value(&v, 0)) {
        r.skip_space();
        if (r.at == text.size()) {
            *out = v;
            return true;
        }
        r.fail("more text after the value");
    }
    if (error)
        *error = r.error;
    return false;
}
