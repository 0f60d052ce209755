// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/MissWork.h"

#include "core/DateTimeSerial.h"
#include "monitor/ErrorHandler.h"
#include "monitor/schedule/RunWrites.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace velmora {
namespace {

// The day of a serial in the task file's text form, invalid when it is not one.
QDate dayOf(const QString& workDate) {
    const auto serial = parseNumber(workDate);
    return serial ? dateFromSerial(*serial) : QDate();
}

// The second of the day of a serial (its fraction), -1 when it is not one. Only the time of day
// counts; milliseconds are dropped after the serial is rounded to them.
int secondOf(const QString& workTime) {
    const auto serial = parseNumber(workTime);
    if (!serial)
        return -1;
    const QDateTime moment = fromSerial(*serial);
    return moment.isValid() ? moment.time().msecsSinceStartOfDay() / 1000 : -1;
}

enum class Kind : quint8 { Unknown, Alarm, Shut, Open, CountDown };

Kind kindOf(const QString& leiXing) {
    if (leiXing == QLatin1String("Alarm"))
        return Kind::Alarm;
    if (leiXing == QLatin1String("Shut"))
        return Kind::Shut;
    if (leiXing == QLatin1String("Open"))
        return Kind::Open;
    if (leiXing == QLatin1String("CountDown"))
        return Kind::CountDown;
    return Kind::Unknown;
}

QString captionOf(Kind kind) {
    switch (kind) {
    case Kind::Alarm:
        return QStringLiteral("闹钟");
    case Kind::Shut:
        return QStringLiteral("关机");
    case Kind::Open:
        return QStringLiteral("打开");
    case Kind::CountDown:
        return QStringLiteral("倒计时");
    case Kind::Unknown:
        break;
    }
    return {};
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

// The missed-tasks list's rows. Each keeps what it was given in a few words; a cell's text is
// made when the view asks for it.
class MissedRows final : public QAbstractTableModel {
public:
    struct Entry {
        QString title; // the task's own title
        QString content;
        QString guid;
        QDate day;       // of the latest occurrence missed; invalid when its serial was not one
        int second = -1; // of the day; -1 when the serial was not one
        int times = 1;
        QDate markDay;   // the day its mark goes under, when not the day of the acknowledgement
        quint64 key = 0; // increases with each row added, so that rows stay in key order
        Kind kind = Kind::Unknown;
    };

    explicit MissedRows(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(entries_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : TForm4::ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Entry& entry = entries_[size_t(index.row())];
        const int column = index.column();
        // A title or content cut off in its column shows whole under the mouse.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole ||
            (role == Qt::ToolTipRole &&
             (column == TForm4::TitleColumn || column == TForm4::ContentColumn)))
            return text(entry, column);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char16_t* const captions[TForm4::ColumnCount] = {u"标题", u"日期", u"时间",
                                                                      u"内容", u" "};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < TForm4::ColumnCount)
            return QString::fromUtf16(captions[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    static QString text(const Entry& entry, int column) {
        switch (column) {
        case TForm4::TitleColumn: {
            QString title =
                QLatin1Char('[') + captionOf(entry.kind) + QLatin1Char(']') + entry.title;
            if (entry.times > 1)
                title += QStringLiteral("（已错过 %1 次）").arg(entry.times);
            return title;
        }
        case TForm4::DateColumn:
            return entry.day.isValid() ? entry.day.toString(QStringLiteral("yyyy-MM-dd"))
                                       : QString();
        case TForm4::TimeColumn:
            return entry.second < 0 ? QString()
                                    : QTime::fromMSecsSinceStartOfDay(entry.second * 1000)
                                          .toString(QStringLiteral("HH:mm:ss"));
        case TForm4::ContentColumn:
            return entry.content;
        case TForm4::GuidColumn:
            return entry.guid;
        default:
            return {};
        }
    }

    const Entry& at(int row) const { return entries_[size_t(row)]; }

    // The row listing this GUID, -1 when none does.
    int rowOf(const QString& guid) const {
        const auto found = keyOfGuid_.constFind(guid);
        if (found == keyOfGuid_.cend())
            return -1;
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), *found,
                                         [](const Entry& e, quint64 key) { return e.key < key; });
        return it != entries_.end() && it->key == *found ? int(it - entries_.begin()) : -1;
    }

    // Appends rows in one insertion.
    void append(std::vector<Entry>&& added) {
        if (added.empty())
            return;
        beginInsertRows({}, int(entries_.size()), int(entries_.size() + added.size() - 1));
        entries_.reserve(entries_.size() + added.size());
        for (Entry& entry : added) {
            entry.key = nextKey_++;
            if (!entry.guid.isEmpty())
                keyOfGuid_.insert(entry.guid, entry.key);
            entries_.push_back(std::move(entry));
        }
        endInsertRows();
    }

    void remove(int row) {
        const Entry& entry = entries_[size_t(row)];
        const auto found = keyOfGuid_.constFind(entry.guid);
        if (found != keyOfGuid_.cend() && *found == entry.key)
            keyOfGuid_.erase(found);
        beginRemoveRows({}, row, row);
        entries_.erase(entries_.begin() + row);
        endRemoveRows();
    }

private:
    std::vector<Entry> entries_;
    QHash<QString, quint64> keyOfGuid_; // the one row of each GUID listed, by its key
    quint64 nextKey_ = 0;
};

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
      ListView_MissWork(new QTreeView(this)), Button_Know(new QPushButton(this)),
      Button_AllKnow(new QPushButton(this)), Label_Whole(new MiddleCutLines(this)), logIni_(logIni),
      clock_(clock), rows_(new MissedRows(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown at start: it never takes the keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("错过的任务"));
    setFixedSize(464, 297);

    ListView_MissWork->setObjectName(QStringLiteral("ListView_MissWork"));
    ListView_MissWork->setAccessibleName(QStringLiteral("错过的任务"));
    ListView_MissWork->setGeometry(12, 12, 439, 233);
    ListView_MissWork->setModel(rows_);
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

    connect(ListView_MissWork, &QTreeView::clicked, this, [this] { ListView_MissWorkClick(); });
    connect(ListView_MissWork->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                if (!quiet_)
                    ListView_MissWorkClick();
            });
    // Return on a row (or a double click) acknowledges it, as "我知道了" does.
    connect(ListView_MissWork, &QTreeView::activated, this,
            guarded([this] { Button_KnowClick(); }));
    connect(Button_Know, &QPushButton::clicked, this, guarded([this] { Button_KnowClick(); }));
    connect(Button_AllKnow, &QPushButton::clicked, this,
            guarded([this] { Button_AllKnowClick(); }));
}

QString TForm4::typeCaption(const QString& leiXing) {
    return captionOf(kindOf(leiXing));
}

void TForm4::MissList(const QString& LeiXing, const QString& Title, const QString& Content,
                      const QString& WorkDate, const QString& WorkTime, const QString& GUID,
                      int times, const QDate& markDay) {
    MissList(std::vector<Row>{{LeiXing, Title, Content, WorkDate, WorkTime, GUID, times, markDay}});
}

void TForm4::MissList(const std::vector<Row>& rows) {
    if (rows.empty())
        return;
    // The new rows, a row taken back by a later one of its task left out.
    std::vector<MissedRows::Entry> added;
    std::vector<bool> dropped;
    added.reserve(rows.size());
    dropped.reserve(rows.size());
    QHash<QString, size_t> addedOfGuid;
    for (const Row& row : rows) {
        int times = std::max(row.times, 1);
        if (!row.GUID.isEmpty()) {
            if (const auto it = addedOfGuid.constFind(row.GUID); it != addedOfGuid.cend()) {
                times += added[*it].times;
                dropped[*it] = true;
            } else if (const int old = rows_->rowOf(row.GUID); old >= 0) {
                // Found by an earlier scan, which this one did not look at again.
                times += rows_->at(old).times;
                removeRow(old);
                ListView_MissWorkClick();
            }
            addedOfGuid.insert(row.GUID, added.size());
        }
        MissedRows::Entry entry;
        entry.kind = kindOf(row.LeiXing);
        entry.title = row.Title;
        entry.content = row.Content;
        entry.guid = row.GUID;
        entry.day = dayOf(row.WorkDate);
        entry.second = secondOf(row.WorkTime);
        entry.times = times;
        entry.markDay = row.markDay;
        added.push_back(std::move(entry));
        dropped.push_back(false);
    }
    std::vector<MissedRows::Entry> kept;
    kept.reserve(added.size());
    for (size_t i = 0; i < added.size(); ++i)
        if (!dropped[i])
            kept.push_back(std::move(added[i]));
    rows_->append(std::move(kept));
    fitColumnsSoon();
}

void TForm4::removeRow(int row) {
    // The selection the removal changes is not the user's choice of a row.
    quiet_ = true;
    rows_->remove(row);
    quiet_ = false;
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
    QTreeView* list = ListView_MissWork;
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
    const int row = rows_->rowOf(GUID);
    if (row < 0)
        return false;
    const MissedRows::Entry& entry = rows_->at(row);
    return entry.day == dayOf(WorkDate) && entry.second == secondOf(WorkTime);
}

int TForm4::rowCount() const {
    return rows_->rowCount();
}

int TForm4::selectedRow() const {
    const QModelIndexList selected = ListView_MissWork->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TForm4::ListView_MissWorkClick() {
    const int row = selectedRow();
    Button_Know->setEnabled(row >= 0);
    QString whole;
    if (row >= 0) {
        whole = rows_->at(row).content;
        if (whole.isEmpty())
            whole = MissedRows::text(rows_->at(row), TitleColumn);
    }
    Label_Whole->setText(whole);
    Label_Whole->setToolTip(whole);
}

QString TForm4::shownWhole() const {
    return static_cast<const MiddleCutLines*>(Label_Whole)->shown();
}

void TForm4::markHandled(int row) {
    // The day of the acknowledgement, not the task's date: that day's occurrence is handled (the
    // window may have stayed open overnight). An occurrence of an earlier day than the one it was
    // listed on is marked on its own day, so that a later occurrence today is still owed.
    const MissedRows::Entry& entry = rows_->at(row);
    const QDate day = entry.markDay.isValid() ? entry.markDay : clock_.now().date();
    if (!entry.guid.isEmpty()) // a task without a GUID cannot be marked
        logIni_.writeBool(day.toString(QStringLiteral("yyyyMMdd")), RunWrites::markKey(entry.guid),
                          true);
}

void TForm4::Button_KnowClick() {
    const int row = selectedRow();
    if (row < 0) {
        if (warningBox)
            warningBox(this, QStringLiteral("您尚未选择任务！"), QStringLiteral("出错"));
        return;
    }
    // A failed write throws: the row stays for another try.
    markHandled(row);

    // Removing the row leaves no row selected (the list would otherwise select the next one),
    // and the button stays enabled all the same.
    removeRow(row);
    quiet_ = true;
    ListView_MissWork->selectionModel()->clear();
    quiet_ = false;
}

void TForm4::Button_AllKnowClick() {
    // A failed write throws: the rows after it stay unmarked and the window stays open.
    for (int row = 0; row < rows_->rowCount(); ++row)
        markHandled(row);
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
