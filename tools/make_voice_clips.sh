#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Speaks the monitor's voice clips into monitor/resources/voice/<NAME>.wav.
#
# Each clip is one word or phrase of the spoken time (and of the spoken shutdown countdown,
# which reuses the numbers 0 to 10), said in Mandarin by espeak-ng and turned by sox into a
# mono 22 050 Hz 8-bit unsigned PCM WAVE file without silence at either end.
#
# Development time only: the clips are committed and the build never runs this script.
# Needs: espeak-ng and sox (Debian: apt-get install espeak-ng sox).
#
# The voice is "cmn-latn-pinyin": espeak-ng turns each character into tone-numbered pinyin
# first, and the plain "cmn" voice then reads some of those syllables as English.
#
# Usage: tools/make_voice_clips.sh [speed in words a minute, default 150]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/monitor/resources/voice"
speed="${1:-150}"
voice="cmn-latn-pinyin"

# Resource name and what it says.
clips=(
    "TIMENOWWAV 现在时刻"
    "AMWAV 上午"
    "AM0WAV 早上"
    "PMWAV 下午"
    "EMWAV 晚上"
    "0WAV 零"
    "1WAV 一"
    "2WAV 二"
    "3WAV 三"
    "4WAV 四"
    "5WAV 五"
    "6WAV 六"
    "7WAV 七"
    "8WAV 八"
    "9WAV 九"
    "10WAV 十"
    "11WAV 十一"
    "12WAV 十二"
    "T2WAV 两"
    "20WAV 二十"
    "30WAV 三十"
    "40WAV 四十"
    "50WAV 五十"
    "POINTWAV 点"
    "MINWAV 分"
)

command -v espeak-ng >/dev/null || { echo "espeak-ng is missing" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is missing" >&2; exit 1; }

mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-12s %-10s %9s %7s\n' "clip" "text" "seconds" "bytes"
for entry in "${clips[@]}"; do
    name="${entry%% *}"
    text="${entry#* }"
    espeak-ng -v "$voice" -s "$speed" -w "$work/raw.wav" "$text"
    # Trim the silence at both ends (reverse, trim the start again, reverse back), bring the
    # peak to -1 dB, then quantise to 8 bits; dither -a keeps the pauses between syllables
    # digitally silent instead of hissing.
    sox "$work/raw.wav" -r 22050 -c 1 -b 8 -e unsigned-integer "$work/$name.wav" \
        silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse gain -n -1 dither -a
    mv "$work/$name.wav" "$out/$name.wav"
    printf '%-12s %-10s %9.3f %7d\n' "$name" "$text" \
        "$(soxi -D "$out/$name.wav")" "$(stat -c %s "$out/$name.wav")"
done
