#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the small sound files that the sound tests play, in tests/unit/data/:
#   tone.mp3, tone.ogg, tone.flac  0.4 s of a 440 Hz sine at 80 % of full scale, mono 22 050 Hz
#   tone-adpcm.wav                 the same as Microsoft ADPCM, the way one of the voice clips is
#                                  stored
# The WAV files with plain PCM are written by the tests themselves.
#
# Development time only: the files are committed and the build never runs this script.
# Needs: sox with its MP3 writer (Debian: apt-get install sox libsox-fmt-mp3).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/unit/data"

command -v sox >/dev/null || { echo "sox is missing" >&2; exit 1; }
sox -h | grep -q 'AUDIO FILE FORMATS:.* mp3' || { echo "sox cannot write mp3" >&2; exit 1; }

tone() {
    sox -n -r 22050 -c 1 "$@" synth 0.4 sine 440 vol 0.8
}

tone -C 32 "$out/tone.mp3"
tone -C 0 "$out/tone.ogg"
tone -b 16 "$out/tone.flac"
tone -e ms-adpcm "$out/tone-adpcm.wav"
ls -l "$out"/tone.*  "$out"/tone-adpcm.wav
