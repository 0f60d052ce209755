#include "monitor/services/ReadAloud.h"

#include <QMetaObject>
#include <QTextToSpeech>
#include <QThread>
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
        if (speech_->state() == QTextToSpeech::Error) {
            tell(QStringLiteral("无法朗读提醒内容：语音服务不可用（%1）")
                     .arg(speech_->errorString()));
            return false;
        }
        // A Chinese voice among the Chinese locales the service names, else among them all.
        QList<VoiceOption> options;
        QList<QPair<QLocale, QVoice>> voices;
        const QList<QLocale> locales = speech_->availableLocales();
        for (const QLocale& locale : locales) {
            speech_->setLocale(locale);
            for (const QVoice& voice : speech_->availableVoices()) {
                options.append({voice.name(), voice.locale()});
                voices.append({locale, voice});
            }
        }
        const int chosen = chooseChineseVoice(options);
        if (chosen < 0) {
            tell(QStringLiteral("无法朗读提醒内容：语音服务没有中文语音"));
            return true; // read with what there is
        }
        speech_->setLocale(voices[chosen].first);
        speech_->setVoice(voices[chosen].second);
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

void ReadAloud::say(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    if (!thread_) {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("ReadAloud"));
        worker_ = new ReadAloudWorker(this);
        worker_->moveToThread(thread_);
        thread_->start();
    }
    QMetaObject::invokeMethod(
        worker_, [w = worker_, text] { w->say(text); }, Qt::QueuedConnection);
}

} // namespace velmora
