// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/ReadAloud.h"

#include <QCoreApplication>
#include <QTextToSpeech>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The voices as speech services name them: espeak-ng's through speech-dispatcher give their
// language, which may be one the locale does not know (then only the name tells).
TEST(ReadAloudTest, AChineseVoiceIsChosenBeforeAnyOtherAndNoneWhenThereIsNone) {
    const VoiceOption english{QStringLiteral("english"), QLocale(QStringLiteral("en_GB"))};
    const VoiceOption cantonese{QStringLiteral("Chinese_(Cantonese)"),
                                QLocale(QStringLiteral("zh_HK"))};
    const VoiceOption mandarin{QStringLiteral("Chinese_(Mandarin)"),
                               QLocale(QStringLiteral("zh_CN"))};
    const VoiceOption taiwan{QStringLiteral("female1"), QLocale(QStringLiteral("zh_TW"))};
    const VoiceOption unknownLanguage{QStringLiteral("cmn"), QLocale::c()};
    const VoiceOption namedOnly{QStringLiteral("Chinese"), QLocale::c()};
    const struct {
        const char* what;
        QList<VoiceOption> voices;
        int chosen;
    } cases[] = {
        {"no voices", {}, -1},
        {"no Chinese voice", {english}, -1},
        {"Mandarin of China before Cantonese", {english, cantonese, mandarin}, 2},
        {"Chinese of another territory when that is all", {english, taiwan}, 1},
        {"China before Taiwan", {taiwan, mandarin}, 1},
        {"a Chinese locale before a name alone", {unknownLanguage, taiwan}, 1},
        {"Mandarin by its name", {english, namedOnly, unknownLanguage}, 2},
        {"Chinese by its name", {english, namedOnly}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseChineseVoice(c.voices), c.chosen) << c.what;
}

// The engine's own words are English: a speech engine that cannot start is named in Chinese.
TEST(ReadAloudTest, AnEngineThatCannotStartSaysWhyInChinese) {
    static int argc = 1;
    static char name[] = "ReadAloudTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QTextToSpeech speech(QStringLiteral("velmora-no-such-engine"));
    QString error;
    EXPECT_EQ(useChineseVoice(speech, &error), ChineseVoice::NoService);
    EXPECT_EQ(error, speechErrorText(speech.errorReason()));
    EXPECT_NE(speech.errorReason(), QTextToSpeech::ErrorReason::NoError);
    if (!speech.errorString().isEmpty()) {
        EXPECT_FALSE(error.contains(speech.errorString())) << speech.errorString().toStdString();
    }

    // Each reason has words of its own, none of them the engine's.
    QStringList texts;
    for (int reason = int(QTextToSpeech::ErrorReason::NoError);
         reason <= int(QTextToSpeech::ErrorReason::Playback); ++reason) {
        const QString text = speechErrorText(QTextToSpeech::ErrorReason(reason));
        EXPECT_TRUE(std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
        })) << text.toStdString();
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        texts << text;
    }
}

} // namespace
