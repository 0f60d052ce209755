// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/InputShape.h"

#include <QGuiApplication>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace velmora {
namespace {

// The connection returned belongs to Qt, so callers must not close it; on any platform other than
// xcb the result is null.
xcb_connection_t* applicationConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb caches this reply and the connection owns it, so it is not freed. It is checked before any
// shape request because xcb shuts a connection down when a request needs an extension the server
// lacks.
bool hasShapeExtension(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present;
}

} // namespace

bool setInputShape(QWindow* window, const QRegion& region) {
    xcb_connection_t* c = applicationConnection();
    // Without the handle() test, winId() below would create the native window as a side effect.
    if (!c || !window || !window->handle() || !hasShapeExtension(c))
        return false;
    // The server counts device pixels; the region is in the window's logical ones.
    const qreal ratio = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    rectangles.reserve(std::size_t(region.rectCount()));
    for (const QRect& r : region) {
        // Edges round outwards so that no covered pixel is lost. At ratio 1.5, a rectangle with
        // left 1 and width 1 spans 1.5 to 3 and becomes left 1, width 2. QRect::right() is left +
        // width - 1, hence the + 1.
        const int left = int(std::floor(r.left() * ratio));
        const int top = int(std::floor(r.top() * ratio));
        const int right = int(std::ceil((r.right() + 1) * ratio));
        const int bottom = int(std::ceil((r.bottom() + 1) * ratio));
        rectangles.push_back(
            {int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
    }
    // Set replaces the former input shape. An empty region sends no rectangles, which leaves the
    // window with no mouse input at all.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window->winId()), 0, 0, uint32_t(rectangles.size()),
                         rectangles.data());
    xcb_flush(c);
    return true;
}

std::optional<QRegion> inputShapeOf(unsigned long window) {
    xcb_connection_t* c = applicationConnection();
    // Holds only a connection opened here, so Qt's own is never closed on return.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> own(nullptr, &xcb_disconnect);
    if (!c) {
        if (!std::getenv("DISPLAY"))
            return std::nullopt;
        own.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(own.get()))
            return std::nullopt;
        c = own.get();
    }
    if (!hasShapeExtension(c))
        return std::nullopt;
    // The reply is allocated with malloc, hence std::free; a failed request, such as one for a
    // window that is gone, gives null.
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, xcb_window_t(window), XCB_SHAPE_SK_INPUT), nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    QRegion region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    const int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
    for (int i = 0; i < count; ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

} // namespace velmora
