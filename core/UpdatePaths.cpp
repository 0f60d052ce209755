// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/UpdatePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace velmora::install {

// Checks names and paths for an update, and turns a bad character into readable text. Only
// pathInside asks the file system, and only about symbolic links; the other functions judge the
// text alone. They share no mutable state and can be called in any order: characterCode spells out
// what controlCharacter returns, while pathInside applies neither the user-data nor the
// control-character rule, which are separate calls.
bool isUserDataName(const QString& name) {
    static const QStringList files = {
        QStringLiteral("Date.xml"),   QStringLiteral("Config.ini"), QStringLiteral("Log.ini"),
        QStringLiteral("update.ini"), QStringLiteral("tmp.ini"),    QStringLiteral("Notice.ini"),
    };
    static const QStringList endings = {QStringLiteral(".lock"), QStringLiteral(".draft")};
    const QString trimmed = name.trimmed();
    for (const QString& file : files)
        if (trimmed.compare(file, Qt::CaseInsensitive) == 0)
            return true;
    for (const QString& ending : endings)
        if (trimmed.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QChar> controlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return c;
    return std::nullopt;
}

QString characterCode(QChar c) {
    // U+001B gives "1b", then "1B", then "001B".
    return QStringLiteral("U+") +
           QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool isSha256(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> pathInside(const QString& folder, const QString& relative, QString* why) {
    QString path = relative.trimmed();
    // Done before the tests below, so that "..\x" is split and refused just as "../x" is.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch()) {
        *why = QStringLiteral("不在程序文件夹内（绝对路径）");
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused even where it would lead back inside, as in "a/../b".
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("不在程序文件夹内（含“..”）");
            return std::nullopt;
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty()) {
        *why = QStringLiteral("没有文件名");
        return std::nullopt;
    }
    const QString root = QDir(folder).absolutePath();
    // "a\.\b//c" becomes a/b/c below the root.
    const QString target = root + QLatin1Char('/') + parts.join(QLatin1Char('/'));

    // Symbolic links: the deepest part of the path that exists must resolve inside the folder.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString existing = target;
    // exists() follows links and is false for a dangling one; isSymLink() stops the climb there,
    // and its empty canonical path is then refused.
    while (existing.size() > root.size() && !QFileInfo(existing).exists() &&
           !QFileInfo(existing).isSymLink())
        existing = QFileInfo(existing).absolutePath();
    if (existing.size() > root.size()) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        // The added slash keeps a sibling such as /opt/app2 from passing as inside /opt/app.
        if (resolved.isEmpty() || !resolved.startsWith(canonicalRoot + QLatin1Char('/'))) {
            *why = QStringLiteral("不在程序文件夹内（符号链接指向文件夹外）");
            return std::nullopt;
        }
    }
    return target;
}

} // namespace velmora::install
