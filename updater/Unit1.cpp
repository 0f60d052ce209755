// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "updater/Unit1.h"

#include "core/DataFolder.h"
#include "core/Download.h"
#include "core/IniFile.h"
#include "core/IniText.h"
#include "core/ServerSettings.h"
#include "core/UpdateInstall.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Launcher.h"
#include "platform/MonitorBus.h"
#include "platform/SystemErrorText.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace velmora::update {
namespace {

const QString RecordSection = QStringLiteral("Tikora_exe");
const QString FailedText = QStringLiteral("升级过程出现错误！请到官网下载安装包安装。");

enum Column { ColName, ColFolder, ColSize, ColDate, ColUrl, ColStatus };

// The manifest names a few dozen files: one far larger is no manifest.
constexpr qint64 MaxManifestBytes = 16 << 20;

// Every download's limits. VELMORA_UPDATE_TIME_LIMIT_MS (tests) can make the time-outs shorter,
// never longer.
DownloadLimits limits() {
    DownloadLimits limits;
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("VELMORA_UPDATE_TIME_LIMIT_MS").toLongLong(&ok);
    return ok && ms > 0 ? limits.shortenedTo(ms) : limits;
}

} // namespace

TForm1::TForm1(QString folder, QWidget* parent)
    : QWidget(parent), ListView1(new QTreeWidget(this)),
      Label1(new QLabel(QStringLiteral("当前下载进度："), this)),
      ProgressBar1(new QProgressBar(this)),
      Label2(new QLabel(QStringLiteral("总体下载进度："), this)),
      ProgressBar2(new QProgressBar(this)), StatusBar1(new QStatusBar(this)),
      folder_(std::move(folder)), network_(new QNetworkAccessManager(this)),
      watchTimer_(new QTimer(this)) {
    watchTimer_->setInterval(250);
    connect(watchTimer_, &QTimer::timeout, this,
            [this] { stopDownload(watch_.check(SystemClock::instance().monotonicMs())); });
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(545, 348);

    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("更新的文件"));
    ListView1->setRootIsDecorated(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("文件夹"),
                                QStringLiteral("大小"), QStringLiteral("日期"),
                                QStringLiteral("地址"), QStringLiteral("状态")});
    ListView1->setColumnWidth(ColName, 100);
    ListView1->setColumnWidth(ColFolder, 60);
    ListView1->setColumnWidth(ColSize, 60);
    ListView1->setColumnWidth(ColDate, 72);
    ListView1->setColumnWidth(ColUrl, 150);
    ListView1->setColumnWidth(ColStatus, 70);
    // The address takes the width the other columns leave, so that "状态" stays in view however
    // long an address is; a long one is shortened in its middle and shows whole under the mouse.
    ListView1->header()->setSectionResizeMode(ColUrl, QHeaderView::Stretch);
    ListView1->setTextElideMode(Qt::ElideMiddle);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QStringLiteral("就绪..."));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(ListView1, 1);
    for (auto [label, bar] : {std::pair{Label1, ProgressBar1}, std::pair{Label2, ProgressBar2}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(bar, 1);
        layout->addLayout(row);
    }
    layout->addWidget(StatusBar1);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    config_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Config.ini"));
    record_ = std::make_unique<IniFile>(folder_ + QStringLiteral("update.ini"));
}

TForm1::~TForm1() {
    restartMonitor(); // whatever ended the updater, a monitor it closed runs again
}

void TForm1::FormCreate(const QStringList& arguments) {
    automatic_ = update::isAutomatic(arguments);
    // An install that a crash or kill cut short is finished or undone before anything else.
    const install::Recovery recovery = install::recoverInterruptedInstall(folder_);
    if (recovery.outcome != install::Recovery::Outcome::Nothing)
        std::fprintf(stderr, "Update: %s\n", qPrintable(recovery.text));
    if (recovery.outcome == install::Recovery::Outcome::Failed ||
        recovery.outcome == install::Recovery::Outcome::SetAside) {
        // Told once the event loop runs: an end asked for before it runs would be lost, and
        // the updater would stay behind without a window.
        QTimer::singleShot(0, this, [this, text = recovery.text] {
            message(FailedText, text);
            end();
        });
        return;
    }
    // The manifest is fetched again; whatever "tmp.ini" holds afterwards is used, even an older
    // copy when the server cannot be reached.
    const ServerSettings servers = ServerSettings::read(*config_);
    noServer_ = !servers.hasUpdateServer();
    if (noServer_) {
        QTimer::singleShot(0, this, &TForm1::manifestArrived);
        return;
    }
    auto* download = new FileDownload(*network_, this);
    connect(download, &FileDownload::finished, this, &TForm1::manifestArrived);
    download->start(servers.updateUrl(QStringLiteral("/soft/alarm/update.inf")),
                    folder_ + QStringLiteral("tmp.ini"), limits());
}

