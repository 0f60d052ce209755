// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/widgets/CountDown.h"
#include "monitor/widgets/DesktopWindow.h"
#include "monitor/widgets/NumClock.h"
#include "monitor/widgets/TableClock.h"

#include <QObject>
#include <QPointer>

namespace velmora {

class TaskActions;
class TrayMenu;
class TrayMenuHost;

// The three desktop windows, at most one of each, with the tray items that show which exist:
// opened at start-up and on the manager's notification by their `open` flags, and toggled from
// the tray menu.
class DesktopWidgets : public QObject, public WidgetHost {
    Q_OBJECT

public:
    // `host` and `actions` are the main window; `menu` carries the items N9, N12 and N10 and
    // gets their handlers here.
    DesktopWidgets(TrayMenuHost& host, TaskActions& actions, TrayMenu& menu,
                   QObject* parent = nullptr);
    ~DesktopWidgets() override;

    TForm6* Form6() const { return form6_; }
    TForm7* Form7() const { return form7_; }
    TForm9* Form9() const { return form9_; }
    QWidget* window(DesktopWidget which) const;

    // Opens each window whose `open` flag (default true) is set.
    void openAtStart();
    // Makes the open windows follow their `open` flags: opens the missing ones whose flag is
    // set, closes the open ones whose flag is cleared.
    void reconcile();
    // The task file changed: an open countdown that shows no desktop countdown of its own
    // (the manager's next countdown task, or the default) reads it afresh.
    void tasksChanged();
    // The tray toggles.
    void N9Click() { toggle(DesktopWidget::TableClock); }
    void N12Click() { toggle(DesktopWidget::NumClock); }
    void N10Click() { toggle(DesktopWidget::CountDown); }

    // WidgetHost
    const Clock& clock() const override;
    IniFile& config() override;
    TaskFile& taskFile() override;
    void AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                   int AlarmBetween, const QString& Content, const QString& Music) override;
    void startManager() override;
    void widgetHidden(DesktopWidget which) override;
    void recreate(DesktopWidget which) override;

private:
    QAction* item(DesktopWidget which) const;
    const DesktopPlacement& placement(DesktopWidget which) const;
    bool openFlag(DesktopWidget which) const;
    void open(DesktopWidget which);
    void close(DesktopWidget which);
    void toggle(DesktopWidget which);
    // Creates and shows a window; the reference names it.
    void create(DesktopWidget which);

    TrayMenuHost& host_;
    TaskActions& actions_;
    TrayMenu& menu_;
    QPointer<TForm6> form6_;
    QPointer<TForm7> form7_;
    QPointer<TForm9> form9_;
};

} // namespace velmora
