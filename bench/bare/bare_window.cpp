// The start-up benchmark's reference: the least an Xlib program does to open
// a window and draw in it once the server says it is shown.
#include <X11/Xlib.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes {};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), 100, 100, 420, 560, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, window, "bare");
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != Expose || event.xexpose.count != 0)
            continue;
        XSetForeground(display, gc, 0x444444);
        XFillRectangle(display, window, gc, 0, 0, 420, 560);
        XSetForeground(display, gc, 0xffffff);
        XDrawString(display, window, gc, 20, 40, "Lesson code", 11);
        XFlush(display);
    }
}