void TForm1::tellAnotherUpdaterRuns(const QStringList& arguments) {
    if (update::isAutomatic(arguments))
        return;
    const QString text = QStringLiteral("另一个升级程序正在运行，请等它结束后再检查更新。");
    if (messageBoxHook) {
        messageBoxHook(Title, text, QMessageBox::Ok);
        return;
    }
    QMessageBox(QMessageBox::NoIcon, Title, text, QMessageBox::Ok).exec();
}

QString TForm1::systemInstallText(const QString& folder) {
    return QStringLiteral(
               "Velmora电脑闹钟安装在 %1，升级程序不能替换那里的文件，什么也没有改动。%2")
        .arg(folder, SystemUpdatesText);
}

void TForm1::tellSystemInstall(const QString& folder) {
    const QString text = systemInstallText(folder);
    if (messageBoxHook) {
        messageBoxHook(Title, text, QMessageBox::Ok);
        return;
    }
    QMessageBox(QMessageBox::NoIcon, Title, text, QMessageBox::Ok).exec();
}

void TForm1::manifestArrived() {
    // A FIFO or a device in the manifest's place is never waited on.
    const QString manifestPath = folder_ + QStringLiteral("tmp.ini");
    const FileRead read = readRegularFile(manifestPath, MaxManifestBytes);
    if (!read.bytes && !read.missing) {
        if (!automatic_)
            message(readProblemText(manifestPath, read));
        end();
        return;
    }
    manifest_ = update::readManifest(read.bytes.value_or(QByteArray()));
    // The record is read once, and holds still: this updater alone writes it, under the program
    // folder's lock.
    const ini::Sections recorded(record_->readAll());
    QDate local = update::parseDate(
        recorded.value(RecordSection, QStringLiteral("VerDate")).value_or(update::DefaultDate));
    if (!local.isValid())
        local = update::parseDate(update::DefaultDate);
    // Without an update server nothing was asked: the user learns what is missing rather than
    // that nothing was found.
    const QString nothingFound =
        noServer_ ? ServerSettings::NoUpdateServerText : QStringLiteral("没有发现可用的更新！");
    if (!manifest_.verDate.isValid()) {
        if (!automatic_)
            message(nothingFound,
                    noServer_ ? QString()
                              : manifestPath + QStringLiteral("：[File1] VerDate 不是日期"));
        end();
        return;
    }

    switch (update::decide(manifest_.model, automatic_, manifest_.verDate, local)) {
    case update::Decision::EndSilently:
        end();
        return;
    case update::Decision::NoUpdate:
        message(nothingFound);
        end();
        return;
    case update::Decision::Offer:
        break;
    }

    // Every path and address is checked before anything is closed or written.
    plan_ = update::planUpdate(manifest_, folder_, [&recorded](const QString& key) {
        return recorded.value(key, QStringLiteral("Date"));
    });
    if (!plan_.problem.isEmpty()) {
        fail(manifestPath + QStringLiteral(" ") + plan_.problem);
        return;
    }

    if (box(QMessageBox::NoIcon, Title, QStringLiteral("发现新版本，是否升级？"), {},
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        end();
        return;
    }
    show();
    // Every file is fetched and checked while the other programs run on; they are closed only
    // for the moves into place.
    buildList();
}

void TForm1::closeOtherPrograms() {
    x11::closeWindowsTitled(ManagerWindowTitle);
    // The monitor ends on its bus's Close; without a bus, on a close request to its window.
    monitorOnBus_ = isMonitorRunning();
    if (monitorOnBus_) {
        monitorWasRunning_ = true;
        askMonitorToClose();
    } else {
        monitorWasRunning_ = x11::closeWindowsTitled(MonitorWindowTitle) > 0;
    }
    waitForMonitorEnd(100);
}

void TForm1::waitForMonitorEnd(int triesLeft) {
    const bool running = monitorWasRunning_ &&
                         (monitorOnBus_ ? isMonitorRunning()
                                        : !x11::findTopLevelWindows(MonitorWindowTitle).empty());
    if (running && triesLeft > 0) {
        // Files are replaced by rename, so a monitor that does not end keeps running its old
        // copy; the update goes on after ten seconds.
        QTimer::singleShot(100, this, [this, triesLeft] { waitForMonitorEnd(triesLeft - 1); });
        return;
    }
    install();
}

void TForm1::buildList() {
    ListView1->clear();
    for (const update::PlannedFile& planned : plan_.files) {
        const update::ManifestFile& file = planned.file;
        auto* row =
            new QTreeWidgetItem(ListView1, {file.name, file.fileName, file.size, file.dateText,
                                            file.url, QStringLiteral("未下载")});
        for (const int column : {ColName, ColFolder, ColUrl})
            row->setToolTip(column, row->text(column));
    }
    // The file names as wide as they need, within reason: the address keeps a useful width.
    const QAbstractItemView* view = ListView1;
    ListView1->setColumnWidth(ColName, std::clamp(view->sizeHintForColumn(ColName), 100, 160));

    // A fresh staging folder, inside the program folder so that moving into place is a rename.
    QString why;
    if (!install::makeStagingFolder(folder_, &why)) {
        fail(why);
        return;
    }
    ProgressBar2->setRange(0, std::max<int>(1, int(plan_.files.size())));
    ProgressBar2->setValue(0);
    current_ = -1;
    downloadNext();
}

void TForm1::downloadNext() {
    ++current_;
    if (current_ >= int(plan_.files.size())) {
        closeOtherPrograms();
        return;
    }
    const update::ManifestFile& file = plan_.files[current_].file;
    setRowStatus(current_, QStringLiteral("正在下载"));
    StatusBar1->showMessage(QStringLiteral("正在下载升级文件") + file.name + QStringLiteral("..."));

    const QString stagedPath = install::stagedFilePath(folder_, current_);
    staged_ = std::make_unique<QFile>(stagedPath);
    if (!staged_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("无法写入 %1：%2").arg(stagedPath, lastSystemErrorText()));
        return;
    }
    hash_.reset();
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    DownloadLimits fileLimits = limits();
    fileLimits.maxBytes = file.maxBytes.value_or(0); // planUpdate() refused a size out of range
    watch_ = DownloadWatch(fileLimits, SystemClock::instance().monotonicMs());
    received_ = 0;
    reply_ = getDownload(*network_, QUrl(file.url));
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            stopDownload(watch_.announced(length.toLongLong()));
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { keep(reply_->readAll()); });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (total > 0 && total <= INT_MAX)
            ProgressBar1->setMaximum(int(total));
        if (received <= ProgressBar1->maximum())
            ProgressBar1->setValue(int(received));
    });
    connect(reply_, &QNetworkReply::finished, this, &TForm1::fileArrived);
    watchTimer_->start();
}

