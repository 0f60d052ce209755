// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/ServerSettings.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QNetworkAccessManager;

namespace velmora {

class Clock;
class FileDownload;
class IniFile;

// Whether the periodic update check runs on `today`, the last one having been made on
// `checkDate` (invalid: never, or a value that did not convert): once the date lies three or
// more days back. A date in the future holds the check off until today is three days past it.
bool periodicCheckDue(const QDate& today, const QDate& checkDate);

// The update and notice check: fetches the update manifest ("tmp.ini") and the notice file
// ("Notice.ini") from the update server into the program folder, one after the other and without
// blocking, then starts the updater. A download that fails leaves the old file as it was.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    // Starts the updater with these arguments; the result is not checked.
    using StartUpdater = std::function<void(const QStringList& arguments)>;

    // `folder` is the program folder with a trailing "/". `config` and `network` must outlive
    // the check. Without `startUpdater`, "Update" in the folder is started.
    UpdateCheck(IniFile& config, const Clock& clock, QString folder, QNetworkAccessManager& network,
                StartUpdater startUpdater = {}, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // The periodic check (timer 5, once per start): only when CheckDate lies three days back;
    // records today as CheckDate first, and starts the updater in automatic mode unless
    // AutoUpDate is off. Without an update server nothing is fetched or started.
    void periodic();
    // "检查更新": fetches both files and starts the updater in manual mode, whatever CheckDate
    // and AutoUpDate say. Without an update server nothing is fetched or started, and the user
    // is told so. Asked for while the periodic check downloads, it runs when that one ends, in
    // place of the updater's automatic start.
    void manual();

    // The programs are updated by the system's package manager: the periodic check does
    // nothing, and "检查更新" only calls `tell` (which says so), fetching and starting nothing.
    void setUpdatesBySystem(std::function<void()> tell);

    // Whether downloads are under way (or a manual check waits for them to end).
    bool running() const { return running_; }

    // What the user is told when "检查更新" has nothing to ask: no update server is set.
    static inline const QString NoServerText = ServerSettings::NoUpdateServerText;

signals:
    // The check has ended (the updater, if any, has been started).
    void finished();
    // Something to tell the user (Chinese).
    void notice(const QString& text);

private:
    // `server`: the update server as read by the caller.
    void fetch(QString server, QStringList updaterArguments, bool startUpdater);
    void fetchNext();

    IniFile& config_;
    const Clock& clock_;
    QString folder_;
    StartUpdater startUpdater_;
    std::function<void()> tellUpdatesBySystem_;
    FileDownload* download_ = nullptr;
    bool running_ = false;
    QString server_;
    int step_ = 0;
    QStringList arguments_;
    bool start_ = false;
    bool manualRunning_ = false; // the running check is the user's
    bool manualPending_ = false; // the user asked while the periodic check ran
};

} // namespace velmora
