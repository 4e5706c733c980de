// Settings access: lookups in the toolkit's resource database by the
// program's name and class, with conversions that never fail outward.
#include "common/settings.h"

#include <X11/Xresource.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/harness.h"
#include "common/platform.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/utf8.h"

enum { RESOURCE_PATH_SIZE = 1024, BOOL_TEXT_SIZE = 100 };

// A path that does not fit is refused rather than cut: a cut path could name
// some other setting.
static int resource_path(char *buffer, const char *prefix, const char *tail)
{
    int n = snprintf(buffer, RESOURCE_PATH_SIZE, "%s.%s", prefix ? prefix : "", tail ? tail : "");
    return n >= 0 && n < RESOURCE_PATH_SIZE;
}

static XrmDatabase resource_database_own;

void resource_database_use(XrmDatabase database)
{
    resource_database_own = database;
}

XrmDatabase resource_database_in_use(void)
{
    return resource_database_own;
}

// The program's own database when it has one (a reload replaces the
// platform's, which cannot be emptied of what the file put there before);
// else the platform's: the toolkit's database of the display on X11, the
// one built without a server on Wayland.
static XrmDatabase resource_database_of(Display *dpy)
{
    if (resource_database_own)
        return resource_database_own;
    return platform->resource_database(dpy);
}

char *resource_string(Display *dpy, const char *name, const char *cls)
{
    XrmDatabase database = resource_database_of(dpy);
    if (!database)
        return nullptr;
    char full_name[RESOURCE_PATH_SIZE];
    char full_class[RESOURCE_PATH_SIZE];
    if (!resource_path(full_name, program_name, name) ||
        !resource_path(full_class, program_class, cls))
        return nullptr;

    char *type = nullptr;
    XrmValue value;
    if (!XrmGetResource(database, full_name, full_class, &type, &value) || !value.addr)
        return nullptr;

    char *copy = static_cast<char *>(malloc(size_t(value.size) + 1));
    if (!copy)
        return nullptr;
    const char *bytes = value.addr;
    size_t n = 0;
    while (n < value.size && bytes[n])
        copy[n] = bytes[n], n++;
    copy[n] = 0;
    return copy;
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int resource_bool_parse(const char *text, int *value, char *shown, size_t shown_size)
{
    // Trailing blanks do not count, so they go before the cut to the buffer:
    // a long text must neither pass for a word nor be reported as one once
    // cut, so a cut text is reported as cut, blanks and all.
    size_t length = strlen(text);
    while (length > 0 && is_blank(text[length - 1]))
        length--;
    // The cut falls between characters, so the report quotes whole ones.
    size_t room = shown_size ? utf8_fit_bytes(text, length, shown_size - 1) : 0;
    size_t n = 0;
    while (n < room) {
        char c = text[n];
        shown[n++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (shown_size)
        shown[n] = 0;
    if (n != length)
        return 0;
    if (!strcmp(shown, "on") || !strcmp(shown, "true") || !strcmp(shown, "yes")) {
        *value = 1;
        return 1;
    }
    if (!strcmp(shown, "off") || !strcmp(shown, "false") || !strcmp(shown, "no")) {
        *value = 0;
        return 1;
    }
    return 0;
}

int resource_bool(Display *dpy, const char *name, const char *cls)
{
    char *text = resource_string(dpy, name, cls);
    if (!text)
        return 0;
    char shown[BOOL_TEXT_SIZE];
    int value = 0;
    int ok = resource_bool_parse(text, &value, shown, sizeof shown);
    free(text);
    if (ok)
        return value;
    report("%s must be boolean, not %s.\n", name, quote_text(shown).c_str());
    return 0;
}

// Only blanks (in the sense of a scanf blank) up to the end.
static int only_space_left(const char *s)
{
    while (isspace(static_cast<unsigned char>(*s)))
        s++;
    return *s == 0;
}

int resource_int_parse(const char *text, int *value)
{
    const char *s = text;
    while (static_cast<unsigned char>(*s) >= 1 && static_cast<unsigned char>(*s) <= 32)
        s++;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        base = 16;
    }
    // NOTE: strtol takes what %d and %x take (blanks, a sign, a second 0x in
    // hexadecimal) but, unlike them, tells when the number does not fit;
    // an overflowing %d is undefined and in practice wraps to another number.
    errno = 0;
    char *end;
    long n = strtol(s, &end, base);
    if (end == s || errno == ERANGE || n < INT_MIN || n > INT_MAX || !only_space_left(end))
        return 0;
    *value = int(n);
    return 1;
}

int resource_int(Display *dpy, const char *name, const char *cls)
{
    char *text = resource_string(dpy, name, cls);
    if (!text)
        return 0;
    int value = 0;
    if (resource_int_parse(text, &value)) {
        free(text);
        return value;
    }
    report("%s must be an integer, not %s.\n", name, quote_text(text).c_str());
    free(text);
    return 0;
}

int resource_float_parse(const char *text, double *value)
{
    // strtod reads what %lf reads; a number too large for a double is
    // refused, one too small to tell from zero is kept as what it rounds to.
    errno = 0;
    char *end;
    double n = strtod(text, &end);
    if (end == text || (errno == ERANGE && std::isinf(n)) || !only_space_left(end))
        return 0;
    *value = n;
    return 1;
}

double resource_float(Display *dpy, const char *name, const char *cls)
{
    char *text = resource_string(dpy, name, cls);
    if (!text)
        return 0.0;
    double value = 0.0;
    if (resource_float_parse(text, &value)) {
        free(text);
        return value;
    }
    report("%s must be a float, not %s.\n", name, quote_text(text).c_str());
    free(text);
    return 0.0;
}

static int digit_value(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// NOTE: the digits are read here, not by strtoul, which would take a sign
// (wrapping a minus around to a large id), blanks after the 0x and a second
// 0x.
int resource_id_parse(const char *s, int base, unsigned long *id)
{
    while (isspace(static_cast<unsigned char>(*s)))
        s++;
    if (base == 16) {
        if (s[0] != '0' || s[1] != 'x')
            return 0;
        s += 2;
    }
    if (digit_value(*s, base) < 0)
        return 0;
    unsigned long n = 0;
    for (; digit_value(*s, base) >= 0; s++) {
        n = n * unsigned(base) + unsigned(digit_value(*s, base));
        if (n > 0xFFFFFFFFul)
            return 0;
    }
    while (isspace(static_cast<unsigned char>(*s)))
        s++;
    if (*s)
        return 0;
    *id = n;
    return 1;
}
