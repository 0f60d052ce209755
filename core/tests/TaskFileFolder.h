// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A temporary folder holding one Date.xml, for the tests of the write path and the codec.

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora {

class TaskFileFolder : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("Date.xml")); }
    QByteArray read() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The file without the indentation a save gives it.
    QByteArray compact() const {
        return QString::fromUtf8(read())
            .replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"))
            .toUtf8();
    }
    void write(const QByteArray& text) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir_;
};

} // namespace velmora
