// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/SpeechVoices.h"

#include <QObject>
#include <QString>

class QThread;

namespace velmora {

class ReadAloudWorker;

// Reads reminder texts aloud through the desktop's speech service (Qt's text to speech, over
// speech-dispatcher). Nothing of the service is started until the first text is to be read:
// then a thread of its own connects to it (which may take a moment while the service starts),
// chooses a Chinese voice, and reads the texts one after the other. Never waits on the calling
// thread.
class ReadAloud : public QObject {
    Q_OBJECT

public:
    explicit ReadAloud(QObject* parent = nullptr);
    ~ReadAloud() override;

    void say(const QString& text);
    // Whether the speech service has been started (for tests and the figures of memory).
    bool started() const { return thread_ != nullptr; }

signals:
    // The service has no voice for Chinese, or cannot be reached: what is to say instead.
    void unavailable(const QString& why);

private:
    void startThread();

    QThread* thread_ = nullptr;
    ReadAloudWorker* worker_ = nullptr;
};

} // namespace velmora
