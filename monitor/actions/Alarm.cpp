// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Alarm.h"

#include "core/ServerSettings.h"
#include "core/SettingKeys.h"
#include "monitor/ErrorHandler.h"
#include "monitor/Skin.h"
#include "monitor/actions/DayPage.h"
#include "monitor/actions/TrayBlink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>

namespace velmora {
namespace {

// CloseForm's value for an alarm window that never closes by itself.
constexpr int NeverClose = -1;

// One shake run: five rounds of up, left, down, right, 17 ms apart. The offsets are the
// window's place after each move, from where the run started.
constexpr int ShakeMoveMs = 17;
// Each round walks once through the four ShakeOffsets, so the count of moves below is 5 x 4 = 20.
constexpr int ShakeRounds = 5;
// The last offset must stay {0, 0}: it brings each round, and so the whole run, back to the place
// the window started from.
constexpr QPoint ShakeOffsets[] = {{0, -10}, {-20, -10}, {-20, 0}, {0, 0}};
constexpr int ShakeMoves = ShakeRounds * 4;

// The rectangle is relative to the parent, so a label inside Panel2 or Panel3 is placed from that
// panel's corner. The parent owns the label and deletes it.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(where);
    return label;
}

QFrame* makePanel(QWidget* parent, const char* name, const QRect& where) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(where);
    return panel;
}

