// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/FirstStart.h"

#include "core/IniFile.h"
#include "monitor/schedule/RunWrites.h"
#include "platform/Error.h"

namespace velmora {
namespace {

const QString MonitorSection = QStringLiteral("Monitor");
const QString TrayHiddenKey = QStringLiteral("TrayHiddenTold");

} // namespace

bool isFirstStart(const IniFile& log) {
    return !RunWrites::lastRan(log).has_value();
}

StartNotice firstStartNotice(bool trayShown, const WorkingHotkeys& hotkeys) {
    StartNotice notice;
    notice.summary = QStringLiteral("Velmora电脑闹钟已开始运行");
    if (trayShown)
        notice.body =
            QStringLiteral("闹钟监控在系统托盘里运行（闹钟图标），不开任何窗口也会按时提醒。"
                           "\n添加第一个闹钟：单击托盘图标打开任务管理，按“新建”"
                           "（Ctrl+N）。");
    else
        notice.body = QStringLiteral("闹钟监控在后台运行，不开任何窗口也会按时提醒。"
                                     "\n添加第一个闹钟：从应用程序菜单打开“Velmora电脑闹钟 "
                                     "任务管理”（Tikora），按“新建”（Ctrl+N）。");
    QStringList keys;
    if (!hotkeys.speakTime.isEmpty())
        keys << QStringLiteral("%1 语音报时").arg(hotkeys.speakTime);
    if (!hotkeys.tray.isEmpty())
        keys << QStringLiteral("%1 隐藏或显示托盘图标").arg(hotkeys.tray);
    if (!keys.isEmpty())
        notice.body += QStringLiteral("\n热键：%1；可在任务管理的“设置”中更改。")
                           .arg(keys.join(QStringLiteral("，")));
    return notice;
}

StartNotice trayHiddenNotice(const QString& trayHotkey) {
    return {
        QStringLiteral("托盘图标已隐藏"),
        QStringLiteral("再按 %1 可以重新显示托盘图标。Velmora电脑闹钟仍在后台运行，闹钟照常提醒。")
            .arg(trayHotkey)};
}

bool trayHiddenTold(const IniFile& log) {
    return log.readString(MonitorSection, TrayHiddenKey, QString()).trimmed() == u"1";
}

void recordTrayHiddenTold(IniFile& log) {
    try {
        log.writeString(MonitorSection, TrayHiddenKey, QStringLiteral("1"));
    } catch (const Error&) {
        // Said again next time: nothing is lost.
    }
}

} // namespace velmora
