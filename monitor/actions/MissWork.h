#pragma once

#include "core/IniFile.h"
#include "platform/Clock.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

class QCloseEvent;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

// The missed-tasks window: one row per task that start-up found missed. "我知道了" marks the
// selected task as handled today in Log.ini and removes its row; "我都知道了" marks every listed
// task and closes the window, which is the only way to close it. Closing destroys the window.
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
    int rowCount() const;
    // Whether a row for this occurrence (GUID, serials as for MissList) is listed already.
    bool lists(const QString& GUID, const QString& WorkDate, const QString& WorkTime) const;

    // The caption of a task type in the title column, empty for an unknown type.
    static QString typeCaption(const QString& leiXing);

    // Event handlers.
    void ListView_MissWorkClick();
    void Button_KnowClick();
    void Button_AllKnowClick();

    QTreeWidget* const ListView_MissWork;
    QPushButton* const Button_Know;
    QPushButton* const Button_AllKnow;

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
    void markHandled(const QTreeWidgetItem* item);

    IniFile& logIni_;
    const Clock& clock_;
    bool closeAllowed_ = false;
};

} // namespace velmora