// The page's text: the charset the server names, else what the page itself declares, else
// UTF-8.
QString decodePage(const QByteArray& body, const QByteArray& contentType) {
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray name = contentType.mid(at + 8);
        name = name.left(name.indexOf(';')).trimmed();
        name.replace('"', QByteArray());
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // A byte order mark or a charset in the page's meta tag decides here. The decoder is invalid
    // when the page names an encoding Qt cannot decode, hence the fall back to UTF-8 below.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

// The title until setAlarm puts the alarm's own in its place.
const QString TForm2::DefaultCaption = QStringLiteral("闹钟提醒");
const QString TForm2::GuidePage = QStringLiteral("/tj/guide.html?") + ProgramVersion;
const QString TForm2::OfflineNote = QStringLiteral("无法连接到服务器");

// Members are initialised in the order the class declares them, whatever the order written here.
// Panel2 and Panel3 must therefore be declared before the labels that take them as parent.
TForm2::TForm2(AlarmServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      Panel2(makePanel(this, "Panel2", {8, 8, 190, 73})),
      Label1(makeLabel(Panel2, "Label1", QStringLiteral("响铃时间："), {10, 14, 72, 18})),
      Label_AlarmTime(makeLabel(Panel2, "Label_AlarmTime", QString(), {82, 14, 100, 18})),
      Label2(makeLabel(Panel2, "Label2", QStringLiteral("已过去："), {10, 44, 72, 18})),
      Label_HaveBeen(
          makeLabel(Panel2, "Label_HaveBeen", QStringLiteral("0分0秒"), {82, 44, 100, 18})),
      Memo1(new QPlainTextEdit(this)), Panel3(makePanel(this, "Panel3", {8, 87, 190, 119})),
      Label3(makeLabel(Panel3, "Label3", QStringLiteral("姓名："), {10, 10, 44, 18})),
      Label_Name(makeLabel(Panel3, "Label_Name", QString(), {54, 10, 130, 18})),
      Label4(makeLabel(Panel3, "Label4", QStringLiteral("生日："), {10, 36, 44, 18})),
      Label_birthdate(makeLabel(Panel3, "Label_birthdate", QString(), {54, 36, 130, 18})),
      Label_BirthTip(makeLabel(Panel3, "Label_BirthTip", QString(), {10, 70, 170, 26})),
      Panel1(makePanel(this, "Panel1", {203, 8, 200, 200})), EmbeddedWB1(new QTextBrowser(this)),
      ComboBox_YanChi(new QComboBox(this)),
      Button_YanChi(
          makeButton(this, "Button_YanChi", QStringLiteral("延迟(&S)"), {94, 216, 60, 25})),
      Button_Control(
          makeButton(this, "Button_Control", QStringLiteral("暂停响铃(&P)"), {230, 216, 84, 25})),
      Button_Close(
          makeButton(this, "Button_Close", QStringLiteral("关闭窗口(&C)"), {320, 216, 84, 25})),
      StatusBar1(new QStatusBar(this)), services_(services) {
    // close() is enough to free the window. The deletion waits for the event loop, so a slot that
    // calls close() can still return through this object.
    setAttribute(Qt::WA_DeleteOnClose);
    // It comes up on top without taking the keyboard from the window the user types in; the
    // window manager's switcher (Alt+Tab) or a click brings the keyboard to it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(DefaultCaption);
    // The children are placed by hand for exactly this size; no layout would move them if it
    // changed.
    setFixedSize(411, 266);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("提醒内容"));
    Memo1->setGeometry(8, 87, 190, 121);
    Memo1->setReadOnly(true);
    Memo1->setTabChangesFocus(true); // Tab goes on to the next control

    // Panel3 starts at (8, 87) just as Memo1 does and would cover the alarm's text, so it stays
    // hidden here.
    Panel3->hide();
    QFont tipFont = Label_BirthTip->font();
    tipFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei")});
    tipFont.setPixelSize(16);
    tipFont.setBold(true);
    Label_BirthTip->setFont(tipFont);

    Panel1->setFrameShape(QFrame::NoFrame);
    EmbeddedWB1->setObjectName(QStringLiteral("EmbeddedWB1"));
    EmbeddedWB1->setAccessibleName(QStringLiteral("接下来的任务"));
    EmbeddedWB1->setGeometry(203, 8, 200, 200);
    EmbeddedWB1->setFrameShape(QFrame::NoFrame);
    EmbeddedWB1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EmbeddedWB1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Links leave for the default browser; the view itself never navigates.
    EmbeddedWB1->setOpenLinks(false);
    EmbeddedWB1->setOpenExternalLinks(true);
    // Panel1 fills the same rectangle as the view, so the view has to be lifted above it to be
    // seen.
    EmbeddedWB1->raise();

    ComboBox_YanChi->setObjectName(QStringLiteral("ComboBox_YanChi"));
    ComboBox_YanChi->setAccessibleName(QStringLiteral("延迟时间"));
    ComboBox_YanChi->setGeometry(8, 216, 80, 25);
    // The chosen text itself, unit included, goes to SnoozeQueue::snoozeSeconds when the user
    // snoozes, so the wording of these items has to stay one that function can read.
    for (const char* minutes : {"01", "03", "05", "08", "10", "15", "20", "30", "40", "50", "60"})
        ComboBox_YanChi->addItem(QLatin1String(minutes) + QStringLiteral("分钟"));
    // Index 2 is the third item, five minutes.
    ComboBox_YanChi->setCurrentIndex(2);

    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // 247 + 19 = 266, the bottom edge of the window.
    StatusBar1->setGeometry(0, 247, 411, 19);
    StatusBar1->setSizeGripEnabled(false);
    // Right to left makes the bar fill from its right end: panel 0, the clock, stands at the right
    // and panel 1, the ringing note, to its left. Together they take 198 + 210 = 408 of the 411
    // pixels.
    StatusBar1->setLayoutDirection(Qt::RightToLeft);
    const int panelWidths[2] = {198, 210};
    for (int i = 0; i < 2; ++i) {
        statusPanels_[i] = new QLabel(StatusBar1);
        statusPanels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        statusPanels_[i]->setFixedWidth(panelWidths[i]);
        // The texts read left to right, a little off the window's edges.
        statusPanels_[i]->setLayoutDirection(Qt::LeftToRight);
        statusPanels_[i]->setContentsMargins(5, 0, 5, 0);
        StatusBar1->addWidget(statusPanels_[i]);
    }

    setTabOrder(ComboBox_YanChi, Button_YanChi);
    setTabOrder(Button_YanChi, Button_Control);
    setTabOrder(Button_Control, Button_Close);

    connect(Button_YanChi, &QPushButton::clicked, this, guarded([this] { Button_YanChiClick(); }));
    connect(Button_Control, &QPushButton::clicked, this,
            guarded([this] { Button_ControlClick(); }));
    connect(Button_Close, &QPushButton::clicked, this, guarded([this] { Button_CloseClick(); }));

    Timer1.setInterval(1000);
    Timer_Ring.setInterval(1000);
    // The shake begins 300 ms after this timer is started, and being single-shot it fires once for
    // each start. The moves themselves are paced by shakeTimer_.
    Timer_DouDong.setInterval(300);
    Timer_DouDong.setSingleShot(true);
    shakeTimer_.setInterval(ShakeMoveMs);
    connect(&Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(&Timer_Ring, &QTimer::timeout, this, guarded([this] { Timer_RingTimer(); }));
    connect(&Timer_DouDong, &QTimer::timeout, this, guarded([this] { Timer_DouDongTimer(); }));
    connect(&shakeTimer_, &QTimer::timeout, this, guarded([this] { shakeStep(); }));

    // A first place from the geometry known before the window is shown; FormShow does it again
    // once the frame's real size can be had.
    centre();

    // FormCreate: the volume of this window's ringtone, and the vendor's page.
    volume_ = readIntegerSetting(services_.config, Setting::Volume);
    loadGuidePage();
}

TForm2::~TForm2() {
    // Disconnecting must come first, because abort() emits finished() and would call
    // guidePageFinished on a window being destroyed. FormClose does the same on a normal close;
    // this covers a window destroyed without one.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

// An index out of range gives the nearer panel: -1 the first, 7 the second.
QLabel* TForm2::statusPanel(int index) const {
    return statusPanels_[std::clamp(index, 0, 1)];
}

// Call this before the window is shown, since FormShow replaces an invalid AlarmTime with the
// current time. The music path is kept even if nothing is played, so that a snoozed silent alarm
// still carries it.
void TForm2::setAlarm(const QString& Title, const QDateTime& AlarmTime, const QString& Content,
                      int AlarmBetween, const QString& Music) {
    alarmMoment_ = AlarmTime;
    Label_AlarmTime->setText(AlarmTime.isValid() ? alarmTimeText(AlarmTime.time()) : QString());
    setWindowTitle(Title);
    Memo1->setPlainText(Content);
    setRingMode(AlarmBetween);
    musicPath_ = Music;
}

// For an interval the mode is the number of minutes between rings: 5 gives a countdown of 300
// seconds. The product is also formed for the special modes, but Timer_RingTimer reads it for
// intervals alone. The cast comes before the multiplication so that a large value cannot overflow
// int.
void TForm2::setRingMode(int AlarmBetween) {
    ringMode_ = AlarmBetween;
    secondsToNextRing_ = qint64(AlarmBetween) * 60;
}

// Needs the title, the extras and the volume in place beforehand: the title names the stream, and
// the extras decide the fade. stream_ keeps the number of the opened stream, by which the window
// later tells whether the channel still plays its ringtone.
void TForm2::PlayMusic(const QString& MusicPath) {
    RingtoneChannel& channel = services_.ringtone;
    musicPath_ = MusicPath;
    // The desktop's mixer lists the ringtone by the alarm's title.
    channel.setMediaName(windowTitle());
    // Opening a stream stops and frees the one before, whichever window started it.
    stream_ = channel.openFile(MusicPath);
    // Zero means the file could not be opened; the built-in ringtone then stands in, if the
    // services provide one.
    if (stream_ == 0 && services_.builtInRingtone)
        stream_ = channel.openMemory(services_.builtInRingtone());
    if (extras_.fadeInSeconds > 0)
        channel.fadeIn(extras_.fadeInSeconds * 1000);
    channel.play(true);
    channel.setVolume(clampToSetting(Setting::Volume, volume_) / 100.0);
    askHearing();
}

// Asks whether the ringtone can be heard, and with RingUnmute set also to raise the output. A
// window asks for the raise once at most and notes it in holdsRaise_, so that FormClose gives back
// exactly one, even if the setting was switched off in between.
void TForm2::askHearing() {
    if (!services_.checkHearing)
        return;
    const bool raise = readBoolSetting(services_.config, Setting::RingUnmute);
    if (raise && !holdsRaise_)
        holdsRaise_ = true;
    else if (raise)
        return; // this window's ringing holds the output raised already
    services_.checkHearing(this, raise, clampToSetting(Setting::Volume, volume_),
                           [this](const QString& note) { showSilence(note); });
}

// Takes the answer to askHearing. The note is stored because Timer_RingTimer rewrites the panel
// each second and has to put it back; an empty note ends that. An answer that comes after closing
// changes nothing on screen.
void TForm2::showSilence(const QString& note) {
    silenceNote_ = note;
    if (note.isEmpty() || closed_)
        return;
    statusPanels_[1]->setText(note);
    statusPanels_[1]->setToolTip(note);
    // The desktop notification goes out once per window, however many notes arrive; the panel
    // follows each of them.
    if (!silenceTold_ && services_.notify) {
        silenceTold_ = true;
        services_.notify(windowTitle(), note);
    }
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, so that one is let through. With
    // Ctrl, Alt or Shift held the key goes on to QDialog.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Return does what the focused button says; elsewhere it does nothing.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->window() == this && button->isEnabled()) {
            // The click may close the window, but its deletion is deferred, so the lines after it
            // still run on a live object.
            button->click();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. shown_ keeps a later hide and show from running FormShow, and thus starting the
    // timers, a second time.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow();
    }
}

// Moves the window 28 pixels right and down until it no longer stands on an open one. With one
// alarm at (700, 400), a second centred there goes to (728, 428) and a third to (756, 456).
QPoint cascadedPlace(QPoint centred, QSize frame, QRect area, const QList<QPoint>& open) {
    constexpr int Step = 28;
    // Within this distance a window stands where another one does (a shaking one moves a little).
    constexpr int Near = 8;
    // Both distances must be small: a window 5 pixels to the right but 28 below does not count as
    // standing in the same place.
    const auto taken = [&](QPoint at) {
        for (const QPoint& other : open)
            if (std::abs(other.x() - at.x()) <= Near && std::abs(other.y() - at.y()) <= Near)
                return true;
        return false;
    };
    QPoint at = centred;
    // One try more than there are open windows bounds the search, so it ends even where the screen
    // is too small to offer a free place; the last place tried is then used.
    for (qsizetype i = 0; i <= open.size() && taken(at); ++i) {
        at += QPoint(Step, Step);
        // QRect::right() and bottom() name the last pixel inside, hence the + 1. A frame that
        // would stick out restarts from the top left corner, shifted by 0 to 196 pixels depending
        // on the try.
        if (at.x() + frame.width() > area.right() + 1 ||
            at.y() + frame.height() > area.bottom() + 1)
            at = area.topLeft() + QPoint(Step, Step) * int(i % 8);
    }
    return at;
}

void TForm2::centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    QList<QPoint> open;
    // A shaking window counts at the place it will return to, not where it happens to be at this
    // moment.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<TForm2*>(widget);
            other && other != this && other->isVisible())
            open << (other->shaking() ? other->shakeOrigin_ : other->pos());
    move(cascadedPlace(frame.topLeft(), frame.size(), screen->availableGeometry(), open));
}

