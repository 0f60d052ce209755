// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace velmora {

// The title of the monitor's application window; error boxes carry it too.
inline const QString ApplicationTitle = QStringLiteral("Velmora电脑闹钟任务监控");

// Shows an error's text in a message box that does not block; the event loop goes on.
void showError(const QString& text);

// Tells the user something in a message box (caption "提示") that does not block either.
void showInformation(const QString& text);

// Where shown errors go instead of a message box (tests); an empty sink restores the box.
void setErrorSink(std::function<void(const QString&)> sink);

// Shows what the error says: our own Error in its words, anything else as an unexpected error.
void showCaughtError(const std::exception& error);

// Runs one of our handlers (a slot, a timer, a menu item, a button); an error it throws is
// caught here and shown in the one message box, so that no exception ever passes through Qt's
// event dispatch. What was done before the error stays done.
template <class Handler> void runGuarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showCaughtError(error);
    }
}

// A handler wrapped for connect(): `connect(button, &QPushButton::clicked, this,
// guarded([this] { ... }))`.
template <class Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... arguments) mutable {
        runGuarded([&] {
            // A handler that takes none of the signal's arguments is called without them.
            if constexpr (std::is_invocable_v<Handler&, decltype(arguments)...>)
                handler(std::forward<decltype(arguments)>(arguments)...);
            else
                handler();
        });
    };
}

// Called when an error has reached the application's last net below (tests fail on it).
void setEscapedErrorHook(std::function<void(const QString&)> hook);

// The monitor's application. Every handler of ours catches its own errors (runGuarded); an error
// that reaches this net anyway has already crossed Qt's dispatch, which Qt does not support: it
// is shown all the same and reported on standard error as a fault of the program.
class MonitorApplication : public QApplication {
public:
    MonitorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velmora
