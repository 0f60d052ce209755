#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace velmora {

// The title of the monitor's application window; error boxes carry it too.
inline const QString ApplicationTitle = QStringLiteral("Velmora电脑闹钟任务监控");

// Shows an error's text in a message box that does not block; the event loop goes on.
void showError(const QString& text);

// Tells the user something in a message box (caption "提示") that does not block either.
void showInformation(const QString& text);

// Where shown errors go instead of a message box (tests); an empty sink restores the box.
void setErrorSink(std::function<void(const QString&)> sink);

// The monitor's application: an error that escapes any handler (timer, menu, notification,
// button) is shown and the event loop goes on; what was done before the error stays done.
class MonitorApplication : public QApplication {
public:
    MonitorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velmora
