// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TrayTip.h"

#include "platform/WindowState.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace velmora {

namespace {

const char* const CloseTag = "Tag";

} // namespace

TForm11::TForm11(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      Label1(new QLabel(this)), Label2(new QLabel(this)) {
    setObjectName(QStringLiteral("TForm11"));
    // A tip only tells: it never takes the keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("报时"));
    setFixedSize(ClientWidth, ClientHeight);
    // A tip window never ends the program when it closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* label : {Label1, Label2}) {
        label->setFont(font);
        label->setProperty(CloseTag, 0);
    }
    Label1->setGeometry(8, 8, ClientWidth - 16, 20);
    Label2->setGeometry(8, 31, ClientWidth - 16, 20);

    Timer1.setInterval(CountdownInterval);
    Timer2.setInterval(SlideInterval);
    Timer3.setInterval(SlideInterval);
    connect(&Timer1, &QTimer::timeout, this, &TForm11::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TForm11::Timer2Timer);
    connect(&Timer3, &QTimer::timeout, this, &TForm11::Timer3Timer);

    // Just below the bottom of the work area, at its right.
    const QRect area = workArea();
    move(area.x() + area.width() - outerWidth() - 15, area.y() + area.height());
}

QRect TForm11::workArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

int TForm11::label1Tag() const {
    return Label1->property(CloseTag).toInt();
}

int TForm11::outerHeight() const {
    return frameGeometry().height();
}
int TForm11::outerWidth() const {
    return frameGeometry().width();
}

void TForm11::slideTo(int top) {
    move(x(), top);
}

void TForm11::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // No taskbar or pager entry; it stays on top by its window flags.
    keepOffTaskbar(windowHandle());
    countdown_ = CountdownStart;
    Timer3.start();
    Timer1.start();
}

void TForm11::Timer3Timer() {
    const QRect area = workArea();
    if (area.y() + area.height() - outerHeight() - 12 >= y()) {
        Timer3.stop();
        if (Tag == 1)
            emit SpeakTime();
    }
    slideTo(y() - SlideStep);
}

void TForm11::Timer1Timer() {
    if (countdown_ == 0) {
        Timer2.start();
        Timer1.stop();
    }
    --countdown_;
}

void TForm11::Timer2Timer() {
    const QRect area = workArea();
    if (y() >= area.y() + area.height() + 20) {
        Timer2.stop();
        Label1->setProperty(CloseTag, 1);
        close();
    }
    slideTo(y() + SlideStep);
}

void TForm11::closeEvent(QCloseEvent* event) {
    if (label1Tag() == 1) {
        Timer1.stop();
        Timer2.stop();
        Timer3.stop();
        event->accept();
        deleteLater();
        return;
    }
    // Closed by the user: slide out first. A slide-in still under way ends here, or the two
    // slides would hold the window in place between them.
    event->ignore();
    Timer3.stop();
    Timer2.start();
}

TForm11* announce(const Announcement& announcement, int way, const std::function<void()>& speak) {
    if (!announcement.due)
        return nullptr;
    if (way == 2) {
        if (speak)
            speak();
        return nullptr;
    }
    if (way != 1 && way != 3)
        return nullptr;

    auto* tip = new TForm11;
    tip->Label1->setText(announcement.text);
    tip->Label2->setText(announcement.runningTime);
    if (way == 3) {
        tip->Tag = 1;
        if (speak)
            QObject::connect(tip, &TForm11::SpeakTime, tip, [speak] { speak(); });
    }
    tip->show();
    return tip;
}

} // namespace velmora
