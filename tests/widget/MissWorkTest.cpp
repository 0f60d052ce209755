// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/MissWork.h"

#include "LayoutCheck.h"
#include "monitor/ErrorHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A clock that lets a test act right before each reading (to move the time on, or to take the
// Log.ini folder away in the middle of an operation).
class TestClock final : public Clock {
public:
    QDateTime now() const override {
        ++reads;
        if (beforeRead)
            beforeRead(reads);
        return moment;
    }
    QDateTime moment;
    std::function<void(int)> beforeRead;
    mutable int reads = 0;
};

struct Warning {
    QString text;
    QString caption;
};

class MissWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        clock_.moment = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0));
        setErrorSink([this](const QString& text) { errors_ << text; });
        savedWarningBox_ = TForm4::warningBox;
        TForm4::warningBox = [this](QWidget*, const QString& text, const QString& caption) {
            warnings_.push_back({text, caption});
        };
    }
    void TearDown() override {
        delete form_.data();
        setErrorSink({});
        TForm4::warningBox = savedWarningBox_;
    }

    QString logPath() const { return dir_.path() + QStringLiteral("/Log.ini"); }
    QString mark(const QString& section, const QString& guid) const {
        return IniFile(logPath()).readString(section, guid, QString());
    }

    // The window as start-up leaves it: filled, then shown.
    TForm4* open(IniFile& log, const QList<QStringList>& rows) {
        form_ = new TForm4(log, clock_);
        for (const QStringList& r : rows)
            form_->MissList(r[0], r[1], r[2], r[3], r[4], r[5]);
        form_->show();
        return form_;
    }
    TForm4* open(const QList<QStringList>& rows) { return open(log_, rows); }

    QTreeView* list() const { return form_->ListView_MissWork; }
    QModelIndex cell(int row, int column = 0) const { return list()->model()->index(row, column); }
    // What the list shows in a cell, and under the mouse there.
    QString text(int row, int column) const { return cell(row, column).data().toString(); }
    QString toolTip(int row, int column) const {
        return cell(row, column).data(Qt::ToolTipRole).toString();
    }
    int selected() const {
        const QModelIndexList rows = list()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : rows.isEmpty() ? -1 : -2;
    }
    QStringList guids() const {
        QStringList out;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            out << text(row, TForm4::GuidColumn);
        return out;
    }
    void clickRow(int row) {
        const QRect rect = list()->visualRect(cell(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Whether the window has been destroyed (closing deletes it later).
    bool destroyed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form_.isNull();
    }

    static QStringList task(const QString& guid) {
        return {QStringLiteral("Alarm"), QStringLiteral("T") + guid, QString(),
                QStringLiteral("46371"), QStringLiteral("0.375"),    guid};
    }

    QTemporaryDir dir_;
    TestClock clock_;
    IniFile log_{logPath()};
    QPointer<TForm4> form_;
    QStringList errors_;
    std::vector<Warning> warnings_;
    TForm4::WarningBox savedWarningBox_;
};

TEST_F(MissWorkTest, WindowHasItsCaptionSizeColumnsAndButtons) {
    TForm4* form = open({});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("错过的任务"));
    EXPECT_EQ(form->size(), QSize(464, 297));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint})
        EXPECT_FALSE(flags.testFlag(button)) << button;
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));

    QTreeView* view = list();
    EXPECT_EQ(view->size(), QSize(439, 233));
    EXPECT_FALSE(view->rootIsDecorated());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    const QStringList captions = {QStringLiteral("标题"), QStringLiteral("日期"),
                                  QStringLiteral("时间"), QStringLiteral("内容"),
                                  QStringLiteral(" ")};
    // At least as wide as designed; the content takes what the others leave.
    const int widths[] = {115, 80, 60, 100};
    ASSERT_EQ(view->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(view->model()->headerData(column, Qt::Horizontal), captions[column]) << column;
        if (column < 4) {
            EXPECT_GE(view->columnWidth(column), widths[column]) << column;
        }
        EXPECT_EQ(view->isColumnHidden(column), column == 4) << column;
    }
    // The selection keeps its colour when the list loses the focus.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
              view->palette().color(QPalette::Active, QPalette::Highlight));

    EXPECT_EQ(form->Button_Know->text(), QStringLiteral("我知道了(&K)"));
    EXPECT_FALSE(form->Button_Know->isEnabled());
    EXPECT_EQ(form->Button_AllKnow->text(), QStringLiteral("我都知道了(&A)"));
    EXPECT_TRUE(form->Button_AllKnow->isEnabled());
}

