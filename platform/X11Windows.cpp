// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/X11Windows.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace velmora::x11 {

// Reports the X screen Qt uses, and finds windows by title to close or activate them. The window
// functions do not use Qt's connection: each opens a short-lived one, looks up its atoms and then
// walks the window tree from the root or sends client messages. Nothing is kept between calls, so
// a window id handed out earlier may have gone stale. The messages are requests, and their counts
// do not say what the windows did afterwards.
std::optional<QtScreen> qtScreen() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // The connection stays Qt's: whoever gets it in the result must not disconnect it.
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    char* host = nullptr;
    int display = 0;
    int screenNumber = 0;
    // A null name makes xcb read DISPLAY: ":0.1" gives display 0 and screen 1. The host text is
    // allocated by the call and has to be freed.
    if (!xcb_parse_display(nullptr, &host, &display, &screenNumber))
        screenNumber = 0;
    std::free(host);
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0)
        return std::nullopt;
    // Stops at the last screen at the latest, so `screens.data` stays valid even when the number
    // is higher than the server's count.
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    return QtScreen{c, screens.data->root, screenNumber};
}

namespace {

// Owns one connection for the length of a call. `c` is null when there is no usable display, and
// callers must check it before anything else, since the methods below do not. Copying is forbidden
// because two destructors would disconnect the same connection.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    Connection() {
        if (!std::getenv("DISPLAY"))
            return;
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect() does not return null on failure but a connection in an error state, which
        // must be disconnected as well.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
    }
    ~Connection() {
        if (c)
            xcb_disconnect(c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Waits for the server's answer. The 0 asks for the atom to be created if it does not exist,
    // so XCB_ATOM_NONE means that the request failed.
    xcb_atom_t atom(const char* name) const {
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // Empty for a window without children and also for one that has gone meanwhile. The list lies
    // inside the reply and is copied out before the reply is freed.
    std::vector<xcb_window_t> children(xcb_window_t window) const {
        std::vector<xcb_window_t> result;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree)
            return result;
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        result.assign(list, list + xcb_query_tree_children_length(tree.get()));
        return result;
    }
};

// Filled by position in atoms(), so the order of the members must match the order there.
struct Atoms {
    xcb_atom_t netWmName, utf8String, wmState, wmProtocols, wmDeleteWindow;
};

// Title and whether the window carries WM_STATE (a client window rather than a frame).
struct Probe {
    xcb_get_property_cookie_t netName, name, state;
};

// Sends three requests without waiting; the replies are fetched later through the cookies. Lengths
// count in units of four bytes, so up to 4096 bytes of a title are read, and a longer one cannot
// match. For WM_STATE one unit is enough, as only its presence matters.
Probe probe(const Connection& x, const Atoms& a, xcb_window_t w) {
    return {xcb_get_property(x.c, 0, w, a.netWmName, a.utf8String, 0, 1024),
            xcb_get_property(x.c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            xcb_get_property(x.c, 0, w, a.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1)};
}

// `present` tells a missing property from an empty one. A failed request, for instance because the
// window has gone, counts as missing.
QByteArray propertyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool* present) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        *present = false;
        return {};
    }
    *present = true;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Looks at `windows` and, below frames that carry no WM_STATE, at their children (a
// reparenting window manager puts the client window one or two levels below the root).
void collect(const Connection& x, const Atoms& a, const std::vector<xcb_window_t>& windows,
             const QByteArray& title, int depth, std::vector<std::uint32_t>& found) {
    // The requests for a whole level go out before the first reply is read, so 50 windows cost
    // about one round trip and not 150.
    std::vector<Probe> probes;
    probes.reserve(windows.size());
    for (xcb_window_t w : windows)
        probes.push_back(probe(x, a, w));
    std::vector<xcb_window_t> frames;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        bool hasNet = false, hasName = false, hasState = false;
        const QByteArray net = propertyText(x.c, probes[i].netName, &hasNet);
        const QByteArray name = propertyText(x.c, probes[i].name, &hasName);
        // Called for the flag alone. Fetching the reply also matters for a window that matches by
        // title, since xcb would otherwise keep it queued.
        propertyText(x.c, probes[i].state, &hasState);
        // _NET_WM_NAME wins when present: a window with "B" there and "A" in WM_NAME is not found
        // under "A".
        const QByteArray& shown = hasNet ? net : name;
        // Without the test for a title at all, an untitled window would match an empty `title`.
        if ((hasNet || hasName) && shown == title)
            found.push_back(windows[i]);
        else if (!hasState && depth > 0)
            frames.push_back(windows[i]);
    }
    // A window that matched is not searched further, so a frame and its client with the same title
    // give one entry. Called with depth 2, this looks at the root's children, their children and
    // their grandchildren, where depth 0 ends the descent.
    for (xcb_window_t frame : frames)
        collect(x, a, x.children(frame), title, depth - 1, found);
}

Atoms atoms(const Connection& x) {
    return {x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), x.atom("WM_STATE"),
            x.atom("WM_PROTOCOLS"), x.atom("WM_DELETE_WINDOW")};
}

// Asks the window to close itself, as a window manager does for its close button. The checked send
// waits for the server, so true means that the message was accepted, not that the window closed; a
// window already gone gives false.
bool sendDelete(const Connection& x, const Atoms& a, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = a.wmProtocols;
    event.data.data32[0] = a.wmDeleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    auto cookie = xcb_send_event_checked(x.c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char*>(&event));
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x.c, cookie),
                                                                     &std::free);
    return !error;
}

} // namespace

std::vector<std::uint32_t> findTopLevelWindows(const QString& title) {
    std::vector<std::uint32_t> found;
    Connection x;
    if (!x.c)
        return found;
    // Titles are compared as UTF-8 bytes, so the match is exact, including case.
    collect(x, atoms(x), x.children(x.root), title.toUtf8(), 2, found);
    return found;
}

bool closeWindow(std::uint32_t window) {
    Connection x;
    return x.c && sendDelete(x, atoms(x), window);
}

int closeWindowsTitled(const QString& title) {
    Connection x;
    if (!x.c)
        return 0;
    const Atoms a = atoms(x);
    std::vector<std::uint32_t> found;
    collect(x, a, x.children(x.root), title.toUtf8(), 2, found);
    int asked = 0;
    // A window that disappeared after the search is not counted and does not keep the others from
    // being asked.
    for (std::uint32_t w : found)
        asked += sendDelete(x, a, w) ? 1 : 0;
    return asked;
}

int activateWindowsTitled(const QString& title) {
    Connection x;
    if (!x.c)
        return 0;
    const Atoms a = atoms(x);
    std::vector<std::uint32_t> found;
    collect(x, a, x.children(x.root), title.toUtf8(), 2, found);
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    for (std::uint32_t w : found) {
        // As a pager or taskbar asks (source 2): the user asked for the window.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = active;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root window with the substructure masks, which is where a window manager
        // listens; `event.window` names the window meant.
        xcb_send_event(x.c, 0, x.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // The sends above are unchecked and may still be queued. They must leave before `x`
    // disconnects at the end of the function, or they would be lost.
    xcb_flush(x.c);
    // The number of windows found and asked, not of those that became active.
    return int(found.size());
}

} // namespace velmora::x11
