// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/UpdateCheck.h"

#include "core/Download.h"
#include "core/IniFile.h"
#include "core/ServerSettings.h"
#include "core/SettingKeys.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"

#include <QUrl>
#include <utility>

namespace velmora {
namespace {

struct Fetch {
    const char* path;
    const char* file;
};
const Fetch Fetches[] = {{"/soft/alarm/update.inf", "tmp.ini"},
                         {"/soft/alarm/Notice.inf", "Notice.ini"}};

} // namespace

bool periodicCheckDue(const QDate& today, const QDate& checkDate) {
    return !checkDate.isValid() || today > checkDate.addDays(2);
}

UpdateCheck::UpdateCheck(IniFile& config, const Clock& clock, QString folder,
                         QNetworkAccessManager& network, StartUpdater startUpdater, QObject* parent)
    : QObject(parent), config_(config), clock_(clock), folder_(std::move(folder)),
      startUpdater_(std::move(startUpdater)), download_(new FileDownload(network, this)) {
    if (!startUpdater_)
        startUpdater_ = [this](const QStringList& arguments) {
            startDetached(folder_ + QStringLiteral("Update"), arguments, folder_);
        };
    connect(download_, &FileDownload::finished, this, [this] {
        ++step_;
        fetchNext();
    });
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::setUpdatesBySystem(std::function<void()> tell) {
    tellUpdatesBySystem_ = std::move(tell);
}

void UpdateCheck::periodic() {
    if (running_ || tellUpdatesBySystem_)
        return;
    const QDateTime now = clock_.now();
    // No date read (never checked, or a date in another form) makes the check due.
    const QDate checkDate = readDateSetting(config_, Setting::CheckDate);
    if (!periodicCheckDue(now.date(), checkDate))
        return;
    // Recorded before the downloads: a check that fails for lack of network counts too.
    config_.writeDate(QStringLiteral("Convention"), QStringLiteral("Checkdate"), now.date());
    const ServerSettings servers = ServerSettings::read(config_);
    if (!servers.hasUpdateServer())
        return; // no update server: nothing to fetch, nothing to offer
    fetch(servers.update, {QStringLiteral("-start=auto")},
          readBoolSetting(config_, Setting::AutoUpDate));
}

void UpdateCheck::manual() {
    if (tellUpdatesBySystem_) {
        tellUpdatesBySystem_();
        emit finished();
        return;
    }
    if (running_) {
        // The user's check runs once the periodic one has ended; one already under way is it.
        if (!manualRunning_)
            manualPending_ = true;
        return;
    }
    const ServerSettings servers = ServerSettings::read(config_);
    if (!servers.hasUpdateServer()) {
        emit notice(NoServerText); // nothing can be asked, so nothing is said to be found
        emit finished();
        return;
    }
    manualRunning_ = true;
    fetch(servers.update, {}, true);
}

void UpdateCheck::fetch(QString server, QStringList updaterArguments, bool startUpdater) {
    running_ = true;
    server_ = std::move(server);
    arguments_ = std::move(updaterArguments);
    start_ = startUpdater;
    step_ = server_.isEmpty() ? int(std::size(Fetches)) : 0;
    fetchNext();
}

void UpdateCheck::fetchNext() {
    if (step_ < int(std::size(Fetches))) {
        const Fetch& fetch = Fetches[step_];
        download_->start(QUrl(server_ + QLatin1String(fetch.path)),
                         folder_ + QLatin1String(fetch.file));
        return;
    }
    running_ = false;
    manualRunning_ = false;
    if (std::exchange(manualPending_, false)) {
        // The user's check replaces the automatic start: one updater, in manual mode, which
        // answers even when there is nothing new.
        manual();
        return;
    }
    // The updater deals with what it finds, whether the downloads worked or not.
    if (start_)
        startUpdater_(arguments_);
    emit finished();
}

} // namespace velmora
