// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/ReadAloud.h"

#include <QMetaObject>
#include <QTextToSpeech>
#include <QThread>

namespace velmora {

// Lives on the speech thread: the engine is made there, so that connecting to the service never
// holds up the user-interface thread.
class ReadAloudWorker : public QObject {
public:
    explicit ReadAloudWorker(ReadAloud* owner) : owner_(owner) {}

    void say(const QString& text) {
        if (!speech_ && !start())
            return;
        speech_->say(text);
    }

private:
    bool start() {
        speech_ = new QTextToSpeech(this);
        QString error;
        switch (useChineseVoice(*speech_, &error)) {
        case ChineseVoice::NoService:
            tell(QStringLiteral("无法朗读提醒内容：语音服务不可用（%1）").arg(error));
            // Asked again at the next text: the service may have started meanwhile.
            delete speech_;
            speech_ = nullptr;
            return false;
        case ChineseVoice::None:
            tell(QStringLiteral("无法朗读提醒内容：语音服务没有中文语音"));
            return true; // read with what there is
        case ChineseVoice::Found:
            break;
        }
        return true;
    }

    void tell(const QString& why) {
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, why] { emit owner->unavailable(why); }, Qt::QueuedConnection);
    }

    ReadAloud* owner_;
    QTextToSpeech* speech_ = nullptr;
};

ReadAloud::ReadAloud(QObject* parent) : QObject(parent) {}

ReadAloud::~ReadAloud() {
    if (thread_) {
        QMetaObject::invokeMethod(
            worker_, [w = worker_] { delete w; }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait(3000);
        delete thread_;
    }
}

void ReadAloud::startThread() {
    if (thread_)
        return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("ReadAloud"));
    worker_ = new ReadAloudWorker(this);
    worker_->moveToThread(thread_);
    thread_->start();
}

void ReadAloud::say(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    startThread();
    QMetaObject::invokeMethod(
        worker_, [w = worker_, text] { w->say(text); }, Qt::QueuedConnection);
}

} // namespace velmora
