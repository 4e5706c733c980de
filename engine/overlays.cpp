// The engine's two texts over its picture: the title naming the engine and
// its layout, and the frame-rate meter's text. Both are printed through the
// texture fonts, whose cache makes an unchanged text cost one rectangle per
// shadow offset.
#include "engine/overlays.h"

#include <GL/gl.h>

#include <vector>

#include "common/platform.h"
#include "engine/catalogue.h"
#include "engine/state.h"
#include "meter/meter.h"
#include "text/font.h"
#include "text/print.h"
#include "text/texfont.h"

// Windows told already that their title has no font: an advance key loads
// the font again, and the line is said once per window. One entry per
// window told, never per frame.
struct TitleFontTold {
    Display *display;
    Window window;
};
static std::vector<TitleFontTold> title_font_missing_told;

void overlays_load(ModeContext *ctx, EngineState *es)
{
    // Loaded whether or not titles are shown, so that the setting alone
    // decides what is printed.
    if (es->title_font)
        return;
    es->title_font = texfont_load_for(ctx->display, "titleFont", ctx->window_attributes.height);
    // Without a font the title is left out; the engine runs on. Nobody who
    // did not ask for titles needs to hear about their font.
    if (es->title_font || !titles_setting)
        return;
    for (const TitleFontTold &told : title_font_missing_told)
        if (told.display == ctx->display && told.window == ctx->window)
            return;
    texfont_report_missing(ctx->display, "titleFont");
    title_font_missing_told.push_back({ctx->display, ctx->window});
}

void overlays_free(EngineState *es)
{
    if (es->title_font) {
        texfont_free(es->title_font);
        es->title_font = nullptr;
    }
}

void overlays_fit(ModeContext *ctx, EngineState *es)
{
    // Only a font loaded before: the first one comes with the engine.
    if (!es->title_font ||
        overlay_same_scale(es->title_font->picture_height, ctx->window_attributes.height))
        return;
    overlays_free(es);
    overlays_load(ctx, es);
}

void overlays_print(ModeContext *ctx, EngineState *es)
{
    glColor3f(1, 1, 0);

    // A monitor of a shared window prints in its own part of it.
    int x = 0, y = 0;
    if (ctx->area_width > 0) {
        x = ctx->area_x;
        y = ctx->area_window_height - ctx->area_y - ctx->area_height;
    }

    // A meter at the top starts below the title, as if the picture ended
    // at the title's last line.
    int title_depth = 0;
    if (titles_setting && es->title_font && es->title) {
        gl_string_print_in(es->title_font, x, y, ctx->window_attributes.width,
                           ctx->window_attributes.height, PRINT_TOP_LEFT, es->title);
        title_depth = gl_string_top_depth(es->title_font, es->title);
    }

    FpsState *meter = ctx->fps_state;
    if (ctx->do_fps && meter && meter->gl_text && meter->gl_text->texture_font) {
        int top = meter->gl_text->top;
        int position = top ? PRINT_TOP_LEFT : PRINT_BOTTOM_LEFT;
        int drop = top ? title_depth : 0;
        int width, height;
        if (ctx->area_width > 0) {
            width = ctx->area_width;
            height = ctx->area_height;
        } else {
            // The meter may belong to a window whose size this context has
            // not been told about yet; ask its platform.
            platform->window_size(ctx, &width, &height);
        }
        height = height > drop ? height - drop : 0;
        gl_string_print_in(meter->gl_text->texture_font, x, y, width, height, position,
                           meter->text);
    }
}
