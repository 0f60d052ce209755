#pragma once

#include <QString>

// Putting the files of an update in place: the staging folder where they wait inside the
// program folder until every one has arrived and been checked.
namespace velmora::install {

// The staging folder's name in the program folder.
inline const QString StagingFolderName = QStringLiteral(".update-staging");

// The staging folder of the program folder `folder`.
QString stagingPath(const QString& folder);

// Removes the staging folder and what it holds, never following a symbolic link: anything in
// its place that is not a folder (a link, a file) is unlinked itself, never walked, and inside
// it links are removed, not followed. A folder that belongs to another user is left alone and
// refused. True when nothing is left there; else false with the reason in `why`.
bool removeStagingFolder(const QString& folder, QString* why);

// An empty staging folder of the user's own, readable by the user alone: whatever lay there is
// removed first (as removeStagingFolder() does). False with the reason in `why` when it cannot
// be made.
bool makeStagingFolder(const QString& folder, QString* why);

} // namespace velmora::install
