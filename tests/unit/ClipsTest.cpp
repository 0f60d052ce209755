// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/resources/Clips.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velmora {
namespace {

// Every clip name the spoken time and the spoken shutdown countdown ask for, spelt as the
// code spells them.
std::vector<QString> namesFromCode() {
    std::vector<QString> names = {"TIMENOWwav", "amwav", "am0wav",   "pmwav",
                                  "emwav",      "t2wav", "POINTwav", "minwav"};
    // Hours on the dial (2 is said by t2), digits of the minutes and the countdown's 10 to 0.
    for (int n = 0; n <= 12; ++n)
        names.push_back(QString::number(n) + "wav");
    // Tens of the minutes (0 and 10 are among the numbers above).
    for (int tens = 20; tens <= 50; tens += 10)
        names.push_back(QString::number(tens) + "wav");
    return names;
}

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct Wave {
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArray samples;
};

// Reads a RIFF WAVE file chunk by chunk; nothing when it is not one or is cut short.
std::optional<Wave> parseWave(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    bool haveData = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (body + qsizetype(size) > bytes.size())
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16)
                return std::nullopt;
            const char* f = bytes.constData() + body;
            wave.format = qFromLittleEndian<quint16>(f);
            wave.channels = qFromLittleEndian<quint16>(f + 2);
            wave.rate = qFromLittleEndian<quint32>(f + 4);
            wave.bits = qFromLittleEndian<quint16>(f + 14);
            haveFormat = true;
        } else if (id == "data") {
            wave.samples = bytes.mid(body, size);
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    return wave;
}

// Samples of 8-bit unsigned PCM within this distance of the midpoint 128 count as silence
// (about 3 % of full scale).
constexpr int kNearSilence = 4;
constexpr int kRate = 22050;
constexpr qsizetype kMaxEdgeSilence = kRate / 20; // 50 ms

bool loud(char sample) {
    return std::abs(int(static_cast<unsigned char>(sample)) - 128) > kNearSilence;
}

class VoiceClip : public ::testing::TestWithParam<QString> {};

TEST_P(VoiceClip, IsAMono22050Hz8BitPcmWaveTrimmedOfSilence) {
    const QString path = voiceClipResource(GetParam());
    ASSERT_FALSE(path.isEmpty()) << "no clip for this name";
    const std::optional<Wave> wave = parseWave(readResource(path));
    ASSERT_TRUE(wave) << path.toStdString() << " is not a RIFF WAVE file";
    EXPECT_EQ(wave->format, 1) << "not PCM";
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->rate, quint32(kRate));
    EXPECT_EQ(wave->bits, 8);

    // One word or a short phrase: long enough to be heard, short enough for a chain of seven.
    const QByteArray& s = wave->samples;
    const double seconds = double(s.size()) / kRate;
    EXPECT_GE(seconds, 0.2);
    EXPECT_LE(seconds, 1.6);

    qsizetype lead = 0;
    while (lead < s.size() && !loud(s[lead]))
        ++lead;
    qsizetype trail = 0;
    while (trail < s.size() && !loud(s[s.size() - 1 - trail]))
        ++trail;
    EXPECT_LE(lead, kMaxEdgeSilence) << "silence before the word";
    EXPECT_LE(trail, kMaxEdgeSilence) << "silence after the word";
}

INSTANTIATE_TEST_SUITE_P(ClipsTest, VoiceClip, ::testing::ValuesIn(namesFromCode()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param.toStdString();
                         });

TEST(ClipsTest, NamesMatchWithoutRegardToCase) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"TIMENOWwav", ":/voice/TIMENOWWAV.wav"}, {"timenowwav", ":/voice/TIMENOWWAV.wav"},
        {"TimeNowWav", ":/voice/TIMENOWWAV.wav"}, {"amwav", ":/voice/AMWAV.wav"},
        {"AM0WAV", ":/voice/AM0WAV.wav"},         {"t2wav", ":/voice/T2WAV.wav"},
        {"12wav", ":/voice/12WAV.wav"},           {"POINTwav", ":/voice/POINTWAV.wav"},
        {"minwav", ":/voice/MINWAV.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceClipResource(c.name), QString(c.path)) << c.name;
}

TEST(ClipsTest, NamesWithoutAClipGiveNothing) {
    // Numbers the voice has no clip for, names without the ending, and names that would
    // reach outside the voice folder.
    for (const char* name : {"", "13wav", "60wav", "15wav", "t3wav", "wav", "am", "TIMENOW",
                             "../sound/ErrorMusic", "voice/AMWAV", "am wav", "amwav.wav"})
        EXPECT_TRUE(voiceClipResource(name).isEmpty()) << name;
}

TEST(ClipsTest, VoiceFolderHoldsExactlyTheClipsTheCodeAsksFor) {
    QSet<QString> expected;
    for (const QString& name : namesFromCode())
        expected.insert(name.toUpper() + ".wav");
    const QStringList present = QDir(":/voice").entryList(QDir::Files);
    EXPECT_EQ(QSet<QString>(present.begin(), present.end()), expected);
}

TEST(ClipsTest, ErrorMusicIsASmallMonoOggVorbisFile) {
    const QByteArray bytes = readResource(ErrorMusicResource);
    ASSERT_FALSE(bytes.isEmpty()) << "no built-in ringtone";
    EXPECT_TRUE(bytes.startsWith("OggS"));
    EXPECT_LT(bytes.size(), 100 * 1024);
    // The first page carries the Vorbis identification header: version, channels, rate.
    const qsizetype id = bytes.indexOf("\x01vorbis");
    ASSERT_GE(id, 0) << "not Vorbis";
    ASSERT_LE(id + 7 + 9, bytes.size());
    EXPECT_EQ(quint8(bytes[id + 7 + 4]), 1) << "not mono";
    const quint32 rate = qFromLittleEndian<quint32>(bytes.constData() + id + 7 + 5);
    EXPECT_TRUE(rate == 22050 || rate == 44100) << rate;
}

} // namespace
} // namespace velmora
