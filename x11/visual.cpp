// Visuals and GL context: the choice of an X visual for the windows the
// harness creates or is handed, the EGL-backed GL context of each mode
// window (gl/egl_context.cpp, x11/egl_window.cpp) and the GL checks
// (gl/gl_check.cpp). Start with
// choose_visual() below: the GL layer gets the first say through the
// table's visual_hook, the "visualID" setting the second.
#include "x11/visual.h"

#include <X11/Xutil.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/harness.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"

// The visuals of the screen matching the template's other fields; free the
// list with XFree. Null (and *count 0) when there are none.
static XVisualInfo *visual_list(Screen *screen, long mask, XVisualInfo *tmpl, int *count)
{
    // The screen is always part of the search, so callers fill in only the fields their own mask
    // names. The template is changed by this.
    tmpl->screen = screen_index(screen);
    *count = 0;
    XVisualInfo *list = XGetVisualInfo(DisplayOfScreen(screen), mask | VisualScreenMask, tmpl, count);
    // Makes a non-null result mean at least one entry, which lets callers read list[0] without
    // looking at the count.
    if (list && *count <= 0) {
        XFree(list);
        list = nullptr;
    }
    if (!list)
        *count = 0;
    return list;
}

// The screen's record of the visual; aborts for a visual from elsewhere.
static XVisualInfo visual_info_of(Screen *screen, Visual *visual)
{
    // Left uninitialized on purpose except for the field searched by: XGetVisualInfo reads only
    // the fields named in the mask.
    XVisualInfo tmpl;
    int count;
    tmpl.visualid = XVisualIDFromVisual(visual);
    XVisualInfo *list = visual_list(screen, VisualIDMask, &tmpl, &count);
    if (!list)
        abort();
    // Copied out, since the list is freed before the caller sees the record.
    XVisualInfo found = list[0];
    XFree(list);
    return found;
}

// The first visual of the given class and depth, or null.
static Visual *first_visual_of_class_depth(Screen *screen, int visual_class, int depth)
{
    XVisualInfo tmpl;
    int count;
    tmpl.c_class = visual_class;
    tmpl.depth = depth;
    XVisualInfo *list = visual_list(screen, VisualClassMask | VisualDepthMask, &tmpl, &count);
    if (!list)
        return nullptr;
    // The Visual belongs to the display, not to the list, so the pointer stays good after XFree.
    Visual *visual = list[0].visual;
    XFree(list);
    return visual;
}

// Screens are compared by address, as each one is an element of its display's own array. A pointer
// that is not in that array aborts.
int screen_index(Screen *screen)
{
    Display *dpy = DisplayOfScreen(screen);
    for (int i = 0; i < ScreenCount(dpy); i++)
        if (ScreenOfDisplay(dpy, i) == screen)
            return i;
    abort();
}

// Depth decides first, colormap size only between equal depths. Null when the screen has no visual
// of the class.
Visual *best_visual_of_class(Screen *screen, int visual_class)
{
    XVisualInfo tmpl;
    int count;
    tmpl.c_class = visual_class;
    XVisualInfo *list = visual_list(screen, VisualClassMask, &tmpl, &count);
    if (!list)
        return nullptr;
    // Among equals the one latest in the server's list wins.
    int best = count - 1;
    // Walking down from the last entry, an earlier one must be strictly better to win: with depths
    // 24, 32, 32 and equal colormap sizes, index 2 is kept.
    for (int i = count - 1; i >= 0; i--)
        if (list[i].depth > list[best].depth ||
            (list[i].depth == list[best].depth && list[i].colormap_size > list[best].colormap_size))
            best = i;
    Visual *visual = list[best].visual;
    XFree(list);
    return visual;
}

// The visual has to be one of this screen's, or the lookup aborts.
int visual_depth(Screen *screen, Visual *visual)
{
    return visual_info_of(screen, visual).depth;
}

int visual_cells_writable(Screen *screen, Visual *visual)
{
    // In the first three classes the colormap cells are read-only; in the other three a client can
    // allocate cells and change their colours.
    switch (visual_info_of(screen, visual).c_class) {
    case StaticGray:
    case StaticColor:
    case TrueColor:
        return 0;
    case GrayScale:
    case PseudoColor:
    case DirectColor:
        return 1;
    default:
        abort();
    }
}