// Runs once, from the first show event, so the title, time and ring mode must be set by then.
// Timer1 is started only if closing by itself is enabled now; enabling it later does not reach a
// window already open.
void TForm2::FormShow() {
    // Centred on the desktop now that the frame is known; kept above other windows by its flags.
    centre();
    if (!alarmMoment_.isValid())
        alarmMoment_ = services_.clock.now();
    services_.trayBlinker.setRinging(this, !paused_);
    if (readBoolSetting(services_.config, Setting::DouDong))
        Timer_DouDong.start();
    Timer_Ring.start();
    if (readIntegerSetting(services_.config, Setting::CloseForm) != NeverClose)
        Timer1.start();
}

// Runs each second: first the ringing for the mode, then the silence note over it, then the
// elapsed time and the clock. The order matters, as the note has to replace the text the mode has
// just written.
void TForm2::Timer_RingTimer() {
    RingtoneChannel& channel = services_.ringtone;
    if (ringMode_ == RingContinuous) {
        statusPanels_[1]->setText(QStringLiteral("系统将不间断响铃直至您关闭"));
        if (!channel.isActive())
            channel.play(true);
    } else if (ringMode_ == RingOnce) {
        statusPanels_[1]->setText(QStringLiteral("系统按照您的设置只播放一次铃声"));
        // With the timer stopped, the elapsed time and the clock in the status bar stand still
        // from here on.
        if (!channel.isActive())
            Timer_Ring.stop(); // the labels below are set this once more
    } else if (ringMode_ != RingSilent) {
        // With an interval of 5 the first tick shows 299 and the 300th shows 0. The 301st rings,
        // reloads 300 and shows 299 again, so later rings follow every 300 ticks.
        if (secondsToNextRing_ == 0) {
            secondsToNextRing_ = qint64(ringMode_) * 60;
            // The fade is applied only while the channel holds this window's stream; a newer alarm
            // may have taken it over.
            if (extras_.fadeInSeconds > 0 && stream_ != 0 && channel.currentStream() == stream_)
                channel.fadeIn(extras_.fadeInSeconds * 1000);
            channel.play(false);
            Timer_DouDong.start();
        }
        --secondsToNextRing_;
        statusPanels_[1]->setText(QStringLiteral("系统将在%1秒后再次响铃").arg(secondsToNextRing_));
    }
    // A ringtone nobody hears is not said to ring.
    if (!silenceNote_.isEmpty() && ringMode_ != RingSilent)
        statusPanels_[1]->setText(silenceNote_);

    const QDateTime now = services_.clock.now();
    if (!alarmMoment_.isValid())
        alarmMoment_ = now;
    // The absolute value keeps the text positive if the clock is set back behind the alarm's time.
    // 125400 ms become 125 seconds, shown as 2 minutes 5 seconds.
    const qint64 elapsed = qAbs(alarmMoment_.msecsTo(now)) / 1000;
    Label_HaveBeen->setText(QStringLiteral("%1分%2秒").arg(elapsed / 60).arg(elapsed % 60));
    statusPanels_[0]->setText(QStringLiteral("现在是：") +
                              now.toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")));
}

void TForm2::Timer_DouDongTimer() {
    Timer_DouDong.stop();
    // A new run started now would take a displaced position as its origin and leave the window
    // there.
    if (shakeTimer_.isActive())
        return; // a run is under way and ends where it started
    shakeOrigin_ = pos();
    shakeStep_ = 0;
    shakeTimer_.start();
    // The first move is made at once instead of after 17 ms.
    shakeStep();
}

void TForm2::shakeStep() {
    // Moves 0 to 19 are made by the first 20 calls; the 21st only stops the timer, about 340 ms
    // after the start.
    if (shakeStep_ >= ShakeMoves) {
        shakeTimer_.stop(); // the wait after the last move is over
        return;
    }
    if (shakeStep_ % 4 == 0)
        update();
    // Places are counted from the origin and not from the current position, so rounding or a lost
    // move cannot add up. A window dragged during the run jumps back.
    move(shakeOrigin_ + ShakeOffsets[shakeStep_ % 4]);
    ++shakeStep_;
}

// The caption names what the next click will do. Timer1 is not touched, so a paused window still
// closes itself on time.
void TForm2::Button_ControlClick() {
    RingtoneChannel& channel = services_.ringtone;
    if (!paused_) {
        channel.pause();
        Button_Control->setText(QStringLiteral("继续响铃(&P)"));
        paused_ = true;
        services_.trayBlinker.setRinging(this, false);
    } else {
        channel.play(false);
        Button_Control->setText(QStringLiteral("暂停响铃(&P)"));
        paused_ = false;
        services_.trayBlinker.setRinging(this, true);
    }
}

void TForm2::Button_CloseClick() {
    close();
}

// Counts seconds since the window was shown: a setting of 2 closes it on the 120th tick. The
// setting is read again on each tick, so a changed number of minutes also applies to open windows.
void TForm2::Timer1Timer() {
    ++autoCloseCounter_;
    const int minutes = readIntegerSetting(services_.config, Setting::CloseForm);
    if (minutes != NeverClose && qint64(minutes) * 60 <= autoCloseCounter_) {
        Timer1.stop();
        close();
    }
}

// The row holds what SnoozeWork needs to open the alarm anew. Time stays the moment of the
// original alarm, so the elapsed time in the next window counts on from there and does not
// restart.
void TForm2::Button_YanChiClick() {
    SnoozeRow row;
    row.Title = windowTitle();
    row.Time = alarmMoment_;
    row.Cycle = ringMode_;
    row.Content = Memo1->toPlainText();
    row.Music = musicPath_;
    row.Sec = SnoozeQueue::snoozeSeconds(ComboBox_YanChi->currentText());
    row.extras = extras_;
    services_.snoozeQueue.append(std::move(row));
    close();
}

void TForm2::closeEvent(QCloseEvent* event) {
    // closed_ is set before the cleanup, so a second close event skips it and late hearing notes
    // are dropped.
    if (!closed_) {
        closed_ = true;
        runGuarded([this] { FormClose(); });
    }
    event->accept();
}

void TForm2::FormClose() {
    Timer_Ring.stop();
    Timer1.stop();
    Timer_DouDong.stop();
    // Stopped halfway, the window would stand up to 20 pixels off, so it is put back.
    if (shakeTimer_.isActive()) {
        shakeTimer_.stop();
        move(shakeOrigin_);
    }
    // Only this window's own ringtone stops: a newer alarm that took the channel over rings on.
    RingtoneChannel& channel = services_.ringtone;
    if (stream_ != 0 && channel.currentStream() == stream_)
        channel.stop();
    services_.trayBlinker.setRinging(this, false);
    // The flag is cleared whether or not there is a function to call, which keeps the release from
    // happening twice.
    if (holdsRaise_) {
        holdsRaise_ = false;
        if (services_.releaseHearing)
            services_.releaseHearing();
    }
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    EmbeddedWB1->clear();
}

// With no update server configured the window's own page appears at once, with no note. Otherwise
// the view stays empty until guidePageFinished fills it.
void TForm2::loadGuidePage() {
    const ServerSettings servers = ServerSettings::read(services_.config);
    if (!servers.hasUpdateServer()) {
        showDayPage(QString());
        return;
    }
    QNetworkRequest request(servers.updateUrl(GuidePage));
    // A server that stalls for 30 seconds has its transfer aborted, which also emits finished(),
    // so the view does not wait for ever.
    request.setTransferTimeout(30000);
    reply_ = services_.network.get(request);
    connect(reply_, &QNetworkReply::finished, this, &TForm2::guidePageFinished);
}

void TForm2::guidePageFinished() {
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    // Cleared before anything else so that neither FormClose nor the destructor aborts a reply
    // that is already done. deleteLater lets the reply be read to the end of this function.
    reply_.clear();
    reply->deleteLater();
    // A page the server has is shown as it comes; when the server cannot be reached or has no
    // such page, the window's own page takes its place.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status at all means no HTTP answer came. 200 shows the server's page, 404 the window's
    // own.
    if (status.isValid() && status.toInt() < 400) {
        // Without a stored note changeEvent leaves the view alone, so a new palette does not
        // replace the server's page.
        dayPageNote_.reset();
        EmbeddedWB1->document()->setBaseUrl(reply->url());
        EmbeddedWB1->setHtml(
            decodePage(reply->readAll(),
                       reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1()));
        return;
    }
    showDayPage(OfflineNote);
}

void TForm2::showDayPage(const QString& note) {
    static const DayTable none;
    const DayTable& table = services_.dayTable ? services_.dayTable() : none;
    // The quieter lines halfway to the page's background, the lunar date in a shade of the
    // accent: both legible on a light and on a dark background.
    const QPalette palette = this->palette(); // the page's own is told after the window
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    constexpr float share = 0.6f;
    DayPage::Tones tones;
    // Six tenths text and four tenths background: black on white gives #666666, white on black
    // #999999.
    tones.muted = QColor::fromRgbF(text.redF() * share + base.redF() * (1 - share),
                                   text.greenF() * share + base.greenF() * (1 - share),
                                   text.blueF() * share + base.blueF() * (1 - share))
                      .name();
    tones.accent = base.lightnessF() < 0.5 ? QStringLiteral("#ff9d5c") : QStringLiteral("#a14a16");
    EmbeddedWB1->setHtml(DayPage::build(services_.clock, table).html(note, tones));
    // Stored even when the note is empty: having a value, not its text, tells changeEvent that the
    // window's own page is on view.
    dayPageNote_ = note;
}

void TForm2::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The tones are written into the HTML as fixed colours, so a switch between light and dark
    // needs the page built again.
    if (event->type() == QEvent::PaletteChange && dayPageNote_)
        showDayPage(*dayPageNote_);
}

