// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/MissWork.h"

#include "core/DateTimeSerial.h"
#include "monitor/ErrorHandler.h"
#include "monitor/schedule/RunWrites.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace velmora {
namespace {

// Item data: how many occurrences a row stands for, and the day its mark is written under when
// that is not the day of the acknowledgement.
constexpr int TimesRole = Qt::UserRole;
constexpr int MarkDayRole = Qt::UserRole + 1;

QString dateText(const QString& workDate) {
    const auto serial = parseNumber(workDate);
    if (!serial)
        return {};
    const QDate date = dateFromSerial(*serial);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Only the time of day counts; milliseconds are dropped after the serial is rounded to them.
QString timeText(const QString& workTime) {
    const auto serial = parseNumber(workTime);
    if (!serial)
        return {};
    const QDateTime moment = fromSerial(*serial);
    if (!moment.isValid())
        return {};
    const QTime time = moment.time();
    return QTime(time.hour(), time.minute(), time.second()).toString(QStringLiteral("HH:mm:ss"));
}

// A text on as many lines as the label has room for, broken anywhere (a path has no blanks); a
// text too long for them is cut in its middle, so that its start and its end show.
class MiddleCutLines final : public QLabel {
public:
    explicit MiddleCutLines(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

    // The text as drawn.
    QString shown() const {
        const QString whole = text();
        const QRect room = contentsRect();
        const QFontMetrics metrics = fontMetrics();
        const auto fits = [&](const QString& t) {
            return metrics.boundingRect(room, Qt::TextWrapAnywhere, t).height() <= room.height();
        };
        if (fits(whole))
            return whole;
        const auto cut = [&](qsizetype keep) {
            const qsizetype head = keep / 2;
            return whole.left(head) + QStringLiteral("…") + whole.right(keep - head);
        };
        qsizetype low = 0, high = whole.size();
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (fits(cut(mid)))
                low = mid;
            else
                high = mid - 1;
        }
        return cut(low);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                         shown());
    }
};

} // namespace

TForm4::WarningBox TForm4::warningBox = [](QWidget* parent, const QString& text,
                                           const QString& caption) {
    // Modal to the missed-tasks window alone: an alarm that rings meanwhile can be answered.
    auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
};

TForm4::TForm4(IniFile& logIni, const Clock& clock, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ListView_MissWork(new QTreeWidget(this)), Button_Know(new QPushButton(this)),
      Button_AllKnow(new QPushButton(this)), Label_Whole(new MiddleCutLines(this)), logIni_(logIni),
      clock_(clock) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown at start: it never takes the keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("错过的任务"));
    setFixedSize(464, 297);

    ListView_MissWork->setObjectName(QStringLiteral("ListView_MissWork"));
    ListView_MissWork->setAccessibleName(QStringLiteral("错过的任务"));
    ListView_MissWork->setGeometry(12, 12, 439, 233);
    ListView_MissWork->setColumnCount(ColumnCount);
    ListView_MissWork->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("日期"),
                                        QStringLiteral("时间"), QStringLiteral("内容"),
                                        QStringLiteral(" ")});
    ListView_MissWork->header()->setStretchLastSection(false);
    ListView_MissWork->header()->setMinimumSectionSize(0);
    ListView_MissWork->header()->setSectionsMovable(false);
    const int widths[ColumnCount] = {115, 80, 60, 180, 0};
    for (int column = 0; column < ColumnCount; ++column)
        ListView_MissWork->setColumnWidth(column, widths[column]);
    ListView_MissWork->setTextElideMode(Qt::ElideMiddle); // a path keeps its file name
    ListView_MissWork->setColumnHidden(GuidColumn, true);
    ListView_MissWork->setRootIsDecorated(false);
    ListView_MissWork->setItemsExpandable(false);
    ListView_MissWork->setUniformRowHeights(true);
    ListView_MissWork->setAllColumnsShowFocus(true);
    ListView_MissWork->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView_MissWork->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_MissWork->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_MissWork->setSortingEnabled(false);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = ListView_MissWork->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView_MissWork->setPalette(palette);

    Button_Know->setObjectName(QStringLiteral("Button_Know"));
    Button_Know->setText(QStringLiteral("我知道了(&K)"));
    Button_Know->setGeometry(251, 256, 95, 30);
    Button_Know->setAutoDefault(false);
    Button_Know->setEnabled(false);

    Button_AllKnow->setObjectName(QStringLiteral("Button_AllKnow"));
    Button_AllKnow->setText(QStringLiteral("我都知道了(&A)"));
    Button_AllKnow->setGeometry(356, 256, 95, 30);
    Button_AllKnow->setAutoDefault(false);

    Label_Whole->setObjectName(QStringLiteral("Label_Whole"));
    Label_Whole->setGeometry(12, 250, 230, 42);

    setTabOrder(ListView_MissWork, Button_Know);
    setTabOrder(Button_Know, Button_AllKnow);

    connect(ListView_MissWork, &QTreeWidget::itemClicked, this,
            [this] { ListView_MissWorkClick(); });
    connect(ListView_MissWork, &QTreeWidget::itemSelectionChanged, this,
            [this] { ListView_MissWorkClick(); });
    // Return on a row (or a double click) acknowledges it, as "我知道了" does.
    connect(ListView_MissWork, &QTreeWidget::itemActivated, this,
            guarded([this] { Button_KnowClick(); }));
    connect(Button_Know, &QPushButton::clicked, this, guarded([this] { Button_KnowClick(); }));
    connect(Button_AllKnow, &QPushButton::clicked, this,
            guarded([this] { Button_AllKnowClick(); }));
}

