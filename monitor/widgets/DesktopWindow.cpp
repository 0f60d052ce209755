// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/DesktopWindow.h"

#include "core/IniFile.h"
#include "core/WindowPlaces.h"
#include "monitor/ErrorHandler.h"
#include "platform/Compositor.h"
#include "platform/InputShape.h"
#include "platform/WindowState.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace velmora {
using S = Setting;

const DesktopPlacement TableClockPlacement{S::TableClockOpen,
                                           S::TableClockAllTop,
                                           S::TableClockFixed,
                                           S::TableClockLeft,
                                           S::TableClockTop,
                                           40,
                                           -100,
                                           50,
                                           -105,
                                           50};
const DesktopPlacement NumClockPlacement{S::NumClockOpen,
                                         S::NumClockAllTop,
                                         S::NumClockFixed,
                                         S::NumClockLeft,
                                         S::NumClockTop,
                                         55,
                                         -140,
                                         50,
                                         -50,
                                         300};
const DesktopPlacement CountDownPlacement{S::TableCountDownOpen,
                                          S::CountDownAllTop,
                                          S::CountDownFixed,
                                          S::CountDownLeft,
                                          S::CountDownTop,
                                          55,
                                          -170,
                                          50,
                                          -50,
                                          230};

QPoint checkedPosition(const DesktopPlacement& place, QSize screen, int left, int top) {
    if (left > screen.width() - place.leftMaxFromRight || left < place.leftMin)
        left = defaultIntegerSetting(place.left, screen.width());
    if (top > screen.height() - place.topMaxFromBottom || top < place.topMin)
        top = place.topReset;
    return {left, top};
}

void showSettingsDialog(QWidget* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    dialog->show();
}

QSize WidgetHost::screenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

QRect WidgetHost::workArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(), screenSize());
}

bool WidgetHost::compositing() const {
    return compositorRunning();
}

DesktopWindow::DesktopWindow(WidgetHost& host, DesktopWidget which, const DesktopPlacement& place,
                             const QString& caption, QSize clientSize)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      PopupMenu(new QMenu(this)), host_(host), which_(which), place_(place) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A widget on the desktop is moved and clicked, never typed into: it takes no keyboard, not
    // when it appears nor when it is clicked (its menu takes the keyboard while it is open).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    perPixelAlpha_ = host_.compositing();
    if (perPixelAlpha_)
        setAttribute(Qt::WA_TranslucentBackground);
}

QAction* DesktopWindow::addItem(const QString& caption) {
    return PopupMenu->addAction(caption);
}

void DesktopWindow::addTopmost(const QString& caption) {
    topmost_ = addItem(caption);
    connect(topmost_, &QAction::triggered, this, guarded([this] { topmostClick(); }));
}

void DesktopWindow::addFix() {
    fix_ = addItem(QStringLiteral("固定"));
    connect(fix_, &QAction::triggered, this, guarded([this] { fixClick(); }));
}

void DesktopWindow::addHide(const QString& caption) {
    hide_ = addItem(caption);
    connect(hide_, &QAction::triggered, this, guarded([this] { hideClick(); }));
}

void DesktopWindow::addMain() {
    main_ = addItem(QStringLiteral("主界面"));
    connect(main_, &QAction::triggered, this, guarded([this] { mainClick(); }));
}

QRegion opaqueRegion(const QImage& shape) {
    const QImage alpha = shape.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < alpha.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= alpha.width(); ++x) {
            const bool solid = x < alpha.width() && qAlpha(line[x]) >= 128;
            if (solid && start < 0)
                start = x;
            else if (!solid && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

void DesktopWindow::setShape(const QImage& shape) {
    // The pixels that are at least half opaque take the clicks, with or without a compositor:
    // beside the face they reach the window below.
    inputRegion_ = opaqueRegion(shape);
    if (!perPixelAlpha_)
        setMask(inputRegion_); // without a compositor the window is cut to them as well
    applyInputShape();
}

void DesktopWindow::applyInputShape() {
    QWindow* window = windowHandle();
    if (inputRegion_.isEmpty() || !window || !window->handle())
        return;
    if (setInputShape(window, inputRegion_))
        shapedWindow_ = window->winId();
}

void DesktopWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No taskbar or pager entry: set on the native window before it is mapped.
    if (!event->spontaneous())
        keepOffTaskbar(windowHandle());
    applyInputShape();
    // The native window may be made anew as it is shown (after a change of the window's flags),
    // and a new one takes input on its whole area: it gets the face's when it first appears.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->handle() &&
        windowHandle()->winId() != shapedWindow_)
        applyInputShape();
    return QWidget::eventFilter(watched, event);
}

