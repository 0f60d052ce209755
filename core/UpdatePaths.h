// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The rules every path of an update passes, whether a manifest names it or the journal of an
// install cut short: inside the program folder after links are resolved, never one of the
// user's data files, without control characters.
namespace velmora::install {

// The absolute path of `relative` (backslashes taken as folder separators) when it stays inside
// `folder`, symbolic links resolved; else nothing, with the reason in `why`.
std::optional<QString> pathInside(const QString& folder, const QString& relative, QString* why);

// Whether a file or folder name is one of the user's data files (the task list, the settings,
// the logs, the updater's own record and manifest, lock files, drafts), compared without regard
// to case: no update replaces them, in the program folder or in any folder below it.
bool isUserDataName(const QString& name);

// The first control character (U+0000 to U+001F, U+007F to U+009F) in `text`, if any.
std::optional<QChar> controlCharacter(const QString& text);

// A control character as the user reads it: "U+001B".
QString characterCode(QChar c);

// Whether `text` is a SHA-256 digest written as 64 hex digits.
bool isSha256(const QString& text);

} // namespace velmora::install
