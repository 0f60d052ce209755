// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fuzz targets share: a broken rule aborts (the fuzzer keeps the input, a replay
// fails), inputs of several parts, and a scratch folder of the process's own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

[[noreturn]] inline void fail(const char* rule, const QString& detail) {
    std::fprintf(stderr, "broken rule: %s\n%s\n", rule, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::velmora::fuzz::fail(#condition, (detail));                                           \
    } while (false)

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return size == 0 ? QByteArray()
                     : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The parts of an input, separated by lines "%%" (a corpus file stays readable text).
inline QList<QByteArray> parts(const QByteArray& input, int count) {
    QList<QByteArray> result;
    qsizetype from = 0;
    while (result.size() < count - 1) {
        // An empty part: the separator right at its start.
        if (input.mid(from).startsWith("%%\n")) {
            result << QByteArray();
            from += 3;
            continue;
        }
        const qsizetype at = input.indexOf("\n%%\n", from);
        if (at < 0)
            break;
        result << input.mid(from, at - from);
        from = at + 4;
    }
    result << input.mid(from);
    while (result.size() < count)
        result << QByteArray();
    return result;
}

// Takes numbers from the front of an input and leaves the rest.
class Reader {
public:
    explicit Reader(QByteArray data) : data_(std::move(data)) {}
    template <class T> T take() {
        T value{};
        const qsizetype n = qMin<qsizetype>(sizeof(T), data_.size() - at_);
        for (qsizetype i = 0; i < n; ++i)
            value = T((quint64(value) << 8) | quint8(data_[at_ + i]));
        at_ += n;
        return value;
    }
    QByteArray rest() const { return data_.mid(at_); }

private:
    QByteArray data_;
    qsizetype at_ = 0;
};

// An empty folder of this process's own, emptied again for each input that asks for it.
inline QString scratchFolder() {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/run");
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        fail("a scratch file is written", path);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace velmora::fuzz
