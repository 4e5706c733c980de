// visual_name_parse, what a "visualID" text (-visual) asks for. choose_visual
// lower-cases the text first, and so does this.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x11/visual.h"

// Feeds arbitrary bytes, cut at the first NUL and lower-cased, to visual_name_parse, and aborts
// when the stored request does not agree with the return value or holds a field out of range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name(reinterpret_cast<const char *>(data), size);
    name.resize(strlen(name.c_str()));
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    VisualRequest request;
    int ok = visual_name_parse(name.c_str(), &request);
    // The comparison yields 0 or 1, so a success reported as another nonzero value aborts too.
    if (ok != (request.kind != VISUAL_UNRECOGNIZED))
        abort();
    if (request.kind < VISUAL_UNRECOGNIZED || request.kind > VISUAL_ID)
        abort();
    if (request.kind == VISUAL_CLASS && (request.visual_class < 0 || request.visual_class > 5))
        abort();
    if (request.kind == VISUAL_ID && (request.id > 0xFFFFFFFFul || strchr(name.c_str(), '-')))
        abort();
    return 0;
}