TEST_F(MissWorkTest, RowsShowTypeTitleDateTimeContentAndGuidInCallOrder) {
    struct Case {
        const char* leiXing;
        const char* title;
        const char* content;
        const char* workDate;
        const char* workTime;
        const char* first;
        const char* date;
        const char* time;
    };
    // 46371 is 2026-12-15.
    const Case cases[] = {
        {"Alarm", "起床", "该起床了", "46371", "0.375", "[闹钟]起床", "2026-12-15", "09:00:00"},
        {"Shut", "关机", "", "46371", "0.6054166667", "[关机]关机", "2026-12-15", "14:31:48"},
        {"Open", "日报", "/home/u/a.txt", "46371", "46371.5", "[打开]日报", "2026-12-15",
         "12:00:00"},
        // A countdown row comes with empty content.
        {"CountDown", "下班", "", "46371", "0.75", "[倒计时]下班", "2026-12-15", "18:00:00"},
        // A one-time task missed on an earlier day shows its own date.
        {"Alarm", "旧事", "x", "46368", "0.5", "[闹钟]旧事", "2026-12-12", "12:00:00"},
        {"Birthday", "生日", "y", "46371", "0.25", "[]生日", "2026-12-15", "06:00:00"},
        {"alarm", "小写", "", "46371", "0", "[]小写", "2026-12-15", "00:00:00"},
        // Milliseconds are dropped, not rounded up to the next second.
        {"Alarm", "半秒", "", "46371.2", "0.999994212962963", "[闹钟]半秒", "2026-12-15",
         "23:59:59"},
        // Texts that are not numbers leave their cells empty.
        {"Alarm", "坏", "z", "abc", "", "[闹钟]坏", "", ""},
        {"Alarm", "逗号", "z", "46371,5", "0,5", "[闹钟]逗号", "", ""},
    };
    TForm4* form = new TForm4(log_, clock_);
    form_ = form;
    int n = 0;
    for (const Case& c : cases)
        form->MissList(QString::fromUtf8(c.leiXing), QString::fromUtf8(c.title),
                       QString::fromUtf8(c.content), QString::fromUtf8(c.workDate),
                       QString::fromUtf8(c.workTime), QStringLiteral("G%1").arg(n++));
    ASSERT_EQ(form->rowCount(), int(std::size(cases)));
    for (int row = 0; row < form->rowCount(); ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(text(row, 0), QString::fromUtf8(c.first)) << row;
        EXPECT_EQ(text(row, 1), QString::fromUtf8(c.date)) << row;
        EXPECT_EQ(text(row, 2), QString::fromUtf8(c.time)) << row;
        EXPECT_EQ(text(row, 3), QString::fromUtf8(c.content)) << row;
        EXPECT_EQ(text(row, 4), QStringLiteral("G%1").arg(row)) << row;
    }
    EXPECT_FALSE(form->isVisible()); // filled hidden; start-up decides whether to show it
}

TEST_F(MissWorkTest, KnowIsEnabledBySelectingARowByMouseOrKeyboard) {
    TForm4* form = open({task("A"), task("B")});
    EXPECT_FALSE(form->Button_Know->isEnabled());
    clickRow(1);
    EXPECT_TRUE(form->Button_Know->isEnabled());
    EXPECT_EQ(selected(), 1);

    list()->clearSelection();
    EXPECT_FALSE(form->Button_Know->isEnabled());
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_GE(selected(), 0);
    EXPECT_TRUE(form->Button_Know->isEnabled());
}

