// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SettingKeys.h"
#include "monitor/widgets/CountdownRecord.h"
#include "platform/Clock.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace velmora {

class IniFile;
class TaskFile;

// The three desktop windows.
enum class DesktopWidget { TableClock, CountDown, NumClock };

// Where a desktop window keeps its settings (their defaults are the settings schema's) and how
// its stored position is checked.
struct DesktopPlacement {
    Setting open;
    Setting allTop;
    Setting fixed;
    Setting left; // reset to its default when out of place
    Setting top;
    int leftMaxFromRight; // left is reset when > screen width − this …
    int leftMin;          // … or < this
    int topMaxFromBottom; // top is reset when > screen height − this …
    int topMin;           // … or < this
    int topReset;
};
extern const DesktopPlacement TableClockPlacement;
extern const DesktopPlacement NumClockPlacement;
extern const DesktopPlacement CountDownPlacement;

// A stored position checked against the primary screen: a value beyond either limit (strictly)
// is replaced by its reset value.
QPoint checkedPosition(const DesktopPlacement& place, QSize screen, int left, int top);

// Shows a desktop window's settings dialog (made with the window as its parent): centred on the
// screen, modal to that window alone, so that an alarm or any other window of the monitor stays
// usable while it is open; it is deleted when closed, and with the window.
void showSettingsDialog(QWidget* dialog);

// The pixels of `shape` that are at least half opaque.
QRegion opaqueRegion(const QImage& shape);

// What the desktop windows need of the monitor.
class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    virtual const Clock& clock() const = 0;
    virtual IniFile& config() = 0;
    // The task file, as the main window holds it.
    virtual TaskFile& taskFile() = 0;
    virtual void AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                           int AlarmBetween, const QString& Content, const QString& Music) = 0;
    // Starts the manager program unless its window exists.
    virtual void startManager() = 0;
    // The window hid itself (open is written): its tray item loses its mark, and the balloon
    // tells how to get it back.
    virtual void widgetHidden(DesktopWidget which) = 0;
    // Replaces the open window by a new one, which reads its settings afresh.
    virtual void recreate(DesktopWidget which) = 0;
    // The primary screen's size.
    virtual QSize screenSize() const;
    // The primary screen's work area (without the desktop's panels).
    virtual QRect workArea() const;
    // Whether windows can be see-through per pixel and translucent as a whole.
    virtual bool compositing() const;

    // The countdown last read from the task file, kept across countdown windows; `found` once
    // one was read (never cleared while the program runs).
    struct CountdownMemory {
        CountdownRecord record;
        bool found = false;
    };
    CountdownMemory countdownMemory;
};

// What the three desktop windows share: no frame and no taskbar entry, the key colour
// see-through (clicks go through it), the stored position, drag to move, the lock, the topmost
// switch, hide, and the start of the manager program.
class DesktopWindow : public QWidget {
    Q_OBJECT

public:
    DesktopWindow(WidgetHost& host, DesktopWidget which, const DesktopPlacement& place,
                  const QString& caption, QSize clientSize);

    DesktopWidget which() const { return which_; }
    const DesktopPlacement& placement() const { return place_; }
    WidgetHost& host() { return host_; }

    // Set-up at creation: topmost when AllTop says so, the item captions.
    void FormCreate();
    // Places the window from its settings and shows it.
    void FormShow();

    // The shared menu items.
    void topmostClick();
    void fixClick();
    void hideClick();
    void mainClick();

    QMenu* const PopupMenu;
    QAction* topmostItem() const { return topmost_; }
    QAction* fixItem() const { return fix_; }
    QAction* hideItem() const { return hide_; }
    QAction* mainItem() const { return main_; }

    // Whether the window draws with per-pixel alpha (else it is cut by a window shape).
    bool perPixelAlpha() const { return perPixelAlpha_; }

protected:
    // Makes the menu in the window's order; the shared items are created by the caller through
    // addShared(), the window's own ones by itself.
    QAction* addItem(const QString& caption);
    void addTopmost(const QString& caption = QStringLiteral("置顶"));
    void addFix();
    void addHide(const QString& caption);
    void addMain();
    // The see-through parts are where `shape` is (mostly) transparent; they let clicks through.
    void setShape(const QImage& shape);
    // Window-specific steps of showing, after the position (default: nothing).
    virtual void showMore() {}
    // The window's own double-click action (default: nothing).
    virtual void doubleClicked() {}

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool readBool(Setting setting) const;
    void makeTopmost();
    // Gives the native window, once it exists, the input shape of the opaque pixels.
    void applyInputShape();

    WidgetHost& host_;
    DesktopWidget which_;
    const DesktopPlacement& place_;
    bool perPixelAlpha_ = false;
    QRegion inputRegion_;  // where the window takes clicks: its opaque pixels
    WId shapedWindow_ = 0; // the native window that was given that input shape last
    QAction* topmost_ = nullptr;
    QAction* fix_ = nullptr;
    QAction* hide_ = nullptr;
    QAction* main_ = nullptr;
    // The drag: where the press was, relative to the window, while the left button is held.
    std::optional<QPoint> press_;
    bool moved_ = false;
};

} // namespace velmora
