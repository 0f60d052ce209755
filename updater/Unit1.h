// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Download.h"
#include "updater/UpdateRules.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QStatusBar;
class QTreeWidget;

namespace velmora {
class IniFile;
}

namespace velmora::update {

// The updater's window. It stays hidden until the user agrees to update; then it shows the
// files being fetched and cannot be closed until the update has ended.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Velmora电脑闹钟升级程序");
    // The program's title: the caption of its message boxes.
    static inline const QString Title = QStringLiteral("Velmora电脑闹钟升级");
    static inline const QString ManagerWindowTitle = QStringLiteral("Velmora电脑闹钟");
    static inline const QString MonitorWindowTitle = QStringLiteral("Velmora电脑闹钟任务监控");
    static inline const QString StagingFolder = update::StagingFolder;

    // `folder` is the program folder, with a trailing "/".
    explicit TForm1(QString folder, QWidget* parent = nullptr);
    ~TForm1() override;

    // Fetches the manifest, then decides, asks and updates; the program ends when done.
    void FormCreate(const QStringList& arguments);

    // For a second updater: in manual mode, tells the user that another one is at work (an
    // automatic one may be hidden); in automatic mode, nothing.
    static void tellAnotherUpdaterRuns(const QStringList& arguments);
    // Why the updater leaves a system-wide install (or a folder it cannot write) alone, and the
    // box that tells it.
    static QString systemInstallText(const QString& folder);
    static void tellSystemInstall(const QString& folder);

    // Where the message boxes go (tests): returns the button pressed. Empty: real boxes.
    using MessageBoxHook = std::function<QMessageBox::StandardButton(
        const QString& caption, const QString& text, QMessageBox::StandardButtons buttons)>;
    static inline MessageBoxHook messageBoxHook;

    QTreeWidget* const ListView1;
    QLabel* const Label1;
    QProgressBar* const ProgressBar1;
    QLabel* const Label2;
    QProgressBar* const ProgressBar2;
    QStatusBar* const StatusBar1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void manifestArrived();
    void closeOtherPrograms();
    void waitForMonitorEnd(int triesLeft);
    void buildList();
    void downloadNext();
    void fileArrived();
    // Takes a piece of the current file: false when it broke the limits or could not be
    // written, and the update has failed.
    bool keep(const QByteArray& data);
    // Fails the update for the current file, unless `reason` is empty: true when it did.
    bool stopDownload(const QString& reason);
    void install();
    // Records the dates of the files installed and the version's; throws Error when it cannot.
    void writeRecord();
    void fail(const QString& detail);
    void restartMonitor();
    void end();
    void setRowStatus(int row, const QString& text);
    void message(const QString& text, const QString& detail = {});
    QMessageBox::StandardButton box(QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, const QString& detail,
                                    QMessageBox::StandardButtons buttons);

    QString folder_;
    std::unique_ptr<IniFile> config_;
    std::unique_ptr<IniFile> record_;
    QNetworkAccessManager* network_;
    bool automatic_ = false;
    bool noServer_ = false; // no update server set: nothing was asked
    update::Manifest manifest_;
    update::Plan plan_;
    bool monitorWasRunning_ = false;
    bool monitorOnBus_ = false;

    int current_ = -1;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QFile> staged_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    DownloadWatch watch_;
    qint64 received_ = 0;
    QTimer* watchTimer_;
    bool ending_ = false;
};

// The updater's window by what it is (the class keeps the original design's name).
using UpdaterWindow = TForm1;

} // namespace velmora::update
