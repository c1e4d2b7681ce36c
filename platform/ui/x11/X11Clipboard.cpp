/*
 * Implements copying and pasting of plain text over the X CLIPBOARD selection through a hidden
 * input-only window. Copying stores a UTF-8-checked copy in m_text and claims ownership. While
 * m_owned holds, handleEvent passes other clients' requests to answerRequest, and a SelectionClear
 * drops the text. Pasting asks the current owner for UTF8_STRING, then for STRING, and blocks in
 * waitForEvent until the answer arrives or the deadline passes, following INCR transfers chunk by
 * chunk.
 */
#include "platform/ui/x11/X11Clipboard.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8.h"

#include <X11/Xatom.h>

#include <chrono>
#include <poll.h>
#include <vector>

namespace platform::x11 {

namespace {

// Decodes one UTF-8 sequence at `i`; U+FFFD (advancing one byte) when it is
// not a valid, shortest-form sequence.
std::uint32_t decodeUtf8(const std::string& s, std::size_t& i)
{
    auto byte = [&s](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    // Example: C3 A9 has a lead byte whose top three bits are 110, so length 2; (0x03 << 6) | 0x29
    // gives U+00E9.
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A stray continuation byte, or a sequence cut off at the end, advances only one byte, so
    // decoding picks up again at the next byte.
    if (length == 0 || i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    std::uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, these reject overlong forms: C0 80 decodes to 0, which is below 0x80, so
    // it reads as U+FFFD, followed by another U+FFFD for the lone 80.
    static constexpr std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return code;
}

} // namespace

X11Clipboard::X11Clipboard(X11Connection& connection)
    : m_connection(connection)
{
    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    // A 1x1 input-only window just off the root's corner, created but not mapped here.
    // PropertyChangeMask lets it receive the PropertyNotify events that incremental pastes rely
    // on.
    m_window = XCreateWindow(connection.display(), connection.root(), -10, -10, 1, 1, 0, 0, InputOnly,
        CopyFromParent, CWEventMask, &attributes);
}

X11Clipboard::~X11Clipboard() { XDestroyWindow(m_connection.display(), m_window); }

std::string X11Clipboard::latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    // Each Latin-1 byte is its own code point, so 0xE9 becomes C3 A9.
    for (unsigned char c : latin1)
        appendUtf8(out, c);
    return out;
}

std::string X11Clipboard::utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t code = decodeUtf8(utf8, i);
        // Invalid sequences decode to U+FFFD, which is above 0xFF, so they too become '?'.
        out += code <= 0xFF ? static_cast<char>(code) : '?';
    }
    return out;
}

std::string X11Clipboard::validUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();)
        appendUtf8(out, decodeUtf8(bytes, i));
    return out;
}

void X11Clipboard::setText(const std::string& text)
{
    // A refused text leaves the previous copy and ownership as they were.
    if (text.size() > kMaxBytes) {
        Log::write("x11: text of " + std::to_string(text.size()) + " bytes is too big for the clipboard; not copied");
        return;
    }
    m_text = validUtf8(text);
    ::Display* display = m_connection.display();
    // The server ignores a claim whose timestamp is older than the selection's last change, so
    // ownership is read back rather than assumed.
    XSetSelectionOwner(display, m_connection.atoms().clipboard, m_window, m_connection.lastEventTime());
    m_owned = XGetSelectionOwner(display, m_connection.atoms().clipboard) == m_window;
    if (!m_owned)
        Log::write("x11: the clipboard could not be taken over; the text was not copied");
}

std::string X11Clipboard::text()
{
    // Own text is answered from memory: a conversion request would come back to this same window,
    // and nothing answers it while fetch waits.
    if (m_owned)
        return m_text;
    ::Display* display = m_connection.display();
    if (XGetSelectionOwner(display, m_connection.atoms().clipboard) == None)
        return {};
    // UTF-8 is tried first; STRING is the fallback and is read as Latin-1.
    if (auto text = fetch(m_connection.atoms().utf8String))
        return validUtf8(*text);
    if (auto text = fetch(XA_STRING))
        return latin1ToUtf8(*text);
    return {};
}

std::optional<std::string> X11Clipboard::fetch(Atom target)
{
    ::Display* display = m_connection.display();
    const Atoms& atoms = m_connection.atoms();
    // Clearing the property first keeps data left over from an earlier paste from being read as
    // the answer.
    XDeleteProperty(display, m_window, atoms.pasteTarget);
    XConvertSelection(display, atoms.clipboard, target, atoms.pasteTarget, m_window, m_connection.lastEventTime());
    XEvent event {};
    double deadline = steadySeconds() + kAnswerTimeoutSeconds;
    if (!waitForEvent(SelectionNotify, event, deadline)) {
        Log::write("x11: the clipboard's owner did not answer in time");
        return std::nullopt;
    }
    // A property of None is the owner's refusal of this target.
    if (event.xselection.property == None)
        return std::nullopt;
    Atom type = None;
    auto data = readProperty(type);
    // An INCR type means the text follows in chunks; readProperty has already deleted the
    // property, which tells the owner to start sending.
    if (type == atoms.incr)
        return readIncremental();
    return data;
}

