// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileIo.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Putting the files of an update in place so that no crash, kill or second updater leaves the
// program folder part old, part new: the files wait in a staging folder inside the program
// folder until every one has arrived and been checked; then a journal in that folder, written
// before the first move and added to after each, lets the next start finish or undo an install
// that was cut short.
namespace velmora::install {

// The staging folder's name in the program folder.
inline const QString StagingFolderName = QStringLiteral(".update-staging");
// The updater's record of what is installed, in the program folder.
inline const QString RecordFileName = QStringLiteral("update.ini");
// The lock file that one updater at a time holds, in the program folder.
inline const QString LockFileName = QStringLiteral(".update.lock");

// The staging folder of the program folder `folder`.
QString stagingPath(const QString& folder);
// Where the file numbered `index` of an update waits in the staging folder.
QString stagedFilePath(const QString& folder, int index);

// Removes the staging folder and what it holds, never following a symbolic link: anything in
// its place that is not a folder (a link, a file) is unlinked itself, never walked, and inside
// it links are removed, not followed. A folder that belongs to another user is left alone and
// refused, and so is one that holds the journal of an install not yet resolved (only
// recoverInterruptedInstall() and installStaged() remove those). True when nothing is left
// there; else false with the reason in `why`.
bool removeStagingFolder(const QString& folder, QString* why);

// An empty staging folder of the user's own, readable by the user alone: whatever lay there is
// removed first (as removeStagingFolder() does). False with the reason in `why` when it cannot
// be made.
bool makeStagingFolder(const QString& folder, QString* why);

// The one-updater lock: an exclusive flock on LockFileName in the program folder, held for the
// lifetime of this object. Updaters started with different runtime folders still share the
// program folder, so they meet here.
class UpdaterLock {
public:
    // Tries to take the lock, for at most `wait`.
    explicit UpdaterLock(const QString& folder,
                         std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    // False only when another process holds the lock. Where no lock file can be made (a
    // folder that cannot be written), nothing can be installed either, and the lock counts
    // as taken.
    bool acquired() const { return !heldElsewhere_; }

private:
    // The write lock of every shared file, taken on LockFileName without its ".lock".
    std::unique_ptr<FileWriteLock> lock_;
    bool heldElsewhere_ = false;
};

// One file of an update: where it goes (an absolute path inside the program folder) and the
// SHA-256 digest (hex) that its staged copy must have.
struct StagedFile {
    QString target;
    QString sha256;
};

struct InstallResult {
    bool ok = false;
    QString problem;     // why the install failed, and what became of the files
    QStringList leftNew; // targets that hold their new file and could not be put back
};

// Moves the staged files (file i at stagedFilePath(folder, i)) into place, each by a rename
// right after its digest is checked again, making one level of missing folder; then calls
// `record`, which writes the record of what is installed (`recordPath`) and throws Error when
// it cannot. The journal is written before the first move; an old file is kept as a hard link
// in the staging folder until the record is written. When anything fails, every file moved is
// put back, the record restored and the staging folder removed, and `problem` says so; what
// could not be put back is named in `leftNew` and `problem`, and when a later attempt may get
// through, the staging folder keeps the journal and the copies for the next start. `step`
// (tests) is called after each line added to the journal ("moved 0", "recording", "recorded").
InstallResult installStaged(const QString& folder, const std::vector<StagedFile>& files,
                            const QString& recordPath, const std::function<void()>& record,
                            const std::function<void(const QString& step)>& step = {});

struct Recovery {
    enum class Outcome {
        Nothing,    // no install was cut short (a staging folder without a journal is removed)
        Finished,   // the install had been recorded: only its leftovers were removed
        RolledBack, // every file moved was put back, the record too
        Failed,     // something could not be put back: the staging folder is kept
        SetAside,   // the journal was refused and nothing done by it: the staging folder was
                    // moved aside under a new name
    };
    Outcome outcome = Outcome::Nothing;
    QString text; // what was done or what went wrong, for the user; empty for Nothing
};

// Finishes or undoes an install that a crash or kill cut short, then removes the staging
// folder. Before the record was written it is undone (the old files come back and the update
// is offered again); after, it is finished. The journal is checked like any input from
// outside, its paths by the rules of a manifest's targets: one that breaks them changes no file,
// and the staging folder is moved aside instead (SetAside). Only a file that holds what the
// install put there is replaced or removed. The caller holds the UpdaterLock.
Recovery recoverInterruptedInstall(const QString& folder);

// For any of the programs at start: when there is a staging folder and no updater runs,
// recoverInterruptedInstall() under the lock (a staging folder without a journal is removed).
// One look at the folder when there is nothing to do.
Recovery recoverIfInterrupted(const QString& folder);

} // namespace velmora::install
