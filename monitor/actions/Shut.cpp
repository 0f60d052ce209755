// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Shut.h"

#include "monitor/ErrorHandler.h"
#include "monitor/Skin.h"
#include "monitor/resources/Clips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace velmora {
namespace {

// The countdown's own type, set by style sheets of its own, which take precedence over the
// application's font and style sheet.
const QString LineStyle =
    QStringLiteral("font-family: \"微软雅黑\", \"WenQuanYi Micro Hei\"; font-size: 21px;");
const QString CountStyle = QStringLiteral(
    "color: red; font-family: \"微软雅黑\", \"WenQuanYi Micro Hei\"; font-size: 28px;");

// Room between the count's right edge and the kind's text.
constexpr int KindTextGap = 7;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at,
                  const QString& style = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (!style.isEmpty())
        label->setStyleSheet(style);
    label->move(at);
    label->ensurePolished();
    label->adjustSize();
    return label;
}

struct KindTexts {
    const char* caption;
    const char* text;
};

// By kind 0 to 5; any other value takes the first row's.
constexpr KindTexts Kinds[] = {
    {"定时关机", "秒后关机"}, {"定时强制关机", "秒后强制关机"}, {"定时睡眠", "秒后睡眠"},
    {"定时休眠", "秒后休眠"}, {"定时重启", "秒后重启"},         {"定时注销", "秒后注销"},
};

const KindTexts& kindTexts(int kind) {
    return powerKindFromNumber(kind) ? Kinds[kind] : Kinds[0];
}

} // namespace

