// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/ProofTime.h"

#include "monitor/ErrorHandler.h"
#include "monitor/Skin.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace velmora {
namespace {

const QString Caption = QStringLiteral("校对时间");
// The application's style sheet sets every widget's font; the labels' own type takes precedence.
// The colour is the desktop's window text, legible in light and dark schemes.
const QString LabelStyle =
    QStringLiteral("font-family: \"微软雅黑\", \"WenQuanYi Micro Hei\"; font-size: 12px;");

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(LabelStyle);
    label->setGeometry(geometry);
    return label;
}

QComboBox* makeServerBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ComboBox"));
    box->setEditable(true);
    // A server typed in is used as it is and never joins the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(timeServerList());
    box->setCurrentIndex(0);
    box->setGeometry(100, 12, 288, 26);
    return box;
}

QFrame* makePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("sPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(16, 46, 372, 66);
    return panel;
}

} // namespace

TForm5::TForm5(const Clock& clock, SystemClockSetter* setter, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      sLabel1(makeLabel(this, "sLabel1", QStringLiteral("服务器地址："), {16, 16, 80, 18})),
      ComboBox(makeServerBox(this)), sPanel1(makePanel(this)),
      sLabel2(makeLabel(sPanel1, "sLabel2", QStringLiteral("网络时间："), {10, 3, 352, 18})),
      sLabel3(makeLabel(sPanel1, "sLabel3", QStringLiteral("本地时间："), {10, 23, 352, 18})),
      sLabel4(makeLabel(sPanel1, "sLabel4", QStringLiteral("相差时间："), {10, 43, 352, 18})),
      sButton1(makeButton(this, "sButton1", QStringLiteral("获取时间"), {84, 120, 96, 26})),
      sButton2(makeButton(this, "sButton2", QStringLiteral("校对时间"), {188, 120, 96, 26})),
      sButton3(makeButton(this, "sButton3", QStringLiteral("退出"), {292, 120, 96, 26})),
      clock_(clock), client_(new TimeClient(clock, this)),
      setter_(setter ? setter : new SystemClockSetter(this)) {
    setter_->setParent(this);
    setObjectName(QStringLiteral("TForm5"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setFixedSize(404, 153);

    connect(sButton1, &QPushButton::clicked, this, guarded([this] { sButton1Click(); }));
    connect(sButton2, &QPushButton::clicked, this, guarded([this] { sButton2Click(); }));
    connect(sButton3, &QPushButton::clicked, this, guarded([this] { sButton3Click(); }));
    connect(client_, &TimeClient::finished, this, [this](const TimeQueryResult& result) {
        if (auto then = std::exchange(answered_, {}))
            then(result);
    });
    connect(setter_, &SystemClockSetter::finished, this, [this](const SetClockResult& result) {
        if (auto then = std::exchange(set_, {}))
            then(result);
    });
}

void TForm5::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_ || event->spontaneous())
        return;
    placed_ = true;
    // Centred on the desktop, frame included.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize outer = frameGeometry().size();
        move(screen->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
}

void TForm5::showBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    if (messageBoxHook) {
        messageBoxHook(icon, caption, text);
        return;
    }
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

std::optional<QString> TForm5::server() {
    const QString text = ComboBox->currentText();
    if (text.isEmpty()) {
        showBox(QMessageBox::Question, QStringLiteral("警告"),
                QStringLiteral("服务器地址不能为空！"));
        return std::nullopt;
    }
    return text;
}

void TForm5::setWorking(bool working) {
    working_ = working;
    // One operation at a time; the window stays open to be moved or closed meanwhile.
    sButton1->setEnabled(!working);
    sButton2->setEnabled(!working);
}

void TForm5::ask(const QString& server, std::function<void(const TimeQueryResult&)> then) {
    answered_ = std::move(then);
    client_->query(server);
}

void TForm5::showResults(const NetworkTime& time) {
    networkTime_ = networkLocalTime(time);
    localTime_ = clock_.now();
    sLabel2->setText(QStringLiteral("网络时间：") + dateTimeText(networkTime_));
    sLabel3->setText(QStringLiteral("本地时间：") + dateTimeText(localTime_));
    sLabel4->setText(differenceText(secondsBetween(networkTime_, localTime_)));
}

void TForm5::sButton1Click() {
    const std::optional<QString> text = server();
    if (!text)
        return;
    setWorking(true);
    ask(*text, [this](const TimeQueryResult& result) {
        setWorking(false);
        if (!result.ok) {
            showError(result.error); // the labels keep their texts
            return;
        }
        showResults(result.time);
    });
}

QString TForm5::setClockMessage(const SetClockResult& result) {
    switch (result.outcome) {
    case SetClockOutcome::Set:
        return QStringLiteral("校对时间成功！");
    case SetClockOutcome::AutomaticSync:
        return QStringLiteral(
            "系统已开启自动网络校时，电脑时钟由系统自动保持准确，本次没有修改时钟。\n"
            "如要在这里手动校对，请先关闭自动校时：在系统设置的“日期和时间”中关闭“自动设置时间”，"
            "或在终端中运行 timedatectl set-ntp false。");
    case SetClockOutcome::NotAuthorized:
        return QStringLiteral("没有得到修改系统时间的授权，电脑时钟没有修改。");
    case SetClockOutcome::NoTimeService:
        return QStringLiteral("系统中没有可用的时间服务（systemd-timedated），本程序也无权直接修改"
                              "系统时间，电脑时钟没有修改。");
    case SetClockOutcome::Failed:
        break;
    }
    return QStringLiteral("修改系统时间失败，电脑时钟没有修改：%1").arg(result.detail);
}

void TForm5::sButton2Click() {
    const std::optional<QString> text = server();
    if (!text)
        return;
    const QString host = *text;
    setWorking(true);
    // After the setting (or none): the second query shows the difference as it is now, then
    // whether the clock was set.
    auto compare = [this, host](std::optional<SetClockResult> set) {
        ask(host, [this, set](const TimeQueryResult& result) {
            setWorking(false);
            if (result.ok)
                showResults(result.time);
            else
                showError(result.error);
            if (!set)
                return;
            if (set->outcome == SetClockOutcome::Set)
                showBox(QMessageBox::NoIcon, ApplicationTitle, setClockMessage(*set));
            else
                showBox(QMessageBox::Warning, ApplicationTitle, setClockMessage(*set));
        });
    };
    ask(host, [this, compare](const TimeQueryResult& result) {
        if (!result.ok) {
            setWorking(false);
            showError(result.error); // the labels keep their texts, the clock is untouched
            return;
        }
        if (result.time.zero) {
            compare(std::nullopt); // no time known: the clock stays as it is
            return;
        }
        set_ = compare;
        setter_->setTime([answer = result] {
            return answer.time.utcMs * 1000 + answer.answer.nsecsElapsed() / 1000;
        });
    });
}

TForm5* openProofTime(const Clock& clock) {
    auto* window = new TForm5(clock);
    window->show();
    return window;
}

} // namespace velmora