bool DesktopWindow::readBool(Setting setting) const {
    return readBoolSetting(host_.config(), setting);
}

void DesktopWindow::makeTopmost() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
}

void DesktopWindow::FormCreate() {
    // A new window is an ordinary one unless AllTop says otherwise.
    if (readBool(place_.allTop)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true); // shown where it belongs, by FormShow
        if (topmost_)
            topmost_->setText(QStringLiteral("取消置顶"));
    }
    if (readBool(place_.fixed) && fix_)
        fix_->setText(QStringLiteral("解除固定"));
}

void DesktopWindow::FormShow() {
    const QSize screen = host_.screenSize();
    IniFile& config = host_.config();
    const auto stored = [&](Setting setting) {
        const SettingKey& key = settingKey(setting);
        return !config.readString(key.section, key.key, QString()).trimmed().isEmpty();
    };
    if (!stored(place_.left) && !stored(place_.top)) {
        // Never placed by the user: beside the manager's window, not over it.
        const WidgetPlaces places = defaultWidgetPlaces(host_.workArea());
        move(which_ == DesktopWidget::TableClock  ? places.tableClock
             : which_ == DesktopWidget::CountDown ? places.countDown
                                                  : places.numClock);
        showMore();
        show();
        return;
    }
    const int left = readIntegerSetting(config, place_.left, screen.width());
    const int top = readIntegerSetting(config, place_.top);
    move(checkedPosition(place_, screen, left, top));
    showMore();
    show();
}

void DesktopWindow::topmostClick() {
    IniFile& config = host_.config();
    if (readBool(place_.allTop)) {
        topmost_->setText(QStringLiteral("置顶"));
        writeBoolSetting(config, place_.allTop, false);
        // Taking the hint away would need the window made anew: a new one comes up ordinary,
        // at the stored position.
        host_.recreate(which_);
    } else {
        topmost_->setText(QStringLiteral("取消置顶"));
        writeBoolSetting(config, place_.allTop, true);
        makeTopmost();
    }
}

void DesktopWindow::fixClick() {
    const bool wasFixed = readBool(place_.fixed);
    writeBoolSetting(host_.config(), place_.fixed, !wasFixed);
    fix_->setText(wasFixed ? QStringLiteral("固定") : QStringLiteral("解除固定"));
}

void DesktopWindow::hideClick() {
    writeBoolSetting(host_.config(), place_.open, false);
    close(); // deleted when control is back in the event loop
    host_.widgetHidden(which_);
}

void DesktopWindow::mainClick() {
    host_.startManager();
}

void DesktopWindow::mousePressEvent(QMouseEvent* event) {
    press_ = event->globalPosition().toPoint() - pos();
    moved_ = false;
    event->accept();
}

void DesktopWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!press_ || !(event->buttons() & Qt::LeftButton) || readBool(place_.fixed))
        return;
    const QPoint to = event->globalPosition().toPoint() - *press_;
    if (to != pos()) {
        move(to);
        moved_ = true;
    }
}

void DesktopWindow::mouseReleaseEvent(QMouseEvent* event) {
    // The position is written once, when the drag ends: a crash mid-drag loses only the drag.
    if (moved_ && !(event->buttons() & Qt::LeftButton)) {
        moved_ = false;
        const SettingKey& left = settingKey(place_.left);
        const SettingKey& top = settingKey(place_.top);
        runGuarded([&] {
            host_.config().writeStrings(
                left.section, {{left.key, QString::number(x())}, {top.key, QString::number(y())}});
        });
    }
    if (!event->buttons())
        press_.reset();
}

void DesktopWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    runGuarded([this] { doubleClicked(); });
}

void DesktopWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Not exec(): a menu item may replace this window, which must not be inside a nested loop.
    PopupMenu->popup(event->globalPos());
}

} // namespace velmora
