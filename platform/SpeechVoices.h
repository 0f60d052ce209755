// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTextToSpeech>
#include <functional>

namespace velmora {

// A voice the speech service offers.
struct VoiceOption {
    QString name;
    QLocale locale;
};

// Which voice reads a Chinese reminder: a voice for Chinese as written in China first, then any
// Chinese voice (Mandarin before the others), then one whose name says Chinese or Mandarin when
// the service gives no language the locale knows. -1 when there is none.
int chooseChineseVoice(const QList<VoiceOption>& voices);

// What the speech service can do for a Chinese reminder.
enum class ChineseVoice {
    Found,     // it has a Chinese voice
    None,      // it reads, but has no Chinese voice
    NoService, // there is no speech service to reach
};

// Sets the engine to the Chinese voice it offers, when it offers one. The engine was made on
// the calling thread (this asks the service and may take a moment: never on the user-interface
// thread). `error` gets why, in the user's words, when it cannot be reached.
ChineseVoice useChineseVoice(QTextToSpeech& speech, QString* error = nullptr);

// Why the speech engine failed, in the user's words (the engine's own text is English).
QString speechErrorText(QTextToSpeech::ErrorReason reason);

// What the user reads about it in a dialog beside 朗读提醒内容; empty when a voice was found.
QString chineseVoiceNote(ChineseVoice voice);

// Asks the desktop's speech service whether it has a Chinese voice, on a worker thread, and
// hands the answer to `done` on the thread of `context`, unless `context` has gone by then.
// Never waits on the calling thread.
void checkChineseVoice(QObject* context, std::function<void(ChineseVoice)> done);

} // namespace velmora