namespace {
// The window is on screen, painted, before its ringtone starts: opening the audio output can
// take a while (an output opened anew under the alarm's name waits for the last one to end).
void showAtOnce(TForm2& window) {
    // show() runs FormShow before it returns, so the window is placed and its timers started
    // before PlayMusic is called.
    window.show();
    window.repaint();
}
} // namespace

// Opens an alarm that has come due. The title, time and extras go in before the window is shown
// and the music started, as both steps read them. The window deletes itself on closing, so a
// caller must not rely on the returned pointer after that.
TForm2* AlarmWork(AlarmServices& services, const QString& Title, const QDateTime& AlarmTime,
                  int SpeakTimeBool, int AlarmBetween, const QString& Content, const QString& Music,
                  const AlarmExtras& extras) {
    auto* window = new TForm2(services);
    window->setAlarm(Title, AlarmTime, Content, AlarmBetween, Music);
    window->setExtras(extras);
    showAtOnce(*window);
    if (AlarmBetween != TForm2::RingSilent)
        window->PlayMusic(Music);
    if (SpeakTimeBool == 1 && services.speakTime)
        services.speakTime(AlarmTime);
    // The second argument is true only if the time is being spoken as well, so the reader knows
    // that another announcement was started just before.
    if (extras.speakText && services.readAloud)
        services.readAloud(Content, SpeakTimeBool == 1 && services.speakTime != nullptr);
    return window;
}

// The counterpart of Button_YanChiClick: opens a new window from the stored row. Unlike AlarmWork
// it does not speak the time, which is why readAloud gets false.
TForm2* SnoozeWork(AlarmServices& services, const SnoozeRow& row) {
    auto* window = new TForm2(services);
    window->setAlarm(row.Title, row.Time, row.Content, row.Cycle, row.Music);
    window->setExtras(row.extras);
    showAtOnce(*window);
    if (window->ringMode() != TForm2::RingSilent)
        window->PlayMusic(row.Music);
    if (row.extras.speakText && services.readAloud)
        services.readAloud(row.Content, false);
    return window;
}

void connectSnoozeQueue(AlarmServices& services) {
    // The opener keeps a reference to services, which must therefore live as long as the queue may
    // call it. The window it opens is not kept here, since it frees itself on closing.
    services.snoozeQueue.setOpener(
        [&services](const SnoozeRow& row) { SnoozeWork(services, row); });
}

} // namespace velmora