bool X11Clipboard::waitForEvent(int type, XEvent& event, double deadline)
{
    ::Display* display = m_connection.display();
    while (true) {
        if (XCheckTypedWindowEvent(display, m_window, type, &event))
            return true;
        XFlush(display);
        double left = deadline - steadySeconds();
        if (left <= 0)
            return false;
        pollfd fd { m_connection.fileDescriptor(), POLLIN, 0 };
        ::poll(&fd, 1, static_cast<int>(left * 1000) + 1);
        // Moves what arrived on the socket into Xlib's queue so the next XCheckTypedWindowEvent
        // can see it. Events of other types or for other windows stay queued for the main loop.
        XEventsQueued(display, QueuedAfterReading);
    }
}

std::optional<std::string> X11Clipboard::readProperty(Atom& type)
{
    ::Display* display = m_connection.display();
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads at most kMaxBytes plus four bytes; anything beyond that shows up in after.
    long maxLongs = static_cast<long>(kMaxBytes / 4 + 1);
    if (XGetWindowProperty(display, m_window, m_connection.atoms().pasteTarget, 0, maxLongs, True, AnyPropertyType,
            &type, &format, &count, &after, &data)
        != Success) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    // A property with bytes left over is refused whole rather than cut.
    if (after > 0)
        Log::write("x11: the clipboard holds more than " + std::to_string(kMaxBytes) + " bytes; not pasted");
    else if (format == 8 && data)
        text = std::string(reinterpret_cast<const char*>(data), count);
    else if (type != m_connection.atoms().incr)
        text = std::string();
    if (data)
        XFree(data);
    return text;
}

std::optional<std::string> X11Clipboard::readIncremental()
{
    // The owner sends the text in chunks, one each time the last is deleted
    // (reading with delete did that), and ends with an empty chunk.
    std::string whole;
    double deadline = steadySeconds() + kAnswerTimeoutSeconds;
    while (true) {
        XEvent event {};
        if (!waitForEvent(PropertyNotify, event, deadline)) {
            Log::write("x11: the clipboard's owner stopped sending; nothing pasted");
            return std::nullopt;
        }
        // Deletions, including the one the previous read caused, and changes to other properties
        // are skipped.
        if (event.xproperty.atom != m_connection.atoms().pasteTarget || event.xproperty.state != PropertyNewValue)
            continue;
        Atom type = None;
        auto chunk = readProperty(type);
        if (!chunk)
            return std::nullopt;
        if (chunk->empty())
            return whole;
        // The size is checked before appending, so the collected total never exceeds kMaxBytes.
        if (whole.size() + chunk->size() > kMaxBytes) {
            Log::write("x11: the clipboard holds more than " + std::to_string(kMaxBytes) + " bytes; not pasted");
            return std::nullopt;
        }
        whole += *chunk;
        // The deadline restarts with each chunk, so a slow but steady owner may take longer than
        // one timeout in all.
        deadline = steadySeconds() + kAnswerTimeoutSeconds;
    }
}

bool X11Clipboard::handleEvent(const XEvent& event)
{
    if (event.type == SelectionClear && event.xselectionclear.window == m_window) {
        if (event.xselectionclear.selection == m_connection.atoms().clipboard) {
            // Another client has taken the clipboard, so text() will now ask that client instead
            // of using m_text.
            m_owned = false;
            m_text.clear();
        }
        return true;
    }
    if (event.type == SelectionRequest && event.xselectionrequest.owner == m_window) {
        answerRequest(event.xselectionrequest);
        return true;
    }
    // Any other event for the hidden window, such as a stray PropertyNotify, is consumed too.
    return event.xany.window == m_window;
}

void X11Clipboard::answerRequest(const XSelectionRequestEvent& request)
{
    ::Display* display = m_connection.display();
    const Atoms& atoms = m_connection.atoms();
    // Old clients name no property; the target then serves as one.
    Atom property = request.property != None ? request.property : request.target;
    bool served = false;
    // Requests that arrive after ownership is lost, or that are for another selection or an
    // unknown target, get property None, which is the refusal.
    if (m_owned && request.selection == atoms.clipboard) {
        if (request.target == atoms.targets) {
            // TARGETS is answered with the four types this owner can produce.
            std::vector<Atom> targets { atoms.targets, atoms.utf8String, atoms.text, XA_STRING };
            m_connection.setAtomListProperty(request.requestor, property, targets);
            served = true;
        } else if (request.target == atoms.utf8String || request.target == atoms.text) {
            m_connection.setUtf8Property(request.requestor, property, m_text);
            served = true;
        } else if (request.target == XA_STRING) {
            // STRING requesters get Latin-1 bytes, converted from the stored UTF-8 on each
            // request.
            std::string latin1 = utf8ToLatin1(m_text);
            XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
            served = true;
        }
    }
    XEvent answer {};
    answer.xselection.type = SelectionNotify;
    answer.xselection.requestor = request.requestor;
    answer.xselection.selection = request.selection;
    answer.xselection.target = request.target;
    answer.xselection.property = served ? property : None;
    answer.xselection.time = request.time;
    // With no event mask, the event goes to the client that created the requestor window.
    XSendEvent(display, request.requestor, False, NoEventMask, &answer);
}

} // namespace platform::x11
