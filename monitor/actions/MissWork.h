// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/IniFile.h"
#include "platform/Clock.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTreeView;

namespace velmora {

class MissedRows;

// The missed-tasks window: one row per task that start-up found missed. "我知道了" marks the
// selected task as handled today in Log.ini and removes its row; "我都知道了" marks every listed
// task and closes the window, which is the only way to close it. Closing destroys the window.
// The list holds what each row needs in a few words (its texts, day and second) and makes the
// texts of the cells when the view asks for them, so that a hundred thousand rows stay small.
class TForm4 : public QDialog {
    Q_OBJECT

public:
    // The list's columns; the last one holds the task's GUID and is never shown.
    enum Column { TitleColumn, DateColumn, TimeColumn, ContentColumn, GuidColumn, ColumnCount };

    // Shows the warning box (text, caption; warning icon, OK) on behalf of `parent`. Replaceable
    // so that tests need not answer a modal box; an empty function shows nothing.
    using WarningBox =
        std::function<void(QWidget* parent, const QString& text, const QString& caption)>;
    static WarningBox warningBox;

    TForm4(IniFile& logIni, const Clock& clock, QWidget* parent = nullptr);

    // Adds one row. LeiXing is the task element's name; WorkDate and WorkTime are serials as
    // the task file writes them (days; the fraction is the time of day) of the latest occurrence
    // missed, and `times` says how many were missed ("已错过 3 次" when more than one). A task has
    // one row: a later occurrence of a task listed already takes its row's place, counting both.
    // `markDay`, when given, is the day whose handled mark acknowledging the row writes (an
    // occurrence of an earlier day than the one it was found on); else it is the day of the
    // acknowledgement.
    void MissList(const QString& LeiXing, const QString& Title, const QString& Content,
                  const QString& WorkDate, const QString& WorkTime, const QString& GUID,
                  int times = 1, const QDate& markDay = {});
    // Many rows at once, in order, as MissList() one after the other: the list takes them in one
    // insertion and fits its columns once, so that thousands of rows cost thousands of times one.
    struct Row {
        QString LeiXing, Title, Content, WorkDate, WorkTime, GUID;
        int times = 1;
        QDate markDay;
    };
    void MissList(const std::vector<Row>& rows);
    int rowCount() const;
    // Whether a row for this occurrence (GUID, serials as for MissList) is listed already; a
    // look-up, not a walk over the rows.
    bool lists(const QString& GUID, const QString& WorkDate, const QString& WorkTime) const;
    // How often the columns have been fitted to the rows so far.
    int columnFits() const { return columnFits_; }

    // The caption of a task type in the title column, empty for an unknown type.
    static QString typeCaption(const QString& leiXing);

    // Event handlers.
    void ListView_MissWorkClick();
    void Button_KnowClick();
    void Button_AllKnowClick();

    // The rows, through the list's model: the cells' display texts and, for the title and the
    // content, the same text as their tooltip.
    QTreeView* const ListView_MissWork;
    QPushButton* const Button_Know;
    QPushButton* const Button_AllKnow;
    // Beside the buttons, the selected row's content (its title when it has none) on two lines,
    // whole where they hold it, else cut in its middle so that its end (a reason) still shows;
    // whole in its tooltip and to a screen reader.
    QLabel* const Label_Whole;
    // What Label_Whole draws.
    QString shownWhole() const;

public slots:
    // Escape would reject a dialog; this window is closed by "我都知道了" only.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormClose(QCloseEvent* event);
    // Gives the title column the width of its longest text, within what the other columns
    // leave, and the content column the rest.
    void fitColumns();
    // Fits the columns once the rows added in this turn of the event loop are in (at once
    // when the window is shown).
    void fitColumnsSoon();
    // The selected row, -1 when none is.
    int selectedRow() const;
    void markHandled(int row);
    // Removes a row as the program's own change, not the user's selection.
    void removeRow(int row);

    IniFile& logIni_;
    const Clock& clock_;
    bool closeAllowed_ = false;
    bool fitPending_ = false;
    int columnFits_ = 0;
    bool quiet_ = false; // rows are being removed: the selection's changes are not the user's
    MissedRows* const rows_;
};

// The missed-tasks window by what it is (the class keeps the original design's name).
using MissedTasksWindow = TForm4;

} // namespace velmora
