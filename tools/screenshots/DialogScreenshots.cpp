// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Takes a picture of each window and dialog of the monitor and the updater, as a user meets
// them: the real windows with the programs' look and Chinese texts, on the X display named by
// DISPLAY (a virtual one, under a small window manager: see tools/make_dialog_screenshots.sh).
// Writes one PNG per window into the folder given as the only argument. Talks to no network.

#include "monitor/ErrorHandler.h"
#include "monitor/MainForm.h"
#include "monitor/Skin.h"
#include "monitor/actions/Alarm.h"
#include "monitor/actions/MissWork.h"
#include "monitor/services/UpdateCheck.h"
#include "monitor/widgets/DesktopWidgets.h"
#include "monitor/widgets/TableClockSet.h"
#include "monitor/widgets/TableSet.h"
#include "platform/QtTexts.h"
#include "updater/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace velmora;

namespace {

QString outFolder;

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

void wait(int ms) {
    QTest::qWait(ms);
}

// Shows `window` alone (every other visible window of the program is hidden meanwhile), takes
// its picture with the window manager's frame, and hides the others back in.
void shoot(QWidget* window, const char* name) {
    QList<QPointer<QWidget>> hidden;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible()) {
            hidden << w;
            w->hide();
        }
    window->show();
    window->raise();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        std::fprintf(stderr, "%s: not shown\n", name);
    wait(600);
    const QRect frame = window->frameGeometry();
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = outFolder + QLatin1Char('/') + QLatin1String(name) + ".png";
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("wrote %s\n", qPrintable(path));
    for (const QPointer<QWidget>& w : hidden)
        if (w)
            w->show();
}

template <class W> W* shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

QMessageBox* box(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QMessageBox*>(w); found && found->text() == text)
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    outFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    MonitorApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installQtChineseTexts();
    applySkin();

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // A morning at 10:00: a meeting at 09:00 was missed, and a file to open that nothing opens.
    write(folder + "Date.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
          "<Alarm><GUID>2026121500000101</GUID><Title>部门例会</Title><Date>46371</Date>"
          "<Time>0.375</Time><Cycle>5</Cycle><CycleSet>12345</CycleSet><State>1</State>"
          "<Content>九楼会议室，带上周报。</Content></Alarm>\n"
          "<TableCountDown><GUID>2026121500000103</GUID><Title>距离新年还有</Title><Way>1</Way>"
          "<DateTime>46388</DateTime><AlarmBetween>-2</AlarmBetween><SumSec>0</SumSec>"
          "<TipWord>新年快乐！</TipWord><Music>默认铃声</Music></TableCountDown>\n</Data>\n");
    write(folder + "Config.ini", "[Server]\nUpdate=\nSite=\n");
    const QDateTime now = QDateTime::currentDateTime();
    ManualClock clock(QDateTime(now.date(), QTime(10, 0, 0)));
    TForm1 form(clock, folder);
    if (!form.FormCreate())
        return 1;
    wait(500);

    if (TForm4* missed = form.missWindow()) {
        missed->MissList("Open", "打开 /home/user/文档/周报.odt",
                         "无法打开“/home/user/文档/周报.odt”：桌面没有能打开它的程序。", "46371",
                         "0.4166666666666667", "2026121500000104");
        shoot(missed, "missed-tasks");
        missed->Button_Know->setEnabled(true);
        missed->Button_Know->click();
        if (QMessageBox* warning = box("您尚未选择任务！")) {
            shoot(warning, "missed-tasks-warning");
            delete warning;
        }
        missed->hide();
    }

    form.AlarmWork("喝水提醒", QDateTime(QDate::currentDate(), QTime(10, 0)), 0, -1,
                   "该喝水了，顺便站起来活动一下", QString());
    wait(500);
    if (TForm2* alarm = shown<TForm2>()) {
        shoot(alarm, "alarm");
        delete alarm;
    }

    DesktopWidgets* widgets = form.desktopWidgets();
    if (TForm9* digital = widgets->Form9()) {
        digital->N3Click();
        wait(300);
        if (TForm10* settings = shown<TForm10>()) {
            shoot(settings, "personal-settings");
            settings->Button_SaveAndGo->click();
            wait(300);
            if (QMessageBox* saved = box("保存成功！")) {
                shoot(saved, "saved");
                delete saved;
            }
            delete settings;
        }
    }
    if (TForm7* countdown = widgets->Form7()) {
        countdown->N2Click();
        wait(300);
        if (TForm8* settings = shown<TForm8>()) {
            shoot(settings, "countdown-settings");
            delete settings;
        }
    }

    form.updateCheck()->manual(); // no update server: the user is told so
    wait(300);
    if (QMessageBox* noServer = box(UpdateCheck::NoServerText)) {
        shoot(noServer, "update-no-server");
        delete noServer;
    }

    // The updater: a list of files to fetch, with a long address; nothing answers there, so the
    // window is taken when the first file has failed.
    write(folder + "tmp.ini",
          "[File1]\nVerDate=2099-01-01\nName=TikoraJk\nDate=2099-01-01\nSize=1.2 MB\n"
          "URL=http://127.0.0.1:9/files/velmora/2099-01/TikoraJk-6.6.7\n"
          "SHA256=0000000000000000000000000000000000000000000000000000000000000000\n"
          "[f2]\nName=Velmora-release-notes.txt\nFileName=docs/\nDate=2099-01-01\nSize=4 KB\n"
          "URL=http://127.0.0.1:9/files/velmora/2099-01/release-notes.txt\n"
          "SHA256=0000000000000000000000000000000000000000000000000000000000000000\n");
    update::TForm1 updater(folder);
    update::TForm1::messageBoxHook = [&updater](const QString&, const QString& text,
                                                QMessageBox::StandardButtons buttons) {
        if (text.startsWith(QStringLiteral("升级过程出现错误")))
            shoot(&updater, "updater");
        return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    QTimer::singleShot(0, &updater, [&updater] { updater.FormCreate({}); });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