// The answer is 1 whenever it returns: a visual the screen does not list aborts inside
// visual_info_of(). The description is not used.
int visual_is_offered(Screen *screen, const char *, Visual *visual)
{
    visual_info_of(screen, visual);
    return 1;
}

// With color_only 0 the result is never null, as the default visual is the last resort. With
// color_only set it can be null, and callers have to allow for that.
Visual *best_visual(Screen *screen, int color_only)
{
    Visual *visual = best_visual_of_class(screen, TrueColor);
    // A TrueColor visual of 16 planes or more wins outright. One of 15 does not, and loses to an
    // 8-plane PseudoColor visual if the screen has one.
    if (visual && visual_depth(screen, visual) > 15)
        return visual;

    // Tried in this order. TrueColor appears again for the shallow visuals that the test above
    // passed over.
    static const int color_classes[] = {PseudoColor, TrueColor, DirectColor, StaticColor};
    for (int visual_class : color_classes) {
        visual = best_visual_of_class(screen, visual_class);
        if (visual && (!color_only || visual_depth(screen, visual) > 1))
            return visual;
    }

    // Ends the color_only search before the gray classes are tried.
    if (color_only)
        return DefaultDepthOfScreen(screen) > 1 ? DefaultVisualOfScreen(screen) : nullptr;
    if ((visual = best_visual_of_class(screen, GrayScale)))
        return visual;
    if ((visual = best_visual_of_class(screen, StaticGray)))
        return visual;
    return DefaultVisualOfScreen(screen);
}

// A null from here, or from the other searches by name, becomes the default visual in
// choose_visual().
static Visual *mono_visual(Screen *screen)
{
    XVisualInfo tmpl;
    int count;
    tmpl.depth = 1;
    XVisualInfo *list = visual_list(screen, VisualDepthMask, &tmpl, &count);
    Visual *visual = nullptr;
    if (list) {
        if (list[0].depth == 1)
            visual = list[0].visual;
        XFree(list);
    }
    if (!visual)
        report("no monochrome visuals.\n");
    return visual;
}

// StaticGray is preferred, whatever its depth, and GrayScale is looked for only when there is
// none; best_visual() tries the two the other way round.
static Visual *gray_visual(Screen *screen)
{
    Visual *visual = best_visual_of_class(screen, StaticGray);
    if (!visual)
        visual = best_visual_of_class(screen, GrayScale);
    if (!visual)
        report("no GrayScale or StaticGray visuals.\n");
    return visual;
}

// The default visual is kept if it is of a color class and deeper than one plane, even when the
// screen has a deeper one. Only otherwise does best_visual() search.
static Visual *color_visual(Screen *screen)
{
    Visual *visual = DefaultVisualOfScreen(screen);
    int visual_class = visual_info_of(screen, visual).c_class;
    if ((visual_class == StaticColor || visual_class == PseudoColor || visual_class == TrueColor ||
         visual_class == DirectColor) &&
        DefaultDepthOfScreen(screen) > 1)
        return visual;
    visual = best_visual(screen, 1);
    if (!visual)
        report("no color visuals.\n");
    return visual;
}

// Half the deepest depth the server lists is what GL drivers of old ran in;
// failing that, the best TrueColor or the best of anything.
static Visual *gl_visual(Screen *screen)
{
    int ndepths = 0;
    int *depths = XListDepths(DisplayOfScreen(screen), screen_index(screen), &ndepths);
    int deepest = 0;
    if (depths) {
        if (ndepths > 0)
            deepest = depths[ndepths - 1];
        XFree(depths);
    }

    // With a deepest depth of 24 this asks for 12 planes. With 32 it asks for 16, and the next
    // step then tries 12.
    Visual *visual = first_visual_of_class_depth(screen, TrueColor, deepest / 2);
    if (!visual && deepest > 24)
        visual = first_visual_of_class_depth(screen, TrueColor, 12);
    if (!visual)
        visual = best_visual_of_class(screen, TrueColor);
    if (!visual)
        visual = best_visual(screen, 0);
    if (!visual)
        report("no visual suitable for GL.\n");
    return visual;
}

// An id the screen does not have is reported and gives null, where visual_info_of() would abort:
// this id comes from a setting, not from a Visual already in hand.
static Visual *visual_with_id(Screen *screen, unsigned long id)
{
    XVisualInfo tmpl;
    int count;
    tmpl.visualid = id;
    XVisualInfo *list = visual_list(screen, VisualIDMask, &tmpl, &count);
    if (!list) {
        report("no visual with id 0x%lx.\n", id);
        return nullptr;
    }
    Visual *visual = list[0].visual;
    XFree(list);
    return visual;
}