QByteArray readVoiceClip(const QString& name) {
    const QString path = voiceClipResource(name);
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TForm3::kindCaption(int LeiXing) {
    return QString::fromUtf8(kindTexts(LeiXing).caption);
}

QString TForm3::kindText(int LeiXing) {
    return QString::fromUtf8(kindTexts(LeiXing).text);
}

QString TForm3::actionName(int LeiXing) {
    return kindText(LeiXing).mid(2); // after "秒后"
}

TForm3::TForm3(ShutServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      Label1(makeLabel(this, "Label1", QStringLiteral("您的电脑将在"), {16, 16}, LineStyle)),
      Label_Count(makeLabel(this, "Label_Count", QStringLiteral("0"),
                            {Label1->x() + Label1->width() + 4, 8}, CountStyle)),
      Label2(makeLabel(this, "Label2", kindText(0), {0, 16}, LineStyle)),
      Label3(makeLabel(this, "Label3", QStringLiteral("请注意保存未保存的文档，避免丢失！"),
                       {16, 56})),
      sButton1(makeButton(this, "sButton1", QStringLiteral("立即执行"), {16, 82, 95, 26})),
      sButton2(makeButton(this, "sButton2", QStringLiteral("延迟1分钟"), {119, 82, 95, 26})),
      sButton3(makeButton(this, "sButton3", QStringLiteral("延迟5分钟"), {222, 82, 95, 26})),
      sButton4(makeButton(this, "sButton4", QStringLiteral("确定"), {67, 114, 95, 26})),
      sButton5(makeButton(this, "sButton5", QStringLiteral("取消任务"), {170, 114, 95, 26})),
      services_(services), counting_(new QObject(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // On top, but the keyboard stays where the user types (Alt+Tab or a click reaches it).
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Enter and Space on the button the keyboard starts on never power anything off, nor hide
    // the countdown: they cancel it.
    sButton5->setDefault(true);
    setWindowTitle(kindCaption(0));
    setFixedSize(333, 146);
    placeKindText();

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sButton2, &QPushButton::clicked, this, guarded([this] { sButton2Click(); }));
    connect(sButton3, &QPushButton::clicked, this, guarded([this] { sButton3Click(); }));
    connect(sButton4, &QPushButton::clicked, this, guarded([this] { sButton4Click(); }));
    connect(sButton5, &QPushButton::clicked, this, guarded([this] { sButton5Click(); }));

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    zeroWait_.setInterval(SpokenZeroWaitMs);
    zeroWait_.setSingleShot(true);
    connect(&zeroWait_, &QTimer::timeout, this, guarded([this] { endMonitorOnce(); }));
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm3::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    event->accept();
}

void TForm3::FormShow() {
    if (shown_)
        return;
    shown_ = true;
    // Centred on the desktop, frame included.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize outer = frameGeometry().size();
        move(screen->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    Timer1.start();
    setWindowTitle(kindCaption(kind_));
    Label2->setText(kindText(kind_));
    Label2->adjustSize();
    // The count is there from the start; the first tick shows it again.
    showCount();
    placeKindText();
    // The focus rests on the safe button.
    sButton5->setFocus();
}

void TForm3::FormClose() {
    // The task is cancelled: the tick goes with the window.
    Timer1.stop();
    delete counting_.data();
}

void TForm3::showAgain() {
    if (done_)
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize outer = frameGeometry().size();
        move(screen->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    showNormal();
    raise();
    activateWindow();
    sButton5->setFocus();
}

void TForm3::showCount() {
    Label_Count->setText(QString::number(count_));
    Label_Count->adjustSize();
}

void TForm3::placeKindText() {
    Label2->move(Label_Count->x() + Label_Count->width() + KindTextGap, Label2->y());
}

void TForm3::Timer1Timer() {
    if (done_)
        return;
    showCount();
    const bool atZero = count_ <= 0;
    if (atZero) {
        Timer1.stop();
        done_ = true;
        delete counting_.data();
        inTick_ = true;
        performAction();
    }
    if (count_ < 11 && speakCountdown_)
        speak(count_);
    placeKindText();
    --count_;
    if (atZero) {
        inTick_ = false;
        if (actionEnd_)
            actionEnded();
    }
}

void TForm3::performAction() {
    const std::optional<PowerKind> kind = powerKindFromNumber(kind_);
    if (!kind) {
        showError(
            QStringLiteral("电源任务的类型 %1 未知（应为 0 到 5），未执行任何操作。").arg(kind_));
        actionEnd_ = ActionEnd{};
        return;
    }
    if (!services_.runPower) {
        actionEnd_ = ActionEnd{};
        return;
    }
    // The window goes at zero; the monitor waits for the command's answer without blocking, and
    // ends only when the system has taken the action, so that no alarm is lost to a power
    // action that never happened.
    hide();
    const QPointer<TForm3> self(this);
    const PowerKind which = *kind;
    services_.runPower(which, [self, which](const PowerOutcome& outcome) {
        if (!self)
            return;
        // After sleep and hibernation the computer wakes up again, and the alarms go on.
        self->actionEnd_ =
            ActionEnd{outcome.ok, outcome.message,
                      outcome.ok && which != PowerKind::Sleep && which != PowerKind::Hibernate};
        if (!self->inTick_)
            self->actionEnded();
    });
}

void TForm3::actionEnded() {
    const ActionEnd end = *actionEnd_;
    if (!end.ok && !end.message.isEmpty())
        showError(QStringLiteral("电源操作未能执行：") + end.message);
    finish(end.endMonitor);
}

void TForm3::speak(qint64 number) {
    if (!services_.loadClip)
        return;
    const QByteArray clip = services_.loadClip(QString::number(number) + QStringLiteral("wav"));
    if (clip.isEmpty())
        return;
    // A number still being spoken is cut off by the next.
    services_.clipPlayer.play(clip);
    if (number == 0)
        spokeZero_ = true;
}

void TForm3::finish(bool endMonitor) {
    if (!endMonitor) {
        close();
        return;
    }
    hide();
    if (!spokeZero_) {
        endMonitorOnce();
        return;
    }
    // The zero is spoken before the monitor ends; a clip that never reports (cut off by another
    // window's) holds it up no longer than the wait.
    connect(&services_.clipPlayer, &ClipPlayer::finished, this,
            guarded([this] { endMonitorOnce(); }));
    zeroWait_.start();
}

void TForm3::endMonitorOnce() {
    if (ended_)
        return;
    ended_ = true;
    zeroWait_.stop();
    disconnect(&services_.clipPlayer, &ClipPlayer::finished, this, nullptr);
    if (services_.endMonitor)
        services_.endMonitor();
    deleteLater();
}

void TForm3::sButton1Click() {
    count_ = 0;
}

void TForm3::sButton2Click() {
    count_ += 60;
}

void TForm3::sButton3Click() {
    count_ += 300;
}

void TForm3::sButton4Click() {
    // Out of the way, but never off the screen, where nothing would lead back to "取消任务".
    int top = 1000;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        top = std::min(top, desktop.bottom() + 1 - frameGeometry().height());
    }
    move(x(), top);
}

void TForm3::sButton5Click() {
    Timer1.stop();
    close();
}

TForm3* ShutWork(ShutServices& services, int SpeakTimeBool, int Ahead, int LeiXing) {
    auto* form = new TForm3(services);
    form->setCount(Ahead);
    form->setKind(LeiXing);
    form->setSpeakCountdown(SpeakTimeBool == 1);
    form->show();
    return form;
}

} // namespace velmora
