// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/actions/AlarmServices.h"
#include "monitor/actions/SnoozeQueue.h"
#include "platform/RingtoneChannel.h"

#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class QCloseEvent;
class QKeyEvent;
class QComboBox;
class QFrame;
class QLabel;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTextBrowser;

namespace velmora {

// The alarm reminder window: the task's title, the time it rang, the time elapsed since, its
// text and the vendor's small page; it plays the ringtone by its ring mode, shakes, makes the
// tray icon blink, and offers snooze, pause/resume and close. Not modal; any number may be open.
// Closing destroys it.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    // Ring modes; any value of 1 or more rings again every that many minutes.
    static constexpr int RingContinuous = -1;
    static constexpr int RingOnce = -2;
    static constexpr int RingSilent = -3;

    static const QString DefaultCaption;
    // The page shown in every alarm window, on the update server.
    static const QString GuidePage;
    // Said under the window's own page when the update server's page cannot be loaded.
    static const QString OfflineNote;

    // Creation: reads Volume from Config.ini and starts loading the page. Not shown yet.
    explicit TForm2(AlarmServices& services, QWidget* parent = nullptr);
    ~TForm2() override;

    // Fills the window from an alarm: caption, the moment it rang (shown as its time of day; the
    // elapsed time counts from it), text, ring mode (and the seconds to the next ring, mode ×
    // 60) and the ringtone that a snooze brings back. Without a moment the window shows none
    // and counts from when it is shown. The ringtone is not started.
    void setAlarm(const QString& Title, const QDateTime& AlarmTime, const QString& Content,
                  int AlarmBetween, const QString& Music);
    // The alarm's extras: a ring that rises from silence, each time it starts from the
    // beginning (the window's first ring and each ring again after N minutes); the text read
    // aloud.
    void setExtras(const AlarmExtras& extras) { extras_ = extras; }
    const AlarmExtras& extras() const { return extras_; }
    // The ring mode alone, with the seconds to the next ring.
    void setRingMode(int AlarmBetween);

    // Puts the ringtone at MusicPath on the shared channel (the built-in one when the file does
    // not open) and starts it at the configured volume. The window remembers the stream as its
    // own and the path for a snooze.
    void PlayMusic(const QString& MusicPath);

    // Event handlers.
    void Button_YanChiClick();  // snooze: queue the alarm, close the window
    void Button_ControlClick(); // pause or resume the ringing
    void Button_CloseClick();
    void Timer1Timer();        // auto-close after Config.ini CloseForm minutes
    void Timer_RingTimer();    // the ring tick, every second
    void Timer_DouDongTimer(); // starts one shake run

    int ringMode() const { return ringMode_; }
    qint64 secondsToNextRing() const { return secondsToNextRing_; }
    bool paused() const { return paused_; }
    int autoCloseCounter() const { return autoCloseCounter_; }
    int volume() const { return volume_; }
    const QString& musicPath() const { return musicPath_; }
    // What the window says in place of its ringing line when the ringtone cannot be heard;
    // empty while it can (or nobody can tell).
    const QString& silenceNote() const { return silenceNote_; }
    // The stream this window's PlayMusic put on the channel, 0 when none.
    RingtoneChannel::StreamId stream() const { return stream_; }
    // The moment the alarm rang, which the elapsed time counts from.
    const QDateTime& alarmMoment() const { return alarmMoment_; }
    // True while a shake run moves the window.
    bool shaking() const { return shakeTimer_.isActive(); }
    // The status bar's panels: 0 the date and time, 1 the ring mode.
    QLabel* statusPanel(int index) const;

    // Controls, created in this order.
    QFrame* const Panel2;
    QLabel* const Label1; // "响铃时间："
    QLabel* const Label_AlarmTime;
    QLabel* const Label2; // "已过去："
    QLabel* const Label_HaveBeen;
    QPlainTextEdit* const Memo1;
    QFrame* const Panel3; // the birthday panel, hidden unless a birthday reminder shows it
    QLabel* const Label3; // "姓名："
    QLabel* const Label_Name;
    QLabel* const Label4; // "生日："
    QLabel* const Label_birthdate;
    QLabel* const Label_BirthTip;
    QFrame* const Panel1; // lies under the page and shows nothing
    QTextBrowser* const EmbeddedWB1;
    QComboBox* const ComboBox_YanChi;
    QPushButton* const Button_YanChi;
    QPushButton* const Button_Control;
    QPushButton* const Button_Close;
    QStatusBar* const StatusBar1;

    QTimer Timer1;        // 1000 ms: auto-close
    QTimer Timer_Ring;    // 1000 ms: the ring tick
    QTimer Timer_DouDong; // 300 ms, once: the shake

public slots:
    // Escape does not close an alarm window.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A new palette (the desktop turned light or dark) draws the window's own page anew in
    // its shades.
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void centre();
    void FormClose();
    void loadGuidePage();
    void guidePageFinished();
    // Today's date and next tasks in place of the server's page, with a note under them.
    void showDayPage(const QString& note);
    // The note of the window's own page while it is shown.
    std::optional<QString> dayPageNote_;
    void shakeStep();
    // Asks whether the ringtone just started is heard, unmuting the output first when the
    // settings say so.
    void askHearing();
    void showSilence(const QString& note);

    AlarmServices& services_;
    QLabel* statusPanels_[2] = {};
    int ringMode_ = RingContinuous;
    qint64 secondsToNextRing_ = RingContinuous * 60;
    bool paused_ = false;
    int autoCloseCounter_ = 0;
    int volume_ = 0; // Convention Volume, read when the window is made
    QString musicPath_;
    RingtoneChannel::StreamId stream_ = 0;
    QDateTime alarmMoment_;
    bool shown_ = false;
    bool closed_ = false;
    AlarmExtras extras_;
    QString silenceNote_;
    bool silenceTold_ = false; // the desktop notification has gone out
    bool holdsRaise_ = false;  // this window's ringing keeps the output raised
    QPointer<QNetworkReply> reply_;

    QTimer shakeTimer_; // 17 ms between the moves of a shake run
    int shakeStep_ = 0;
    QPoint shakeOrigin_;
};

// The alarm window by what it is (the class keeps the original design's name).
using AlarmWindow = TForm2;

// Where a new alarm window's frame goes: centred in the work area, and moved on by one step
// down and to the right past each open alarm window already standing there, so that alarms of
// the same second each stay in sight. A step that would leave the work area starts again at its
// top left.
QPoint cascadedPlace(QPoint centred, QSize frame, QRect area, const QList<QPoint>& open);

// Opens a new alarm window: fills it, starts its ringtone unless AlarmBetween is -3, shows it,
// and asks for the spoken time when SpeakTimeBool is 1. AlarmTime is the moment the alarm rang;
// Music is the ringtone's path.
TForm2* AlarmWork(AlarmServices& services, const QString& Title, const QDateTime& AlarmTime,
                  int SpeakTimeBool, int AlarmBetween, const QString& Content, const QString& Music,
                  const AlarmExtras& extras = {});

// Brings a postponed alarm back as a new alarm window (no spoken time).
TForm2* SnoozeWork(AlarmServices& services, const SnoozeRow& row);

// Makes the snooze queue open its due alarms with SnoozeWork.
void connectSnoozeQueue(AlarmServices& services);

} // namespace velmora
