// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SpeechVoices.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTextToSpeech>
#include <QThreadPool>
#include <QVoice>

namespace velmora {

int chooseChineseVoice(const QList<VoiceOption>& voices) {
    const auto rank = [](const VoiceOption& voice) {
        if (voice.locale.language() == QLocale::Chinese) {
            if (voice.locale.territory() == QLocale::China ||
                voice.locale.script() == QLocale::SimplifiedHanScript)
                return 4;
            return 3;
        }
        const QString name = voice.name.toLower();
        if (name.contains(QLatin1String("mandarin")) || name.contains(QLatin1String("cmn")))
            return 2;
        if (name.contains(QLatin1String("chinese")) || name.startsWith(QLatin1String("zh")))
            return 1;
        return 0;
    };
    int best = -1;
    int bestRank = 0;
    for (int i = 0; i < voices.size(); ++i) {
        const int r = rank(voices[i]);
        if (r > bestRank) {
            best = i;
            bestRank = r;
        }
    }
    return best;
}

ChineseVoice useChineseVoice(QTextToSpeech& speech, QString* error) {
    // An engine in its error state may still be connected: the speech-dispatcher engine ends
    // its start in that state when it finds no voice for the default locale (a Chinese one,
    // whose language espeak-ng names differently), and yet lists its voices and speaks with the
    // one set below. Only an engine that names no language at all cannot read.
    const QList<QLocale> locales = speech.availableLocales();
    if (locales.isEmpty()) {
        if (error)
            *error = speech.errorReason() == QTextToSpeech::ErrorReason::NoError
                         ? QStringLiteral("没有可用的语音")
                         : speechErrorText(speech.errorReason());
        return ChineseVoice::NoService;
    }
    // A Chinese voice among the voices of every language the service names.
    QList<VoiceOption> options;
    QList<QPair<QLocale, QVoice>> voices;
    for (const QLocale& locale : locales) {
        speech.setLocale(locale);
        for (const QVoice& voice : speech.availableVoices()) {
            options.append({voice.name(), voice.locale()});
            voices.append({locale, voice});
        }
    }
    const int chosen = chooseChineseVoice(options);
    if (chosen < 0)
        return ChineseVoice::None;
    speech.setLocale(voices[chosen].first);
    speech.setVoice(voices[chosen].second);
    if (speech.voice().name() != voices[chosen].second.name()) {
        if (error)
            *error = speechErrorText(speech.errorReason());
        return ChineseVoice::None;
    }
    return ChineseVoice::Found;
}

QString speechErrorText(QTextToSpeech::ErrorReason reason) {
    switch (reason) {
    case QTextToSpeech::ErrorReason::NoError:
        return QStringLiteral("语音服务没有说明原因");
    case QTextToSpeech::ErrorReason::Initialization:
        return QStringLiteral("语音引擎无法启动");
    case QTextToSpeech::ErrorReason::Configuration:
        return QStringLiteral("语音引擎的设置有误或没有安装");
    case QTextToSpeech::ErrorReason::Input:
        return QStringLiteral("语音引擎不能朗读这段文字");
    case QTextToSpeech::ErrorReason::Playback:
        return QStringLiteral("无法播放声音");
    }
    return QStringLiteral("语音服务出错");
}

QString chineseVoiceNote(ChineseVoice voice) {
    switch (voice) {
    case ChineseVoice::Found:
        return {};
    case ChineseVoice::None:
        return QStringLiteral("语音服务没有中文语音，提醒内容无法用中文朗读。");
    case ChineseVoice::NoService:
        return QStringLiteral("没有可用的语音服务，提醒内容无法朗读。");
    }
    return {};
}

void checkChineseVoice(QObject* context, std::function<void(ChineseVoice)> done) {
    // One question at a time, on a thread that a program ending does not wait for (the service
    // may be slow to answer while it starts).
    static auto* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    QPointer<QObject> guard(context);
    pool->start([guard, done = std::move(done)] {
        ChineseVoice voice = ChineseVoice::NoService;
        {
            QTextToSpeech speech;
            voice = useChineseVoice(speech);
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [guard, done, voice] {
                    if (guard && done)
                        done(voice);
                },
                Qt::QueuedConnection);
    });
}

} // namespace velmora
