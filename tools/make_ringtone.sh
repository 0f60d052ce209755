#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the monitor's built-in ringtone, monitor/resources/sound/ErrorMusic.ogg: a soft
# rising four-note chime (C5 E5 G5, then C6 left to ring) with a little reverb, about five
# seconds long and ending in silence, so that it also sounds right when played in a loop.
#
# Every note is a sine with two quieter overtones that die away faster than the note itself,
# which gives a bell-like attack and a mellow tail.
#
# Development time only: the file is committed and the build never runs this script.
# Needs: sox with its OGG Vorbis writer (Debian: apt-get install sox; the ogg format comes in
# libsox-fmt-base, which sox pulls in).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/monitor/resources/sound/ErrorMusic.ogg"
rate=22050

command -v sox >/dev/null || { echo "sox is missing" >&2; exit 1; }
sox -h | grep -q 'AUDIO FILE FORMATS:.* ogg' || { echo "sox cannot write ogg" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# note FILE FREQUENCY LENGTH: one chime note.
note() {
    local file="$1" freq="$2" len="$3"
    local f2 f3 mid short
    f2="$(awk -v f="$freq" 'BEGIN { print f * 2 }')"
    f3="$(awk -v f="$freq" 'BEGIN { print f * 3 }')"
    mid="$(awk -v l="$len" 'BEGIN { print l * 0.45 }')"
    short="$(awk -v l="$len" 'BEGIN { print l * 0.2 }')"
    sox -n -r "$rate" -c 1 "$work/p1.wav" synth "$len" sine "$freq" fade t 0.012 "$len" "$len"
    sox -n -r "$rate" -c 1 "$work/p2.wav" synth "$mid" sine "$f2" fade l 0.01 "$mid" "$mid" \
        vol 0.30
    sox -n -r "$rate" -c 1 "$work/p3.wav" synth "$short" sine "$f3" \
        fade l 0.008 "$short" "$short" vol 0.12
    # Mixing scales each part down by 0.7 so that the sum never clips.
    sox -m -v 0.7 "$work/p1.wav" -v 0.7 "$work/p2.wav" -v 0.7 "$work/p3.wav" "$file"
}

# Notes and their start times (seconds).
note "$work/n1.wav" 523.25 1.6  # C5
note "$work/n2.wav" 659.26 1.6  # E5
note "$work/n3.wav" 783.99 1.8  # G5
note "$work/n4.wav" 1046.50 3.3 # C6, left to ring
sox "$work/n1.wav" "$work/d1.wav" pad 0.00
sox "$work/n2.wav" "$work/d2.wav" pad 0.32
sox "$work/n3.wav" "$work/d3.wav" pad 0.64
sox "$work/n4.wav" "$work/d4.wav" pad 1.10 0.4

mkdir -p "$(dirname "$out")"
# Mix, soften the top a little and add a small room; then fade the last 0.4 s of the 4.8 s to
# silence and bring the peak to -3 dB. (Two steps: after reverb, sox misjudges the length that
# a fade to the end needs.) Mono 22 050 Hz keeps the file small.
sox -m "$work/d1.wav" "$work/d2.wav" "$work/d3.wav" "$work/d4.wav" "$work/mix.wav" \
    lowpass 6000 reverb 25 50 60
sox "$work/mix.wav" -r 22050 -c 1 -C 2 "$work/ErrorMusic.ogg" fade t 0 -0 0.4 gain -n -3
mv "$work/ErrorMusic.ogg" "$out"

soxi "$out" | grep -E 'Channels|Sample Rate|Duration'
printf 'bytes: %d\n' "$(stat -c %s "$out")"
