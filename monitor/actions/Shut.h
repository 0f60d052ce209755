// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ClipPlayer.h"
#include "platform/Power.h"

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace velmora {

// A voice clip's bytes by the name the code asks for ("10wav", "0wav"); empty when the program
// holds no such clip.
QByteArray readVoiceClip(const QString& name);

// What every countdown window reaches through the main window, which owns all of it and
// outlives the windows.
struct ShutServices {
    ClipPlayer& clipPlayer;                             // speaks the countdown's last seconds
    std::function<QByteArray(const QString&)> loadClip; // usually readVoiceClip
    // Starts a power action and reports how its command ended; usually runPowerAction.
    std::function<void(PowerKind, const std::function<void(const PowerOutcome&)>&)> runPower;
    std::function<void()> endMonitor; // usually QApplication::quit
};

// The power countdown window: counts a power task's warning time down a second at a time and
// then shuts down, sleeps, hibernates, restarts or logs off. The user may act at once, postpone
// by one or five minutes, move the window out of the way or cancel. Closing it in any way
// cancels the task. Any number may be open; each counts and acts for itself.
//
// At zero the kind's action is started and, once its command has succeeded, after a shutdown,
// forced shutdown, restart or log-off, the monitor ends (once the spoken zero has played, when the
// countdown is spoken). After sleep and hibernation the monitor keeps running, so that the user's
// alarms go on once the computer wakes up. A kind outside 0 to 5 does nothing: the user is told and
// the monitor keeps running, and so it does when the system refuses the action (an inhibitor, a
// policy): the command's message is shown. The window goes away at zero in every case.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    // The longest wait for the spoken zero before the monitor ends all the same.
    static constexpr int SpokenZeroWaitMs = 1500;

    explicit TForm3(ShutServices& services, QWidget* parent = nullptr);

    // The countdown's state, set before the window is shown. A negative count is none.
    void setCount(qint64 count) { count_ = std::max<qint64>(count, 0); }
    void setKind(int LeiXing) { kind_ = LeiXing; }
    void setSpeakCountdown(bool speak) { speakCountdown_ = speak; }
    qint64 count() const { return count_; }
    int kind() const { return kind_; }
    bool speakCountdown() const { return speakCountdown_; }

    // The window caption and the text after the count for a kind; any value outside 0 to 5
    // takes the shutdown's.
    static QString kindCaption(int LeiXing);
    static QString kindText(int LeiXing);
    // The action's own name ("关机", "睡眠", …), as in the tray's "取消关机".
    static QString actionName(int LeiXing);

    // Lives while the countdown runs, shown or moved away, and goes when the count reaches zero
    // or the window closes: what offers the countdown elsewhere (the tray menu) goes with it.
    QObject* whileCounting() const { return counting_; }
    // Brings the countdown back to the middle of the screen, in front, with the keyboard on
    // "取消任务".
    void showAgain();

    // Event handlers.
    void Timer1Timer();   // the countdown tick, every second
    void sButton1Click(); // "立即执行": the action follows at the next tick
    void sButton2Click(); // "延迟1分钟"
    void sButton3Click(); // "延迟5分钟"
    // "确定": the window moves down to y = 1000, or as far down as the screen lets it stay whole;
    // the countdown goes on
    void sButton4Click();
    void sButton5Click(); // "取消任务"

    // Controls, created in this order.
    QLabel* const Label1;      // "您的电脑将在"
    QLabel* const Label_Count; // the seconds left, in red
    QLabel* const Label2;      // the kind's text, right after the count
    QLabel* const Label3;      // "请注意保存未保存的文档，避免丢失！"
    QPushButton* const sButton1;
    QPushButton* const sButton2;
    QPushButton* const sButton3;
    QPushButton* const sButton4;
    QPushButton* const sButton5;

    QTimer Timer1; // 1000 ms: the countdown tick

public slots:
    // Escape does not cancel a power task; the close box and "取消任务" do.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void showCount();
    void placeKindText();
    // Starts the kind's action; once its command has succeeded the window goes, and the
    // monitor ends when the kind asks it to. A refused command is shown and the monitor runs on.
    void performAction();
    // The action's command has ended (or nothing was started): the window goes, the monitor
    // ends when the action asks it to, and a refusal is shown.
    void actionEnded();
    void speak(qint64 number);
    // The countdown is over: the window goes, and the monitor ends when the action asks it to.
    void finish(bool endMonitor);
    void endMonitorOnce();

    ShutServices& services_;
    qint64 count_ = 0;
    int kind_ = 0;
    bool speakCountdown_ = false;
    bool shown_ = false;
    bool spokeZero_ = false;
    struct ActionEnd {
        bool ok = false;
        QString message;
        bool endMonitor = false;
    };
    std::optional<ActionEnd> actionEnd_; // how the action ended, once it has
    bool inTick_ = false;                // within the tick that reached zero
    bool done_ = false;                  // the countdown reached zero
    bool ended_ = false;                 // the monitor was told to end
    QTimer zeroWait_;                    // bounds the wait for the spoken zero
    QPointer<QObject> counting_;         // see whileCounting()
};

// The power action's countdown window by what it is (the class keeps the original design's name).
using PowerCountdownWindow = TForm3;

// Opens a new countdown window: count := Ahead (a negative warning time counts as none),
// kind := LeiXing, the last seconds spoken when SpeakTimeBool is 1, and shows it.
TForm3* ShutWork(ShutServices& services, int SpeakTimeBool, int Ahead, int LeiXing);

} // namespace velmora