bool TForm1::keep(const QByteArray& data) {
    received_ += data.size();
    // Checked before anything is written: a byte beyond the limit never reaches the disk.
    if (stopDownload(watch_.received(received_, SystemClock::instance().monotonicMs())))
        return false;
    hash_.addData(data);
    if (staged_->write(data) != data.size()) {
        stopDownload(
            QStringLiteral("无法写入 %1：%2").arg(staged_->fileName(), lastSystemErrorText()));
        return false;
    }
    return true;
}

bool TForm1::stopDownload(const QString& reason) {
    if (reason.isEmpty() || current_ < 0 || current_ >= int(plan_.files.size()))
        return false;
    setRowStatus(current_, QStringLiteral("失败"));
    fail(plan_.files[current_].file.url + QStringLiteral("：") + reason);
    return true;
}

void TForm1::fileArrived() {
    watchTimer_->stop();
    QNetworkReply* reply = reply_;
    reply->deleteLater();
    reply_ = nullptr;
    const update::ManifestFile& file = plan_.files[current_].file;
    ProgressBar1->setValue(0);
    if (reply->error() != QNetworkReply::NoError) {
        setRowStatus(current_, QStringLiteral("失败"));
        fail(file.url + QStringLiteral("：") + networkErrorText(reply->error()));
        return;
    }
    if (!keep(reply->readAll()))
        return;
    const bool written = staged_->flush();
    const QString why = lastSystemErrorText();
    staged_->close();
    if (!written || staged_->error() != QFileDevice::NoError) {
        setRowStatus(current_, QStringLiteral("失败"));
        fail(QStringLiteral("无法写入 %1：%2").arg(staged_->fileName(), why));
        return;
    }
    if (QString::fromLatin1(hash_.result().toHex()).compare(file.sha256, Qt::CaseInsensitive) !=
        0) {
        setRowStatus(current_, QStringLiteral("失败"));
        fail(file.url + QStringLiteral("：下载的文件与 SHA256 校验值不符"));
        return;
    }
    setRowStatus(current_, QStringLiteral("下载完成"));
    ProgressBar2->setValue(current_ + 1);
    downloadNext();
}