// Rows added one by one to the window on screen (tasks missed during a sleep) fit the columns
// once for all of them, and the window knows what it lists by look-up, in step with removals.
TEST_F(MissWorkTest, ManyRowsFitTheColumnsOnceAndAreKnownByOccurrence) {
    TForm4* form = open({task("A")});
    const int fitsWhenShown = form->columnFits();
    for (int i = 0; i < 500; ++i)
        form->MissList("Alarm", "早会", "", "46371", "0.375", QStringLiteral("G%1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->columnFits() > fitsWhenShown; }, 2000));
    EXPECT_EQ(form->columnFits(), fitsWhenShown + 1);
    EXPECT_EQ(form->rowCount(), 501);

    EXPECT_TRUE(form->lists("G7", "46371", "0.375"));
    EXPECT_FALSE(form->lists("G7", "46372", "0.375")); // another day's occurrence
    EXPECT_FALSE(form->lists("G7", "46371", "0.5"));
    EXPECT_TRUE(form->lists("A", "46371", "0.375"));
    clickRow(0);
    click(form->Button_Know);
    EXPECT_FALSE(form->lists("A", "46371", "0.375"));
    form->MissList("Alarm", "TA", "", "46371", "0.375", "A");
    EXPECT_TRUE(form->lists("A", "46371", "0.375"));

    // A row out of the middle goes; those after it are still found where they are.
    ASSERT_EQ(text(250, TForm4::GuidColumn), QStringLiteral("G250"));
    list()->setCurrentIndex(cell(250));
    click(form->Button_Know);
    EXPECT_FALSE(form->lists("G250", "46371", "0.375"));
    for (const char* guid : {"G249", "G251", "G499"})
        EXPECT_TRUE(form->lists(guid, "46371", "0.375")) << guid;
    // A later occurrence of a listed task takes its row's place at the end, counting both.
    form->MissList("Alarm", "早会", "", "46372", "0.375", "G300");
    ASSERT_EQ(form->rowCount(), 500);
    EXPECT_EQ(text(499, TForm4::GuidColumn), QStringLiteral("G300"));
    EXPECT_EQ(text(499, TForm4::TitleColumn), QStringLiteral("[闹钟]早会（已错过 2 次）"));
    EXPECT_TRUE(form->lists("G300", "46372", "0.375"));
    EXPECT_TRUE(form->lists("G301", "46371", "0.375"));
    EXPECT_EQ(text(299, TForm4::GuidColumn), QStringLiteral("G301"));
}

TEST_F(MissWorkTest, KnowWithoutSelectionWarnsAndChangesNothing) {
    TForm4* form = open({task("A")});
    form->Button_KnowClick();
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0].text, QStringLiteral("您尚未选择任务！"));
    EXPECT_EQ(warnings_[0].caption, QStringLiteral("出错"));
    EXPECT_EQ(form->rowCount(), 1);
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MissWorkTest, KnowMarksTheSelectedTaskForTodayAndRemovesOnlyItsRow) {
    TForm4* form = open({task("A"), task("B"), task("C")});
    clickRow(1);
    click(form->Button_Know);
    EXPECT_EQ(mark("20261215", "B"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261215", "A"), QString());
    EXPECT_EQ(mark("20261215", "C"), QString());
    EXPECT_EQ(guids(), (QStringList{"A", "C"}));

    // No row is selected after the removal, yet the button stays enabled: another press warns
    // rather than acknowledging a neighbour.
    EXPECT_EQ(selected(), -1);
    EXPECT_TRUE(form->Button_Know->isEnabled());
    click(form->Button_Know);
    EXPECT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(guids(), (QStringList{"A", "C"}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MissWorkTest, AfterTheLastRowTheButtonStaysEnabledAndWarns) {
    TForm4* form = open({task("A")});
    clickRow(0);
    click(form->Button_Know);
    EXPECT_EQ(mark("20261215", "A"), QStringLiteral("1"));
    EXPECT_EQ(form->rowCount(), 0);
    EXPECT_TRUE(form->Button_Know->isEnabled());
    click(form->Button_Know);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0].text, QStringLiteral("您尚未选择任务！"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(destroyed());
}

TEST_F(MissWorkTest, MarkGoesUnderTheDayOfTheClickAlsoAfterMidnight) {
    clock_.moment = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59));
    TForm4* form = open({task("A"), task("B")});
    clickRow(0);
    click(form->Button_Know);
    clock_.moment = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1));
    clickRow(0);
    click(form->Button_Know);
    EXPECT_EQ(mark("20261215", "A"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261215", "B"), QString());
    EXPECT_EQ(mark("20261216", "B"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261216", "A"), QString());
}

TEST_F(MissWorkTest, OneRowPerTaskCountsItsOccurrencesAndMarksAnEarlierDayOnItself) {
    TForm4* form = open({});
    form->MissList("Alarm", "TA", "", "46368", "0.375", "A", 1, QDate(2026, 12, 12));
    // Three more of A, the latest yesterday (found after a sleep); B of the day before.
    form->MissList("Alarm", "TA", "", "46370", "0.375", "A", 3, QDate(2026, 12, 14));
    form->MissList("Alarm", "TB", "", "46369", "0.5", "B", 1, QDate(2026, 12, 13));
    ASSERT_EQ(guids(), (QStringList{"A", "B"}));
    EXPECT_EQ(text(0, TForm4::TitleColumn), QStringLiteral("[闹钟]TA（已错过 4 次）"));
    EXPECT_EQ(text(0, TForm4::DateColumn), QStringLiteral("2026-12-14"));
    EXPECT_EQ(text(1, TForm4::TitleColumn), QStringLiteral("[闹钟]TB"));
    click(form->Button_AllKnow);
    EXPECT_EQ(mark("20261214", "A"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261213", "B"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261215", "A"), QString()); // today's occurrence is still owed
    EXPECT_EQ(mark("20261215", "B"), QString());
    EXPECT_TRUE(destroyed());
}

TEST_F(MissWorkTest, WorksByKeyboardReturnOnARowAndTheButtonsMnemonics) {
    TForm4* form = open({task("A"), task("B"), task("C")});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    list()->setFocus();
    list()->setCurrentIndex(cell(1));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(mark("20261215", "B"), QStringLiteral("1"));
    EXPECT_EQ(guids(), (QStringList{"A", "C"}));
    // Each button has a mnemonic of its own.
    EXPECT_EQ(QKeySequence::mnemonic(form->Button_Know->text()), QKeySequence(Qt::ALT | Qt::Key_K));
    EXPECT_EQ(QKeySequence::mnemonic(form->Button_AllKnow->text()),
              QKeySequence(Qt::ALT | Qt::Key_A));
    form->Button_AllKnow->animateClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !mark("20261215", "C").isEmpty(); }, 2000));
    EXPECT_EQ(mark("20261215", "A"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261215", "C"), QStringLiteral("1"));
    EXPECT_TRUE(destroyed());
}

TEST_F(MissWorkTest, AllKnowMarksEveryRowThenClosesAndDestroysTheWindow) {
    TForm4* form = open({task("A"), task("B"), task("C")});
    click(form->Button_AllKnow);
    for (const char* guid : {"A", "B", "C"})
        EXPECT_EQ(mark("20261215", guid), QStringLiteral("1")) << guid;
    EXPECT_TRUE(destroyed());
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MissWorkTest, AllKnowTakesTheDateAnewForEachRow) {
    clock_.moment = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999));
    clock_.beforeRead = [this](int read) {
        if (read == 2)
            clock_.moment = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0));
    };
    TForm4* form = open({task("A"), task("B")});
    click(form->Button_AllKnow);
    EXPECT_EQ(mark("20261215", "A"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261216", "B"), QStringLiteral("1"));
    EXPECT_EQ(mark("20261215", "B"), QString());
    EXPECT_TRUE(destroyed());
}

TEST_F(MissWorkTest, CloseRequestsAndEscapeAreRefused) {
    TForm4* form = open({task("A")});
    EXPECT_FALSE(form->close());
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(destroyed());
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(MissWorkTest, IsCentredOnTheScreenWhenShown) {
    TForm4* form = open({});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = form->frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(MissWorkTest, FailedWriteOnKnowIsShownAndKeepsTheRow) {
    IniFile unwritable(dir_.path() + QStringLiteral("/missing/Log.ini"));
    TForm4* form = open(unwritable, {task("A")});
    clickRow(0);
    click(form->Button_Know);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("无法写入 ") + unwritable.path()))
        << errors_[0].toStdString();
    EXPECT_EQ(guids(), QStringList{"A"});
    EXPECT_TRUE(form->Button_Know->isEnabled());
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(MissWorkTest, FailedWriteOnAllKnowStopsThereAndKeepsTheWindowOpen) {
    // Right before the second row's mark, Log.ini turns into a folder that cannot be replaced.
    QByteArray written;
    clock_.beforeRead = [&](int read) {
        if (read != 2)
            return;
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::remove(logPath()));
        ASSERT_TRUE(QDir().mkpath(logPath() + QStringLiteral("/keep")));
    };
    TForm4* form = open({task("A"), task("B"), task("C")});
    click(form->Button_AllKnow);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("无法写入 ") + logPath()))
        << errors_[0].toStdString();
    EXPECT_TRUE(written.contains("A=1"));
    EXPECT_FALSE(written.contains("B="));
    EXPECT_EQ(clock_.reads, 2); // the third row was never reached
    EXPECT_FALSE(destroyed());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->rowCount(), 3);

    // With the file writable again the window still closes the usual way.
    ASSERT_TRUE(QDir(logPath()).removeRecursively());
    clock_.beforeRead = {};
    click(form->Button_AllKnow);
    EXPECT_TRUE(destroyed());
    for (const char* guid : {"A", "B", "C"})
        EXPECT_EQ(mark("20261215", guid), QStringLiteral("1")) << guid;
}