struct VisualClassName {
    const char *name;
    int visual_class;
};

// Names are compared exactly, so entries must be in lower case like the text choose_visual()
// passes on.
static const VisualClassName visual_class_names[] = {
    {"staticgray", StaticGray},   {"staticcolor", StaticColor}, {"truecolor", TrueColor},
    {"grayscale", GrayScale},     {"greyscale", GrayScale},     {"pseudocolor", PseudoColor},
    {"directcolor", DirectColor},
};
// The count must be changed along with the table, or the build stops; the same holds for the kinds
// below.
static_assert(sizeof visual_class_names / sizeof visual_class_names[0] == 7);

struct VisualKindName {
    const char *name;
    int kind;
};

static const VisualKindName visual_kind_names[] = {
    {"default", VISUAL_DEFAULT}, {"best", VISUAL_BEST}, {"mono", VISUAL_MONO},
    {"monochrome", VISUAL_MONO}, {"gray", VISUAL_GRAY}, {"grey", VISUAL_GRAY},
    {"color", VISUAL_COLOR},     {"gl", VISUAL_GL},
};
static_assert(sizeof visual_kind_names / sizeof visual_kind_names[0] == 8);

int visual_name_parse(const char *name, VisualRequest *request)
{
    // All fields are set before any match, so the request is well defined even when 0 is returned.
    request->kind = VISUAL_UNRECOGNIZED;
    request->visual_class = 0;
    request->id = 0;
    for (const VisualKindName &entry : visual_kind_names)
        if (!strcmp(name, entry.name)) {
            request->kind = entry.kind;
            return 1;
        }
    for (const VisualClassName &entry : visual_class_names)
        if (!strcmp(name, entry.name)) {
            request->kind = VISUAL_CLASS;
            request->visual_class = entry.visual_class;
            return 1;
        }
    // Decimal is tried before hexadecimal, so "33" means id 33 and "0x21" names the same visual.
    // Numbers come last, after both name tables.
    if (resource_id_parse(name, 10, &request->id) || resource_id_parse(name, 16, &request->id)) {
        request->kind = VISUAL_ID;
        return 1;
    }
    return 0;
}

// The visual the "visualID" text asks for, or null after a message.
static Visual *visual_by_name(Screen *screen, const std::string &name)
{
    const char *text = name.c_str();
    VisualRequest request;
    // The return value can be dropped, because a text that names nothing leaves a kind that no
    // case below handles.
    visual_name_parse(text, &request);
    switch (request.kind) {
    case VISUAL_DEFAULT:
        return DefaultVisualOfScreen(screen);
    case VISUAL_BEST:
        return best_visual(screen, 0);
    case VISUAL_MONO:
        return mono_visual(screen);
    case VISUAL_GRAY:
        return gray_visual(screen);
    case VISUAL_COLOR:
        return color_visual(screen);
    case VISUAL_GL:
        return gl_visual(screen);
    case VISUAL_CLASS: {
        Visual *visual = best_visual_of_class(screen, request.visual_class);
        if (!visual)
            report("no visual of class %s.\n", quote_text(text).c_str());
        return visual;
    }
    case VISUAL_ID:
        return visual_with_id(screen, request.id);
    }
    // Unlike a failed search above, an unrecognized text gives the default visual directly.
    report("unrecognized visual \"%s\".\n", quote_text(text).c_str());
    return DefaultVisualOfScreen(screen);
}

Visual *choose_visual(Screen *screen)
{
    // A null from the hook is no error; it leaves the choice to the setting.
    if (harness_table.visual_hook) {
        Visual *visual = harness_table.visual_hook(screen);
        if (visual)
            return visual;
    }

    Visual *visual;
    char *text = resource_string(DisplayOfScreen(screen), "visualID", "VisualID");
    // An unset or empty setting acts like "best".
    if (!text || !*text) {
        visual = best_visual(screen, 0);
    } else {
        std::string name(text);
        // Only ASCII letters are lowered, so the result does not depend on the locale. A "0X"
        // prefix becomes "0x" as well.
        for (char &c : name)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        visual = visual_by_name(screen, name);
    }
    // Every path gets here with the text still owned, possibly null, which free() accepts; the
    // lower-cased name was a copy.
    free(text);
    return visual ? visual : DefaultVisualOfScreen(screen);
}