void TForm1::install() {
    // Every file has arrived and matches its digest: now each replaces its target by a rename,
    // under a journal, so that a failure here or a kill puts everything back as it was.
    std::vector<install::StagedFile> files;
    for (const update::PlannedFile& planned : plan_.files) {
        // Checked again: nothing may have turned the path into a way out meanwhile.
        QString why;
        if (!update::pathInside(folder_, planned.file.fileName + planned.file.name, &why)) {
            fail(planned.target + QStringLiteral(" ") + why);
            return;
        }
        files.push_back({planned.target, planned.file.sha256});
    }
    const install::InstallResult result =
        install::installStaged(folder_, files, record_->path(), [this] { writeRecord(); });
    if (!result.ok) {
        fail(result.problem);
        return;
    }
    StatusBar1->showMessage(QStringLiteral("完成！"));
    restartMonitor();
    message(QStringLiteral("恭喜您，升级成功！"));
    if (QFileInfo::exists(plan_.afterOpen)) // a missing one is not reported
        openWithDefaultHandler(plan_.afterOpen);
    end();
}

void TForm1::writeRecord() {
    // Every file is in place: their dates, then the version's, in one write of the record.
    std::vector<ini::Change> changes;
    changes.reserve(plan_.files.size() + 1);
    for (const update::PlannedFile& planned : plan_.files)
        changes.push_back({update::fileKey(planned.file.name), QStringLiteral("Date"),
                           update::formatDate(planned.file.date)});
    changes.push_back(
        {RecordSection, QStringLiteral("VerDate"), update::formatDate(manifest_.verDate)});
    record_->writeChanges(changes);
}

void TForm1::fail(const QString& detail) {
    watchTimer_->stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    if (staged_)
        staged_->close();
    std::fprintf(stderr, "Update: %s\n", qPrintable(detail));
    QString why;
    if (!install::removeStagingFolder(folder_, &why))
        std::fprintf(stderr, "Update: %s\n", qPrintable(why));
    restartMonitor();
    message(FailedText, detail);
    openWithDefaultHandler(
        ServerSettings::read(*config_).siteUrl(QStringLiteral("/?update")).toString());
    end();
}

void TForm1::restartMonitor() {
    // A resident alarm must not stay off after an update, whether it worked or not.
    if (!monitorWasRunning_)
        return;
    monitorWasRunning_ = false;
    startDetached(folder_ + QStringLiteral("TikoraJk"), {}, folder_);
}

void TForm1::end() {
    ending_ = true;
    QCoreApplication::exit(0);
}

void TForm1::setRowStatus(int row, const QString& text) {
    if (QTreeWidgetItem* item = ListView1->topLevelItem(row))
        item->setText(ColStatus, text);
}

void TForm1::message(const QString& text, const QString& detail) {
    box(QMessageBox::NoIcon, Title, text, detail, QMessageBox::Ok);
}

QMessageBox::StandardButton TForm1::box(QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, const QString& detail,
                                        QMessageBox::StandardButtons buttons) {
    if (messageBoxHook)
        return messageBoxHook(caption, text, buttons);
    QMessageBox dialog(icon, caption, text, buttons, icon == QMessageBox::NoIcon ? nullptr : this);
    if (!detail.isEmpty())
        dialog.setInformativeText(detail);
    if (buttons & QMessageBox::Yes)
        dialog.setDefaultButton(QMessageBox::Yes);
    return QMessageBox::StandardButton(dialog.exec());
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (ending_) {
        event->accept();
        return;
    }
    event->ignore();
    QMessageBox::critical(this, QStringLiteral("错误"),
                          QStringLiteral("软件未更新完毕，不能退出！"));
}

} // namespace velmora::update
