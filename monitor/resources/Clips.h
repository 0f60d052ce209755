// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>

namespace velmora {

// The resource path of a voice clip by the name the code asks for it ("TIMENOWwav", "amwav",
// "t2wav", "12wav", "POINTwav", "minwav", ...): clip names match without regard to case, so
// "TIMENOWwav" is ":/voice/TIMENOWWAV.wav". Empty when the program holds no clip of that name.
inline QString voiceClipResource(const QString& nameFromCode) {
    if (nameFromCode.isEmpty())
        return {};
    // Only letters and digits: a name never reaches outside the voice folder.
    for (QChar c : nameFromCode) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return {};
    }
    QString path = QStringLiteral(":/voice/") + nameFromCode.toUpper() + QStringLiteral(".wav");
    return QFile::exists(path) ? path : QString();
}

// The built-in ringtone (OGG Vorbis), played when the chosen ringtone cannot be.
inline const QString ErrorMusicResource = QStringLiteral(":/sound/ErrorMusic.ogg");

} // namespace velmora