TEST_F(MissWorkTest, LayoutIsTidyWithTheProgramsLook) {
    const QString path = QStringLiteral("打开 /tmp/user/周报.odt");
    const QString longPath =
        QStringLiteral("打开 /home/user/文档/二〇二六年/十二月/第三周/部门例会记录与会议纪要.odt");
    // The reason of a failed open names the file whole.
    const QString longReason = QStringLiteral(
        "无法打开“/home/user/文档/二〇二六年/十二月/第三周/部门例会记录与会议纪要.odt”"
        "：打开它的程序报告了错误。");
    TForm4* form =
        open({task(QStringLiteral("A")),
              {QStringLiteral("Open"), path, QStringLiteral("无法打开：桌面没有能打开它的程序。"),
               QStringLiteral("46371"), QStringLiteral("0.375"), QStringLiteral("B")},
              {QStringLiteral("Open"), longPath, QString(), QStringLiteral("46371"),
               QStringLiteral("0.375"), QStringLiteral("C")},
              {QStringLiteral("Open"), longPath, longReason, QStringLiteral("46371"),
               QStringLiteral("0.375"), QStringLiteral("D")}});
    test::expectTidyLayout(form);
    // A title of a usual length shows whole: its column makes room for it.
    QTreeView* view = list();
    const QString title = QStringLiteral("[打开]") + path;
    EXPECT_EQ(text(1, TForm4::TitleColumn), title);
    EXPECT_LE(view->fontMetrics().horizontalAdvance(title) + 8,
              view->columnWidth(TForm4::TitleColumn));
    // A very long one keeps a content column beside it and shows whole under the mouse.
    EXPECT_GE(view->columnWidth(TForm4::ContentColumn), 100);
    EXPECT_EQ(toolTip(2, TForm4::TitleColumn), QStringLiteral("[打开]") + longPath);
    // A long reason beside it: cut in its middle, so that its end (why) still shows, and whole
    // under the mouse.
    EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(toolTip(3, TForm4::ContentColumn), longReason);
    EXPECT_EQ(toolTip(3, TForm4::TitleColumn), QStringLiteral("[打开]") + longPath);

    // The selected row's content beside the buttons (by the keyboard too, where no tooltip
    // comes): whole where two lines hold it, else cut in its middle, its start and its end
    // shown; a row without content shows its title.
    EXPECT_TRUE(form->Label_Whole->text().isEmpty());
    view->setFocus();
    view->setCurrentIndex(cell(1));
    EXPECT_EQ(form->shownWhole(), QStringLiteral("无法打开：桌面没有能打开它的程序。"));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    const QString shown = form->shownWhole();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("无法打开“/home/"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("”：打开它的程序报告了错误。")))
        << shown.toStdString();
    EXPECT_EQ(form->Label_Whole->toolTip(), longReason);
    EXPECT_EQ(form->Label_Whole->accessibleName().isEmpty() ? form->Label_Whole->text()
                                                            : form->Label_Whole->accessibleName(),
              longReason);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(form->Label_Whole->toolTip(), QStringLiteral("[打开]") + longPath);
    EXPECT_GE(form->Label_Whole->height(), 2 * form->Label_Whole->fontMetrics().lineSpacing());
    test::expectTidyLayout(form);
}

} // namespace
