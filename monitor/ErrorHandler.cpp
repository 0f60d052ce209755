// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/ErrorHandler.h"

#include "platform/Error.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace velmora {
namespace {

std::function<void(const QString&)>& escapedHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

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

void showCaughtError(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        showError(ours->text());
    else
        showError(QStringLiteral("出现意外错误：%1").arg(QString::fromLocal8Bit(error.what())));
}

void setEscapedErrorHook(std::function<void(const QString&)> hook) {
    escapedHook() = std::move(hook);
}

bool MonitorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        const QString what = QString::fromLocal8Bit(error.what());
        std::fprintf(stderr, "TikoraJk：一个错误没有被处理（事件 %d，对象 %s）：%s\n",
                     int(event->type()), receiver->metaObject()->className(), qPrintable(what));
        if (escapedHook())
            escapedHook()(what);
        showCaughtError(error);
    }
    return false;
}

} // namespace velmora
