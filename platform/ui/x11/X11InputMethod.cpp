/*
 * Owns the Xlib input method and one input context per window. open connects once, trying the
 * configured method before Xlib's own, and picks an input style; contextFor makes contexts on
 * demand, focusIn and focusOut pass window focus on, and forget destroys a window's context. If
 * the method server goes away, the destroy callback drops the method and all contexts, and later
 * calls find no method.
 */
#include "platform/ui/x11/X11InputMethod.h"

#include "platform/foundation/Log.h"

#include <clocale>
#include <cstring>

namespace platform::x11 {

X11InputMethod::X11InputMethod(::Display* display)
    : m_display(display)
{
    // Input methods speak the character set of the locale; in the bare "C"
    // locale they would refuse anything but ASCII.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    // Only a missing, C or POSIX locale is switched; any other locale already set is kept.
    if (!ctype || !std::strcmp(ctype, "C") || !std::strcmp(ctype, "POSIX"))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void X11InputMethod::open()
{
    if (m_opened)
        return;
    // Marked before trying, so a failed open is not retried on later calls.
    m_opened = true;
    if (!XSupportsLocale()) {
        Log::write("x11: the locale has no input method support; keys are read without one");
        return;
    }
    // An empty modifier string uses the method named by the environment; "@im=none" asks for
    // Xlib's own composing.
    if (!openWith("") && !openWith("@im=none"))
        Log::write("x11: no input method could be opened; keys are read without one");
}

X11InputMethod::~X11InputMethod()
{
    for (auto& [window, context] : m_contexts)
        XDestroyIC(context);
    if (m_method)
        XCloseIM(m_method);
}

bool X11InputMethod::openWith(const char* modifiers)
{
    if (!XSetLocaleModifiers(modifiers))
        return false;
    m_method = XOpenIM(m_display, nullptr, nullptr, nullptr);
    if (!m_method)
        return false;
    XIMStyles* styles = nullptr;
    if (XGetIMValues(m_method, XNQueryInputStyle, &styles, nullptr) || !styles) {
        XCloseIM(m_method);
        m_method = nullptr;
        return false;
    }
    // Prefer the method drawing its own pre-edit window; take "none" styles
    // of the built-in composing otherwise.
    const XIMStyle preferred[] = { XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone };
    for (XIMStyle wanted : preferred) {
        // The inner loop stops once a style is chosen, so the first entry of preferred that the
        // method supports wins.
        for (unsigned short i = 0; i < styles->count_styles && !m_style; ++i)
            if (styles->supported_styles[i] == wanted)
                m_style = wanted;
    }
    XFree(styles);
    if (!m_style) {
        XCloseIM(m_method);
        m_method = nullptr;
        return false;
    }
    // This object is the callback's data, so it must outlive the open method.
    XIMCallback destroyed { reinterpret_cast<XPointer>(this), methodDestroyed };
    XSetIMValues(m_method, XNDestroyCallback, &destroyed, nullptr);
    return true;
}

void X11InputMethod::methodDestroyed(XIM, XPointer clientData, XPointer)
{
    // The server went away and took every context with it.
    auto* self = reinterpret_cast<X11InputMethod*>(clientData);
    self->m_method = nullptr;
    // Clearing the map keeps the destructor and forget from destroying these contexts again.
    self->m_contexts.clear();
    Log::write("x11: the input method server went away; keys are read without it");
}

XIC X11InputMethod::contextFor(::Window window)
{
    if (!m_method)
        return nullptr;
    auto it = m_contexts.find(window);
    if (it != m_contexts.end())
        return it->second;
    XIC context = XCreateIC(m_method, XNInputStyle, m_style, XNClientWindow, window, XNFocusWindow, window, nullptr);
    if (!context)
        return nullptr;
    m_contexts[window] = context;
    return context;
}

long X11InputMethod::extraEventMask(::Window window)
{
    XIC context = contextFor(window);
    long mask = 0;
    // With no method or context the window needs no extra events and the mask stays zero.
    if (context)
        XGetICValues(context, XNFilterEvents, &mask, nullptr);
    return mask;
}

void X11InputMethod::forget(::Window window)
{
    auto it = m_contexts.find(window);
    if (it == m_contexts.end())
        return;
    XDestroyIC(it->second);
    m_contexts.erase(it);
}

void X11InputMethod::focusIn(::Window window)
{
    if (XIC context = contextFor(window))
        XSetICFocus(context);
}

void X11InputMethod::focusOut(::Window window)
{
    auto it = m_contexts.find(window);
    if (it != m_contexts.end())
        XUnsetICFocus(it->second);
}

} // namespace platform::x11
