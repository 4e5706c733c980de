// font_spec_parse, the font specification lists of titleFont and fpsFont,
// up to the font match (which needs a display). Each pattern text is parsed
// as the program parses it (XftNameParse) and must ask for a family, a size
// and a style only: nothing else that could change the size of the glyphs.
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/font.h"
#include "x11/xft_font.h"

static int has(FcPattern *pattern, const char *object)
{
    FcValue value;
    return FcPatternGet(pattern, object, 0, &value) == FcResultMatch;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string spec(reinterpret_cast<const char *>(data), size);
    for (const FontSpecEntry &entry : font_spec_parse(spec.c_str())) {
        if (entry.pattern.empty())
            continue;
        FcPattern *pattern = XftNameParse(entry.pattern.c_str());
        if (!pattern)
            abort();   // a pattern text the program builds always parses
        const char *foreign[] = {FC_PIXEL_SIZE, FC_MATRIX, FC_DPI, FC_SCALE, FC_FILE};
        for (const char *object : foreign)
            if (has(pattern, object))
                abort();
        double points = -1;
        if (FcPatternGetDouble(pattern, FC_SIZE, 0, &points) != FcResultMatch || points < 0)
            abort();
        FcPatternDestroy(pattern);
    }
    return 0;
}
