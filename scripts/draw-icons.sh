#!/usr/bin/env bash
# Draws the program's named images (resources/images/*.png) with Cairo.
# The PNGs are committed; run this again after changing a drawing here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cat > "$work/draw.cpp" <<'CPP'
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

static std::string dir;
struct RGB { double r, g, b, a = 1; };
static const RGB white { 1, 1, 1 }, grey { 0.6, 0.6, 0.6 }, dark { 0.15, 0.15, 0.15 }, red { 0.93, 0.22, 0.23 },
    green { 0.2, 0.75, 0.35 }, yellow { 0.96, 0.77, 0.2 }, blue { 0.27, 0.6, 0.98 };

static void set(cairo_t* c, RGB k) { cairo_set_source_rgba(c, k.r, k.g, k.b, k.a); }
static void save(const std::string& name, int w, int h, const std::function<void(cairo_t*, double, double)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(s);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    draw(c, w, h);
    cairo_surface_write_to_png(s, (dir + "/" + name + ".png").c_str());
    cairo_destroy(c);
    cairo_surface_destroy(s);
}
static void roundRect(cairo_t* c, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(c);
    cairo_arc(c, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(c, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(c, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(c, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(c);
}
static void slash(cairo_t* c, double w, double h, RGB k = red)
{
    set(c, k);
    cairo_set_line_width(c, w / 12);
    cairo_move_to(c, w * 0.2, h * 0.2);
    cairo_line_to(c, w * 0.8, h * 0.8);
    cairo_stroke(c);
}
static void mic(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    roundRect(c, w * 0.38, h * 0.15, w * 0.24, h * 0.42, w * 0.12);
    cairo_fill(c);
    cairo_set_line_width(c, w / 14);
    cairo_arc(c, w / 2, h * 0.45, w * 0.22, 0, M_PI);
    cairo_stroke(c);
    cairo_move_to(c, w / 2, h * 0.67);
    cairo_line_to(c, w / 2, h * 0.82);
    cairo_stroke(c);
}
static void camera(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    roundRect(c, w * 0.14, h * 0.32, w * 0.5, h * 0.36, w * 0.06);
    cairo_fill(c);
    cairo_move_to(c, w * 0.66, h * 0.5);
    cairo_line_to(c, w * 0.86, h * 0.34);
    cairo_line_to(c, w * 0.86, h * 0.66);
    cairo_close_path(c);
    cairo_fill(c);
}
static void dot(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_arc(c, w / 2, h / 2, std::min(w, h) * 0.4, 0, 2 * M_PI);
    cairo_fill(c);
}
static void chevron(cairo_t* c, double w, double h, double angle, RGB k)
{
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_rotate(c, angle);
    set(c, k);
    cairo_set_line_width(c, std::min(w, h) / 10);
    double s = std::min(w, h) * 0.18;
    cairo_move_to(c, s * 0.6, -s * 1.4);
    cairo_line_to(c, -s * 0.8, 0);
    cairo_line_to(c, s * 0.6, s * 1.4);
    cairo_stroke(c);
    cairo_restore(c);
}
static void monitor(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_set_line_width(c, w / 14);
    roundRect(c, w * 0.14, h * 0.2, w * 0.72, h * 0.48, w * 0.05);
    cairo_stroke(c);
    cairo_move_to(c, w * 0.36, h * 0.82);
    cairo_line_to(c, w * 0.64, h * 0.82);
    cairo_stroke(c);
}
static void pencil(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_move_to(c, w * 0.2, h * 0.8);
    cairo_line_to(c, w * 0.26, h * 0.6);
    cairo_line_to(c, w * 0.66, h * 0.2);
    cairo_line_to(c, w * 0.8, h * 0.34);
    cairo_line_to(c, w * 0.4, h * 0.74);
    cairo_close_path(c);
    cairo_fill(c);
}
static void eraser(cairo_t* c, double w, double h, RGB k)
{
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_rotate(c, -M_PI / 4);
    set(c, k);
    roundRect(c, -w * 0.3, -h * 0.15, w * 0.6, h * 0.3, w * 0.05);
    cairo_fill(c);
    set(c, RGB { 1, 1, 1, 0.6 });
    cairo_rectangle(c, -w * 0.3, -h * 0.15, w * 0.2, h * 0.3);
    cairo_fill(c);
    cairo_restore(c);
}
static void pointer(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_move_to(c, w * 0.3, h * 0.18);
    cairo_line_to(c, w * 0.3, h * 0.78);
    cairo_line_to(c, w * 0.44, h * 0.64);
    cairo_line_to(c, w * 0.56, h * 0.86);
    cairo_line_to(c, w * 0.64, h * 0.82);
    cairo_line_to(c, w * 0.52, h * 0.6);
    cairo_line_to(c, w * 0.72, h * 0.6);
    cairo_close_path(c);
    cairo_fill(c);
}
static void laser(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_set_line_width(c, w / 16);
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        cairo_move_to(c, w / 2 + std::cos(a) * w * 0.22, h / 2 + std::sin(a) * h * 0.22);
        cairo_line_to(c, w / 2 + std::cos(a) * w * 0.36, h / 2 + std::sin(a) * h * 0.36);
    }
    cairo_stroke(c);
    cairo_arc(c, w / 2, h / 2, w * 0.12, 0, 2 * M_PI);
    cairo_fill(c);
}
static void person(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_arc(c, w / 2, h * 0.36, std::min(w, h) * 0.16, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_arc(c, w / 2, h * 0.86, std::min(w, h) * 0.3, M_PI, 2 * M_PI);
    cairo_fill(c);
}
static void label(cairo_t* c, double w, double h, const char* text, RGB fill)
{
    set(c, fill);
    roundRect(c, 0, 0, w, h, h / 3);
    cairo_fill(c);
    set(c, white);
    cairo_select_font_face(c, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c, h * 0.6);
    cairo_text_extents_t e;
    cairo_text_extents(c, text, &e);
    // A word longer than the badge is set smaller rather than cut at its sides.
    const double room = w - h * 0.5;
    if (e.width > room) {
        cairo_set_font_size(c, h * 0.6 * room / e.width);
        cairo_text_extents(c, text, &e);
    }
    cairo_move_to(c, (w - e.width) / 2 - e.x_bearing, (h - e.height) / 2 - e.y_bearing);
    cairo_show_text(c, text);
}
static void speaker(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_move_to(c, w * 0.16, h * 0.4);
    cairo_line_to(c, w * 0.32, h * 0.4);
    cairo_line_to(c, w * 0.52, h * 0.22);
    cairo_line_to(c, w * 0.52, h * 0.78);
    cairo_line_to(c, w * 0.32, h * 0.6);
    cairo_line_to(c, w * 0.16, h * 0.6);
    cairo_close_path(c);
    cairo_fill(c);
    cairo_set_line_width(c, w / 16);
    cairo_arc(c, w * 0.52, h / 2, w * 0.18, -M_PI / 4, M_PI / 4);
    cairo_stroke(c);
    cairo_arc(c, w * 0.52, h / 2, w * 0.3, -M_PI / 4, M_PI / 4);
    cairo_stroke(c);
}
static void grid(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            cairo_rectangle(c, w * (0.2 + 0.32 * i), h * (0.2 + 0.32 * j), w * 0.26, h * 0.26);
    cairo_fill(c);
}
static void board(cairo_t* c, double w, double h, RGB k)
{
    set(c, k);
    cairo_set_line_width(c, w / 14);
    cairo_rectangle(c, w * 0.16, h * 0.2, w * 0.68, h * 0.46);
    cairo_stroke(c);
    cairo_move_to(c, w * 0.36, h * 0.84);
    cairo_line_to(c, w / 2, h * 0.66);
    cairo_line_to(c, w * 0.64, h * 0.84);
    cairo_stroke(c);
}

int main(int, char** argv)
{
    dir = argv[1];
    auto sq = [&](const std::string& name, std::function<void(cairo_t*, double, double)> f, int size = 24) {
        save(name, size, size, f);
    };
    // Network quality dots and presence points.
    sq("icon_gray", [](cairo_t* c, double w, double h) { dot(c, w, h, grey); }, 14);
    sq("icon_green", [](cairo_t* c, double w, double h) { dot(c, w, h, green); }, 14);
    sq("icon_yellow", [](cairo_t* c, double w, double h) { dot(c, w, h, yellow); }, 14);
    sq("icon_red", [](cairo_t* c, double w, double h) { dot(c, w, h, red); }, 14);
    sq("gray_point", [](cairo_t* c, double w, double h) { dot(c, w, h, grey); }, 8);
    sq("green_point", [](cairo_t* c, double w, double h) { dot(c, w, h, green); }, 8);
    // Microphones.
    sq("mute_status", [](cairo_t* c, double w, double h) { mic(c, w, h, white); slash(c, w, h); }, 20);
    sq("no_mute_status", [](cairo_t* c, double w, double h) { mic(c, w, h, white); }, 20);
    // The microphone button shows the microphone's state: plain while it is
    // live ("local_mute_icon", beside the title that offers to mute),
    // crossed while muted, greyed and crossed while a mute-all holds it.
    sq("local_mute_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, white); });
    sq("local_no_mute_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, white); slash(c, w, h); });
    sq("disable_local_audio_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, grey); slash(c, w, h, grey); });
    // The mute-all button shows the state its image names: plain while no
    // mute-all is in force ("allmute_audio_icon"), crossed while it is
    // ("enable_allmute_audio_icon").
    sq("allmute_audio_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, white); });
    sq("enable_allmute_audio_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, white); slash(c, w, h); });
    sq("no_allmute_audio_icon", [](cairo_t* c, double w, double h) { mic(c, w, h, grey); });
    // Cameras.
    sq("local_video_enable_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, white); });
    sq("local_video_disable_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, white); slash(c, w, h); });
    sq("enable_remote_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, white); person(c, w * 0.6, h * 0.6, dark); });
    sq("disable_remote_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, grey); slash(c, w, h); });
    sq("disable_video_big_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, grey); slash(c, w, h); }, 64);
    sq("yb_shut_video_big", [](cairo_t* c, double w, double h) { camera(c, w, h, grey); slash(c, w, h); }, 64);
    sq("yb_shut_video_small", [](cairo_t* c, double w, double h) { camera(c, w, h, grey); slash(c, w, h); }, 32);
    // Bar buttons.
    sq("local_volume_icon", [](cairo_t* c, double w, double h) { speaker(c, w, h, white); });
    sq("local_layout_icon", [](cairo_t* c, double w, double h) { grid(c, w, h, white); });
    sq("share_screen_icon", [](cairo_t* c, double w, double h) { monitor(c, w, h, white); chevron(c, w, h * 0.9, M_PI / 2, green); });
    sq("stop_share_screen_icon", [](cairo_t* c, double w, double h) {
        monitor(c, w, h, white);
        set(c, red);
        cairo_rectangle(c, w * 0.4, h * 0.34, w * 0.2, h * 0.2);
        cairo_fill(c);
    });
    sq("baiban_icon", [](cairo_t* c, double w, double h) { board(c, w, h, white); });
    sq("baiban_en_icon", [](cairo_t* c, double w, double h) { board(c, w, h, blue); });
    sq("local_arrow_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, M_PI / 2, white); }, 12);
    sq("disable_local_arrow_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, M_PI / 2, grey); }, 12);
    sq("menu_arrow_icon", [](cairo_t* c, double w, double h) {
        set(c, blue);
        cairo_set_line_width(c, w / 8);
        cairo_move_to(c, w * 0.2, h * 0.55);
        cairo_line_to(c, w * 0.42, h * 0.76);
        cairo_line_to(c, w * 0.8, h * 0.26);
        cairo_stroke(c);
    }, 16);
    sq("menu_arrow_no_icon", [](cairo_t*, double, double) {}, 16);
    // Paging.
    save("left_page_arrow", 72, 112, [](cairo_t* c, double w, double h) { chevron(c, w, h * 0.5, 0, white); });
    save("right_page_arrow", 72, 112, [](cairo_t* c, double w, double h) { chevron(c, w, h * 0.5, M_PI, white); });
    sq("up_turn_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, M_PI / 2, white); });
    sq("up_turn_nor_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, M_PI / 2, grey); });
    sq("down_turn_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, -M_PI / 2, white); });
    sq("down_turn_nor_icon", [](cairo_t* c, double w, double h) { chevron(c, w, h, -M_PI / 2, grey); });
    // Participant column modes.
    sq("share_small_sel_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, blue); });
    sq("share_small_nor_icon", [](cairo_t* c, double w, double h) { camera(c, w, h, white); });
    sq("share_min_sel_icon", [](cairo_t* c, double w, double h) { grid(c, w, h, blue); });
    sq("share_min_nor_icon", [](cairo_t* c, double w, double h) { grid(c, w, h, white); });
    // People.
    sq("host_people_icon", [](cairo_t* c, double w, double h) { person(c, w, h, grey); }, 64);
    sq("userNotEnter", [](cairo_t* c, double w, double h) { person(c, w, h, grey); }, 128);
    // Teacher badges.
    save("teache_cn_icon", 48, 22, [](cairo_t* c, double w, double h) { label(c, w, h, "老师", blue); });
    save("teache_en_icon", 48, 22, [](cairo_t* c, double w, double h) { label(c, w, h, "Teacher", blue); });
    save("teacher_big_cn_icon", 64, 28, [](cairo_t* c, double w, double h) { label(c, w, h, "老师", blue); });
    save("teacher_big_en_icon", 64, 28, [](cairo_t* c, double w, double h) { label(c, w, h, "Teacher", blue); });
    save("teacher_small_cn_icon", 42, 18, [](cairo_t* c, double w, double h) { label(c, w, h, "老师", blue); });
    save("teacher_small_en_icon", 42, 18, [](cairo_t* c, double w, double h) { label(c, w, h, "Teacher", blue); });
    // Loading.
    for (auto [name, size] : { std::pair { "yb_loading_big", 64 }, std::pair { "yb_loading_small", 32 } })
        sq(name, [](cairo_t* c, double w, double h) {
            cairo_set_line_width(c, w / 10);
            set(c, RGB { 1, 1, 1, 0.25 });
            cairo_arc(c, w / 2, h / 2, w * 0.36, 0, 2 * M_PI);
            cairo_stroke(c);
            set(c, white);
            cairo_arc(c, w / 2, h / 2, w * 0.36, -M_PI / 2, M_PI / 3);
            cairo_stroke(c);
        }, size);
    // Child-window size buttons.
    const char* sizes[] = { "big", "medium", "small" };
    for (int i = 0; i < 3; ++i) {
        double scale = 0.7 - 0.18 * i;
        for (bool selected : { false, true })
            sq(std::string("toolbar_") + sizes[i] + "_btn_" + (selected ? "selected" : "normal") + "_icon",
                [scale, selected](cairo_t* c, double w, double h) {
                    set(c, selected ? blue : white);
                    cairo_set_line_width(c, 2);
                    cairo_rectangle(c, w * (1 - scale) / 2, h * (1 - scale) / 2, w * scale, h * scale);
                    cairo_stroke(c);
                }, 20);
    }
    // Whiteboard tools, off and on.
    struct Tool { const char* name; void (*draw)(cairo_t*, double, double, RGB); };
    for (Tool tool : { Tool { "wb_mouse", pointer }, Tool { "wb_brush", pencil }, Tool { "wb_erase", eraser },
             Tool { "wb_laserpen", laser } }) {
        sq(tool.name, [tool](cairo_t* c, double w, double h) { tool.draw(c, w, h, RGB { 0.87, 0.87, 0.87 }); });
        sq(std::string(tool.name) + "_en", [tool](cairo_t* c, double w, double h) { tool.draw(c, w, h, blue); });
    }
    // Cursors: the hot spot is the top left corner.
    sq("pencil_cursor", [](cairo_t* c, double w, double h) {
        set(c, dark);
        cairo_move_to(c, 0, 0);
        cairo_line_to(c, w * 0.2, h * 0.08);
        cairo_line_to(c, w * 0.95, h * 0.8);
        cairo_line_to(c, w * 0.8, h * 0.95);
        cairo_line_to(c, w * 0.08, h * 0.2);
        cairo_close_path(c);
        cairo_fill_preserve(c);
        set(c, white);
        cairo_set_line_width(c, 1);
        cairo_stroke(c);
    });
    sq("earser_cursor", [](cairo_t* c, double w, double h) {
        set(c, white);
        cairo_rectangle(c, 1, 1, w * 0.7, h * 0.7);
        cairo_fill_preserve(c);
        set(c, dark);
        cairo_set_line_width(c, 1.5);
        cairo_stroke(c);
    });
    sq("wb_laserpen_sursor", [](cairo_t* c, double w, double h) {
        set(c, RGB { 1, 0.1, 0.1, 0.35 });
        cairo_arc(c, w * 0.3, h * 0.3, w * 0.3, 0, 2 * M_PI);
        cairo_fill(c);
        set(c, red);
        cairo_arc(c, w * 0.3, h * 0.3, w * 0.14, 0, 2 * M_PI);
        cairo_fill(c);
    });
    // Palette swatches; entry 6 sits between entries 1 and 11.
    const int palette[25][3] = { { 33, 41, 43 }, { 241, 43, 45 }, { 239, 81, 42 }, { 35, 42, 251 }, { 27, 125, 42 },
        { 74, 82, 84 }, { 241, 62, 88 }, { 239, 124, 41 }, { 73, 82, 251 }, { 20, 165, 77 }, { 126, 138, 141 },
        { 241, 82, 131 }, { 239, 164, 42 }, { 53, 151, 244 }, { 58, 200, 97 }, { 183, 195, 198 },
        { 243, 122, 168 }, { 240, 206, 87 }, { 77, 203, 248 }, { 90, 238, 55 }, { 240, 248, 250 },
        { 239, 167, 208 }, { 240, 249, 125 }, { 73, 248, 250 }, { 152, 247, 119 } };
    for (int i = 0; i < 25; ++i) {
        RGB k { palette[i][0] / 255.0, palette[i][1] / 255.0, palette[i][2] / 255.0 };
        sq("wb_color_" + std::to_string(i), [k](cairo_t* c, double w, double h) {
            set(c, k);
            roundRect(c, 1, 1, w - 2, h - 2, 2);
            cairo_fill(c);
        }, 22);
    }
    // Login window.
    save("qv_login_bg_icon", 800, 520, [](cairo_t* c, double w, double h) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.12, 0.16, 0.26);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.07, 0.12);
        cairo_set_source(c, p);
        cairo_paint(c);
        cairo_pattern_destroy(p);
        set(c, RGB { 1, 1, 1, 0.04 });
        for (int i = 0; i < 6; ++i) {
            cairo_arc(c, w * (0.1 + 0.17 * i), h * (i % 2 ? 0.85 : 0.15), 60 + 12 * i, 0, 2 * M_PI);
            cairo_fill(c);
        }
    });
    save("login_logo", 154, 127, [](cairo_t* c, double w, double h) {
        set(c, RGB { 0.9, 0.22, 0.23 });
        roundRect(c, w * 0.26, h * 0.08, w * 0.48, w * 0.48, w * 0.12);
        cairo_fill(c);
        set(c, white);
        cairo_move_to(c, w * 0.44, h * 0.2);
        cairo_line_to(c, w * 0.62, h * 0.37);
        cairo_line_to(c, w * 0.44, h * 0.54);
        cairo_close_path(c);
        cairo_fill(c);
        cairo_select_font_face(c, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(c, 20);
        cairo_text_extents_t e;
        cairo_text_extents(c, "Quorivale", &e);
        cairo_move_to(c, (w - e.width) / 2 - e.x_bearing, h * 0.92);
        cairo_show_text(c, "Quorivale");
    });
    return 0;
}
CPP
g++ -std=c++20 -O1 -o "$work/draw" "$work/draw.cpp" $(pkg-config --cflags --libs cairo)
"$work/draw" "$out"
echo "draw-icons: $(ls "$out" | wc -l) images in resources/images"