QString TForm4::typeCaption(const QString& leiXing) {
    if (leiXing == QLatin1String("Alarm"))
        return QStringLiteral("闹钟");
    if (leiXing == QLatin1String("Shut"))
        return QStringLiteral("关机");
    if (leiXing == QLatin1String("Open"))
        return QStringLiteral("打开");
    if (leiXing == QLatin1String("CountDown"))
        return QStringLiteral("倒计时");
    return {};
}

void TForm4::MissList(const QString& LeiXing, const QString& Title, const QString& Content,
                      const QString& WorkDate, const QString& WorkTime, const QString& GUID,
                      int times, const QDate& markDay) {
    MissList(std::vector<Row>{{LeiXing, Title, Content, WorkDate, WorkTime, GUID, times, markDay}});
}

void TForm4::MissList(const std::vector<Row>& rows) {
    if (rows.empty())
        return;
    // The new rows, a row taken back by a later one of its task left empty.
    std::vector<QTreeWidgetItem*> added;
    added.reserve(rows.size());
    QHash<QString, size_t> addedOfGuid;
    for (const Row& row : rows) {
        int times = std::max(row.times, 1);
        if (!row.GUID.isEmpty()) {
            if (const auto it = addedOfGuid.constFind(row.GUID); it != addedOfGuid.cend()) {
                QTreeWidgetItem*& old = added[*it];
                times += std::max(old->data(TitleColumn, TimesRole).toInt(), 1);
                delete old;
                old = nullptr;
            } else if (QTreeWidgetItem* old = rowOfGuid_.value(row.GUID)) {
                // Found by an earlier scan, which this one did not look at again.
                times += std::max(old->data(TitleColumn, TimesRole).toInt(), 1);
                removeRow(old);
                ListView_MissWorkClick();
            }
        }
        const QString caption = typeCaption(row.LeiXing);
        QString title = QLatin1Char('[') + caption + QLatin1Char(']') + row.Title;
        if (times > 1)
            title += QStringLiteral("（已错过 %1 次）").arg(times);
        auto* item = new QTreeWidgetItem(QStringList{
            title, dateText(row.WorkDate), timeText(row.WorkTime), row.Content, row.GUID});
        item->setData(TitleColumn, TimesRole, times);
        item->setData(GuidColumn, MarkDayRole, row.markDay);
        // A title or content cut off in its column shows whole under the mouse.
        for (const int column : {TitleColumn, ContentColumn})
            item->setToolTip(column, item->text(column));
        if (!row.GUID.isEmpty())
            addedOfGuid.insert(row.GUID, added.size());
        added.push_back(item);
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(added.size()));
    for (QTreeWidgetItem* item : added) {
        if (!item)
            continue;
        items << item;
        const QString guid = item->text(GuidColumn);
        if (!guid.isEmpty())
            rowOfGuid_.insert(guid, item);
    }
    ListView_MissWork->addTopLevelItems(items);
    fitColumnsSoon();
}

void TForm4::removeRow(QTreeWidgetItem* item) {
    const auto it = rowOfGuid_.constFind(item->text(GuidColumn));
    if (it != rowOfGuid_.cend() && *it == item)
        rowOfGuid_.erase(it);
    const QSignalBlocker blocker(ListView_MissWork);
    delete item;
}

void TForm4::fitColumnsSoon() {
    if (!isVisible() || fitPending_)
        return; // showing the window fits them
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitColumns();
    });
}

