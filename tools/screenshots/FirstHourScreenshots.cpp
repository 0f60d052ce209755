// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Pictures of two moments of a new user's first days, taken of the monitor's real windows on
// Qt's offscreen platform in the light palette: the missed-tasks window after the monitor was
// off from Saturday afternoon to Tuesday morning, and the tray menu while a power countdown
// runs (its "取消关机" at the top) beside the countdown. Writes missed-after-absence.png and
// power-countdown-tray.png into the folder given as the only argument (run by
// tools/make_first_hour_screenshots.sh, which puts fake power commands first in PATH: the
// countdown is never let run out). Talks to no network.

#include "monitor/ErrorHandler.h"
#include "monitor/MainForm.h"
#include "monitor/Skin.h"
#include "monitor/actions/MissWork.h"
#include "monitor/actions/Shut.h"
#include "platform/Clock.h"
#include "platform/QtTexts.h"
#include "platform/SessionBus.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace velmora;

namespace {

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

bool save(const QImage& picture, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + ".png";
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The windows side by side on the desktop's light grey, a margin round them.
QImage sideBySide(const QList<QImage>& pictures) {
    constexpr int Margin = 16;
    int width = Margin;
    int height = 0;
    for (const QImage& picture : pictures) {
        width += picture.width() + Margin;
        height = std::max(height, picture.height());
    }
    QImage canvas(width, height + 2 * Margin, QImage::Format_RGB32);
    canvas.fill(QColor(0xe8, 0xea, 0xed));
    QPainter painter(&canvas);
    int x = Margin;
    for (const QImage& picture : pictures) {
        painter.drawImage(x, Margin, picture);
        x += picture.width() + Margin;
    }
    return canvas;
}

// Off from Saturday 2026-12-19 15:00 to Tuesday 2026-12-22 09:30 (serials: the 19th is 46375).
const char* const AbsenceTasks =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
    "<Alarm><GUID>2026010100000001</GUID><Title>上班闹钟</Title><Time>0.3125</Time>"
    "<Cycle>5</Cycle><CycleSet>12345</CycleSet><State>1</State></Alarm>\n"
    "<Alarm><GUID>2026010100000002</GUID><Title>周一部门例会</Title><Time>0.375</Time>"
    "<Cycle>5</Cycle><CycleSet>1</CycleSet><State>1</State>"
    "<Content>九楼会议室，带上周报。</Content></Alarm>\n"
    "<Alarm><GUID>2026010100000003</GUID><Title>给阳台的花浇水</Title><Date>46375</Date>"
    "<Time>0.8333333333</Time><Cycle>2</Cycle><CycleSet>3</CycleSet><State>1</State></Alarm>\n"
    "<Alarm><GUID>2026010100000004</GUID><Title>结婚纪念日订餐厅</Title><Time>0.375</Time>"
    "<Cycle>7</Cycle><CycleSet>12-20</CycleSet><State>1</State></Alarm>\n"
    "<Alarm><GUID>2026010100000005</GUID><Title>取快递</Title><Date>46376</Date>"
    "<Time>0.4166666666666667</Time><Cycle>1</Cycle><State>1</State></Alarm>\n"
    "<Alarm><GUID>2026010100000006</GUID><Title>吃药</Title><Date>46300</Date>"
    "<Time>0.3333333333</Time><Cycle>2</Cycle><CycleSet>1</CycleSet><State>1</State></Alarm>\n"
    "</Data>\n";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    preventSessionBusAutolaunch();
    MonitorApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setPalette(QApplication::style()->standardPalette()); // the light one
    installQtChineseTexts();
    applySkin();
    bool ok = true;

    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        write(folder + "Date.xml", AbsenceTasks);
        write(folder + "Config.ini", "[Server]\nUpdate=\nSite=\n[TableClock]\nopen=0\n"
                                     "[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n");
        write(folder + "Log.ini", "[Monitor]\nLastRun=2026-12-19T15:00:00\n");
        ManualClock clock(QDateTime(QDate(2026, 12, 22), QTime(9, 30)));
        TForm1 form(clock, folder);
        if (!form.FormCreate())
            return 1;
        QTest::qWait(300);
        TForm4* missed = form.missWindow();
        if (!missed) {
            std::fprintf(stderr, "no missed-tasks window\n");
            return 1;
        }
        missed->show();
        QTest::qWait(300);
        ok = save(missed->grab().toImage(), out, "missed-after-absence") && ok;
        delete missed;
    }

    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        write(folder + "Date.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data/>\n");
        write(folder + "Config.ini", "[Server]\nUpdate=\nSite=\n[TableClock]\nopen=0\n"
                                     "[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n");
        ManualClock clock(QDateTime(QDate(2026, 12, 22), QTime(22, 30)));
        TForm1 form(clock, folder);
        if (!form.FormCreate())
            return 1;
        // A shutdown in ten minutes; the picture is taken long before, and the program ends.
        form.ShutWork(0, 600, 0);
        QTest::qWait(300);
        TForm3* countdown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TForm3*>(w); found && found->isVisible())
                countdown = found;
        QMenu* menu = form.trayMenu()->PopupActionBar1;
        menu->popup(QPoint(0, 0));
        QTest::qWait(300);
        if (!countdown || !menu->isVisible()) {
            std::fprintf(stderr, "no countdown or menu\n");
            return 1;
        }
        ok = save(sideBySide({countdown->grab().toImage(), menu->grab().toImage()}), out,
                  "power-countdown-tray") &&
             ok;
        menu->hide();
        delete countdown; // cancelled: nothing runs
    }
    return ok ? 0 : 1;
}
