#include "monitor/ErrorHandler.h"

#include "platform/Error.h"

#include <QMessageBox>
#include <exception>

namespace velmora {
namespace {

std::function<void(const QString&)>& sinkSlot() {
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void showError(const QString& text) {
    if (sinkSlot()) {
        sinkSlot()(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // It comes unasked (often at start): on top, but the keyboard stays where the user types.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // A message box is modal unless told otherwise: this one must not keep the user from a
    // ringing alarm or a power countdown.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void showInformation(const QString& text) {
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // as an error box: a ringing alarm stays in reach
    box->show();
}

void setErrorSink(std::function<void(const QString&)> sink) {
    sinkSlot() = std::move(sink);
}

MonitorApplication::MonitorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool MonitorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& error) {
        showError(error.text());
    } catch (const std::exception& error) {
        showError(QStringLiteral("出现意外错误：%1").arg(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

} // namespace velmora
