// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

// Whole-file reads and writes for the files the programs keep (the task file, the INI files).

// Why a file could not be read.
enum class ReadProblem {
    None,       // it was read
    Missing,    // there is no file (or a link leads nowhere)
    Folder,     // a folder lies in its place
    NotRegular, // a FIFO, a device or a socket, or a link to one: never waited on or read
    TooLarge,   // larger than the reader's cap
    Unreadable, // no right to read it, a disk error
};

// The bytes of a regular file. Nothing when the file is missing (`missing` set) or cannot be
// read (`error` set to a reason in the user's words): a FIFO, a device or a folder in its place
// is never opened for reading, so it cannot hang the caller.
struct FileRead {
    std::optional<QByteArray> bytes;
    bool missing = false;
    ReadProblem problem = ReadProblem::None;
    QString error; // why it could not be read, empty when it was read or is missing
};

// The most any of the programs' own files is read of: far beyond any task list a person keeps.
inline constexpr qint64 DefaultMaxReadBytes = qint64(1) << 30;

// Every file the programs read from the disk is read here. The file is opened without waiting
// (a FIFO's other end is never waited for) and without following a link in its last part only
// where `followLink` is false; what was opened is then looked at, not the path, and anything but
// a regular file is refused. A link to a regular file is read where it leads. At most
// `maxBytes` are read: a file that turns out longer (one still growing, or a file system that
// tells no size) is refused as too large once its next byte comes, so no read can run on.
FileRead readRegularFile(const QString& path, qint64 maxBytes = DefaultMaxReadBytes,
                         bool followLink = true);

// The first `count` bytes of a regular file (all of it when it is shorter), opened and checked as
// readRegularFile() does: for telling a program from a document by its first bytes.
FileRead readFileStart(const QString& path, qint64 count, bool followLink = true);

// The message for a file that could not be read: "无法读取 <file>：<reason>".
QString readProblemText(const QString& path, const FileRead& read);

// Where the file at `path` really lies: a symbolic link (or a chain of them) is followed to its
// target, whether that exists yet or not. Other paths are returned as they are.
QString resolvedFilePath(const QString& path);

// Replaces the file with `data` as a whole: a temporary file in the same folder is written,
// flushed to the disk and renamed over it, each step checked. A file reached through a symbolic
// link is replaced where it lies, the link kept. When any step fails (a full disk, no right to
// write) the file stays as it was, byte for byte, the temporary file is removed and Error names
// the file and the reason. A file whose own permissions forbid writing it is not replaced either,
// even where the folder would allow it and even for root. In a folder where no file may be
// created but the file itself may be written, the file is rewritten in place, its space reserved
// first so that a full disk cannot cut it.
//
// Before the new file replaces the old one it is read back: it must hold `data` byte for byte,
// and `check` (when given) is asked whether those bytes mean what the writer meant (the same
// tasks, the same keys and values). It answers an empty text when they do, else what differs;
// then the old file stays as it was and Error names the file and the difference. (A file that is
// rewritten in place is checked before it is written.)
using ReadBackCheck = std::function<QString(const QByteArray& written)>;
void writeFileAtomically(const QString& path, const QByteArray& data,
                         const ReadBackCheck& check = {});

// The same write for a text too large to be held twice: `produce` hands it to the sink piece by
// piece, and the pieces go to the temporary file as they come. What the disk holds is then read
// back whole and compared, block by block, with what was produced (by 64-bit hashes, seeded
// afresh for each write), and given to `check`, which may keep the bytes or parse them in place.
// Every other rule of the write above holds. (A file rewritten in place is produced into memory
// and checked first.)
using ByteSink = std::function<void(QByteArrayView piece)>;
using ByteSource = std::function<void(const ByteSink& sink)>;
using ReadBackTake = std::function<QString(QByteArray& written)>;
void writeFileAtomically(const QString& path, const ByteSource& produce, const ReadBackTake& check);

// The reason for an errno value, in the user's words.
QString fileErrorText(int error);

// A file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a late write error can show only here).
    int close();

private:
    int fd_;
};

// An advisory lock that every writer of a shared file takes around its read-change-write, so
// that two writers never interleave. The lock is an exclusive flock on "<file>.lock" beside the
// file where it really lies (a writer that reaches it through a symbolic link and one that does
// not take the same lock); it is held only for the few milliseconds of the change, never while a
// window waits. A writer may remove the lock file while it holds it, so a writer that gets the
// lock checks that it holds the file the name gives, and else tries again.
class FileWriteLock {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{1000};

    // Takes the lock on `file`, waiting at most `timeout`. Throws Error, naming the file, when
    // the lock cannot be had in that time; the caller then changes nothing.
    explicit FileWriteLock(const QString& file, std::chrono::milliseconds timeout = DefaultTimeout);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    static QString lockPath(const QString& file);

    // Something was written under the lock: its lock file stays for the next writer. A lock file
    // that this writer made goes when it lets go of a lock under which nothing was written.
    void written() { written_ = true; }

private:
    QByteArray path_;
    int fd_ = -1;
    bool created_ = false;
    bool written_ = false;
};

} // namespace velmora