void TForm4::fitColumns() {
    ++columnFits_;
    QTreeWidget* list = ListView_MissWork;
    // The room inside the frame, less a vertical scroll bar's width should the rows need one.
    const int room = list->width() - 2 * list->frameWidth() -
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const auto needed = [list](int column, int least) {
        const QAbstractItemView* view = list; // the tree's own hint, reached through its base
        return std::max(
            {least, view->sizeHintForColumn(column), list->header()->sectionSizeHint(column)});
    };
    const int date = needed(DateColumn, 80);
    const int time = needed(TimeColumn, 60);
    // The title as wide as its longest text, leaving the content a column of its own; the
    // content takes what remains.
    constexpr int LeastContent = 100;
    const int title =
        std::clamp(needed(TitleColumn, 115), 115, std::max(115, room - date - time - LeastContent));
    list->setColumnWidth(TitleColumn, title);
    list->setColumnWidth(DateColumn, date);
    list->setColumnWidth(TimeColumn, time);
    list->setColumnWidth(ContentColumn, std::max(LeastContent, room - title - date - time));
}

bool TForm4::lists(const QString& GUID, const QString& WorkDate, const QString& WorkTime) const {
    const QTreeWidgetItem* item = rowOfGuid_.value(GUID);
    return item && item->text(DateColumn) == dateText(WorkDate) &&
           item->text(TimeColumn) == timeText(WorkTime);
}

int TForm4::rowCount() const {
    return ListView_MissWork->topLevelItemCount();
}

void TForm4::ListView_MissWorkClick() {
    const QList<QTreeWidgetItem*> selected = ListView_MissWork->selectedItems();
    Button_Know->setEnabled(!selected.isEmpty());
    QString whole;
    if (!selected.isEmpty()) {
        whole = selected.first()->text(ContentColumn);
        if (whole.isEmpty())
            whole = selected.first()->text(TitleColumn);
    }
    Label_Whole->setText(whole);
    Label_Whole->setToolTip(whole);
}

QString TForm4::shownWhole() const {
    return static_cast<const MiddleCutLines*>(Label_Whole)->shown();
}

void TForm4::markHandled(const QTreeWidgetItem* item) {
    // The day of the acknowledgement, not the task's date: that day's occurrence is handled (the
    // window may have stayed open overnight). An occurrence of an earlier day than the one it was
    // listed on is marked on its own day, so that a later occurrence today is still owed.
    const QDate earlier = item->data(GuidColumn, MarkDayRole).toDate();
    const QDate day = earlier.isValid() ? earlier : clock_.now().date();
    const QString guid = item->text(GuidColumn);
    if (!guid.isEmpty()) // a task without a GUID cannot be marked
        logIni_.writeBool(day.toString(QStringLiteral("yyyyMMdd")), RunWrites::markKey(guid), true);
}

void TForm4::Button_KnowClick() {
    const QList<QTreeWidgetItem*> selected = ListView_MissWork->selectedItems();
    if (selected.isEmpty()) {
        if (warningBox)
            warningBox(this, QStringLiteral("您尚未选择任务！"), QStringLiteral("出错"));
        return;
    }
    QTreeWidgetItem* item = selected.first();
    // A failed write throws: the row stays for another try.
    markHandled(item);

    // Removing the row leaves no row selected (the list would otherwise select the next one),
    // and the button stays enabled all the same.
    removeRow(item);
    const QSignalBlocker blocker(ListView_MissWork);
    ListView_MissWork->clearSelection();
    ListView_MissWork->setCurrentItem(nullptr);
}

void TForm4::Button_AllKnowClick() {
    // A failed write throws: the rows after it stay unmarked and the window stays open.
    for (int row = 0; row < ListView_MissWork->topLevelItemCount(); ++row)
        markHandled(ListView_MissWork->topLevelItem(row));
    closeAllowed_ = true;
    close();
}

void TForm4::FormClose(QCloseEvent* event) {
    // No close box and no Escape: only "我都知道了" closes the window (and so destroys it).
    if (closeAllowed_)
        event->accept();
    else
        event->ignore();
}

void TForm4::closeEvent(QCloseEvent* event) {
    FormClose(event);
}

void TForm4::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        fitColumns(); // with the fonts and style the window is shown with
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame is known here when the window system tells it before mapping.
            const QRect desktop = screen->availableGeometry();
            const QSize outer = frameGeometry().size();
            move(desktop.center() - QPoint(outer.width() / 2, outer.height() / 2));
        }
    }
    QWidget::showEvent(event);
}

} // namespace velmora
