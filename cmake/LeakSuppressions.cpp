// Built into every program of the sanitizer build. The leak checker is told,
// by name, what the libraries below the program keep for the life of the
// process and never free: Fontconfig its font catalogue, Pango its default
// font map, font sets and languages, GLib the types it registers, the loader
// what libraries allocate when loaded, and OpenSSL the state of the media
// framework's DTLS threads. Whatever else is left at exit is a leak and fails.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:pango_cairo_font_map_get_default\n"
           "leak:pango_fc_font_map_*\n"
           "leak:pango_language_*\n"
           "leak:g_type_register_*\n"
           "leak:g_type_class_ref\n"
           "leak:_dl_init\n"
           "leak:libcrypto.so\n";
}
