#include "monitor/services/ReadAloud.h"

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

} // namespace
