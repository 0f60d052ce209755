// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/SettingsDialog.h"

#include "core/Hotkey.h"
#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "manager/Question.h"
#include "manager/RingtonePreview.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Hotkeys.h"
#include "platform/MonitorBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Edits the settings file in a dialog with tabs. The build functions create the fields, load()
// fills them through showValues(), and values() reads them back as a map from "Section/Key" to
// text; the two must mirror each other. loaded_ holds that map as last loaded or applied, so
// apply() writes only what differs and checkHotkeys() can tell a new combination from a current
// one. After a successful write the monitor is told which kinds of settings changed. A draft is
// the same map as lines of text, shown again with setValues().
QString flag(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

ShortcutField::ShortcutField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("按下新的组合键"));
    setToolTip(QStringLiteral("按下新的组合键；退格键清除"));
}

// code_ keeps the number itself and the text is only its display, so a code for which hotkeyText()
// has no text shows as "（无）" without being reset to 0.
void ShortcutField::setCode(int code) {
    code_ = code;
    const QString text = hotkeyText(code);
    setText(text.isEmpty() ? QStringLiteral("（无）") : text);
}

// Captures a combination instead of typing text. Tab and Backtab go to the base class, so they are
// never taken as a hotkey; captured() is emitted only when a key press sets or clears the code,
// not when setCode() is called from showValues().
void ShortcutField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Backspace or Delete alone clears the field: no hotkey.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) &&
        event->modifiers() == Qt::NoModifier) {
        setCode(0);
        emit captured();
        event->accept();
        return;
    }
    // A modifier arrives as a key press of its own before the rest of the combination, such as
    // Ctrl before Ctrl+K, so the field waits for the next key and keeps its code.
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_unknown)
        return;
    const std::optional<int> code = shortcutCode(event->keyCombination());
    if (code) {
        setCode(*code);
        emit captured();
    }
    // Accepted even when shortcutCode() gives nothing, so that a key such as Escape or Return does
    // not travel on to the dialog and close it.
    event->accept();
}

SettingsDialog::SettingsDialog(QString iniPath, QWidget* parent)
    : QDialog(parent), path_(std::move(iniPath)) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("设置"));
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setAccessibleName(QStringLiteral("设置分类"));
    outer->addWidget(tabs);

    buildGeneralPage(tabs);
    buildSpeakPage(tabs);
    buildHotkeyPage(tabs);
    buildWidgetsPage(tabs);
    buildButtons(outer);
    // Has to come after all the pages, since showValues() and values() touch fields from each of
    // them.
    load();
}

void SettingsDialog::buildGeneralPage(QTabWidget* tabs) {
    auto* general = new QWidget(tabs);
    auto* g = new QFormLayout(general);
    volume_ = new QSpinBox(general);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setRange(0, 100);
    volume_->setSuffix(QStringLiteral(" %"));
    volume_->setAccessibleName(QStringLiteral("闹钟音量"));
    // The built-in ringtone at that volume, through the output the alarms use.
    auto* listen = new QPushButton(general);
    listen->setObjectName(QStringLiteral("listenButton"));
    listen->setToolTip(QStringLiteral("以这个音量播放默认铃声"));
    // The preview is a child of the button and is deleted with it. Its lambda uses error_, which
    // buildButtons() creates only later; that works because a note can come only after a click.
    preview_ =
        new RingtonePreview(listen, u'R', [this](const QString& note) { error_->setText(note); });
    // The empty file source selects the built-in ringtone. The volume comes from the field and not
    // from the file, so a value can be heard before it is applied, and a change made while the
    // sound plays is followed at once.
    preview_->setSource({}, [this] { return volume_->value(); });
    connect(volume_, &QSpinBox::valueChanged, preview_, &RingtonePreview::volumeChanged);
    auto* volumeRow = new QWidget(general);
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->addWidget(volume_);
    volumeLayout->addWidget(listen);
    volumeLayout->addStretch();
    // The label is made by hand because addRow() with a text would make the whole row widget its
    // buddy instead of the number field.
    auto* volumeLabel = new QLabel(QStringLiteral("闹钟音量(&V)"), general);
    volumeLabel->setBuddy(volume_); // the label's letter goes to the field
    g->addRow(volumeLabel, volumeRow);
    shake_ = new QCheckBox(QStringLiteral("闹钟窗口抖动(&K)"), general);
    shake_->setObjectName(QStringLiteral("shake"));
    g->addRow(shake_);
    closeAfter_ = new QSpinBox(general);
    closeAfter_->setObjectName(QStringLiteral("closeAfter"));
    // 0 in the field stands for -1 in the file: never.
    closeAfter_->setRange(0, 1440);
    // A spin box shows this text in place of number and suffix at its minimum, so the minimum has
    // to stay 0 for it to mean "never".
    closeAfter_->setSpecialValueText(QStringLiteral("不自动关闭"));
    closeAfter_->setSuffix(QStringLiteral(" 分钟后"));
    g->addRow(QStringLiteral("闹钟窗口自动关闭(&L)"), closeAfter_);
    hideTray_ = new QCheckBox(QStringLiteral("隐藏托盘图标(&H)"), general);
    hideTray_->setObjectName(QStringLiteral("hideTray"));
    g->addRow(hideTray_);
    missWork_ = new QCheckBox(QStringLiteral("显示错过的任务(&M)"), general);
    missWork_->setObjectName(QStringLiteral("missWork"));
    g->addRow(missWork_);
    autoUpdate_ = new QCheckBox(QStringLiteral("自动检查更新(&U)"), general);
    autoUpdate_->setObjectName(QStringLiteral("autoUpdate"));
    g->addRow(autoUpdate_);
    wakeComputer_ =
        new QCheckBox(QStringLiteral("新建的闹钟、倒计时和生日默认唤醒电脑(&W)"), general);
    wakeComputer_->setObjectName(QStringLiteral("wakeComputer"));
    g->addRow(wakeComputer_);
    ringUnmute_ = new QCheckBox(QStringLiteral("响铃时取消静音(&N)"), general);
    ringUnmute_->setObjectName(QStringLiteral("ringUnmute"));
    ringUnmute_->setToolTip(QStringLiteral(
        "系统声音静音或音量为零时，闹钟响铃期间取消静音并调到闹钟音量，响铃结束后恢复"));
    g->addRow(ringUnmute_);
    askBeforeQuit_ = new QCheckBox(QStringLiteral("托盘菜单“退出”前先询问(&Q)"), general);
    askBeforeQuit_->setObjectName(QStringLiteral("askBeforeQuit"));
    askBeforeQuit_->setToolTip(QStringLiteral("闹钟监控退出后，闹钟不再响铃"));
    g->addRow(askBeforeQuit_);
    tabs->addTab(general, QStringLiteral("常规(&G)"));
}

void SettingsDialog::buildSpeakPage(QTabWidget* tabs) {
    auto* speak = new QWidget(tabs);
    auto* s = new QFormLayout(speak);
    way_ = new QComboBox(speak);
    way_->setObjectName(QStringLiteral("way"));
    // The order of the entries is the file's numbering less one: the first is stored as 1, the
    // fourth as 4. Moving an entry or inserting one before others changes what saved files mean.
    // The same holds for cycle_ below.
    way_->addItems({QStringLiteral("只显示提示窗口"), QStringLiteral("只播报语音"),
                    QStringLiteral("提示窗口和语音"), QStringLiteral("不自动报时")});
    s->addRow(QStringLiteral("自动报时(&T)"), way_);
    cycle_ = new QComboBox(speak);
    cycle_->setObjectName(QStringLiteral("cycle"));
    cycle_->addItems({QStringLiteral("每个整点"), QStringLiteral("每个整点和半点"),
                      QStringLiteral("每隔几分钟")});
    s->addRow(QStringLiteral("报时周期(&Y)"), cycle_);
    minutes_ = new QSpinBox(speak);
    minutes_->setObjectName(QStringLiteral("minutes"));
    minutes_->setRange(1, 1440);
    minutes_->setSuffix(QStringLiteral(" 分钟"));
    s->addRow(QStringLiteral("间隔(&I)"), minutes_);
    // The interval counts only for the third entry, index 2, which is stored as 3.
    connect(cycle_, &QComboBox::currentIndexChanged, this,
            [this](int index) { minutes_->setEnabled(index == 2); });
    auto* hoursBox = new QWidget(speak);
    auto* grid = new QGridLayout(hoursBox);
    grid->setContentsMargins(0, 0, 0, 0);
    // Four rows of six: hour 13 goes to row 2, column 1, both counted from 0.
    for (int h = 0; h < 24; ++h) {
        hours_[h] = new QCheckBox(QStringLiteral("%1时").arg(h), hoursBox);
        hours_[h]->setObjectName(QStringLiteral("hour%1").arg(h));
        grid->addWidget(hours_[h], h / 6, h % 6);
    }
    // The label's key reaches the first hour, and ticks none (Tab passes over the box itself).
    hoursBox->setFocusProxy(hours_[0]);
    hoursBox->setFocusPolicy(Qt::StrongFocus);
    hoursBox->setAccessibleName(QStringLiteral("报时的小时"));
    s->addRow(QStringLiteral("报时的小时(&H)"), hoursBox);
    tabs->addTab(speak, QStringLiteral("报时(&S)"));
}

void SettingsDialog::buildHotkeyPage(QTabWidget* tabs) {
    auto* keys = new QWidget(tabs);
    auto* k = new QFormLayout(keys);
    trayKey_ = new ShortcutField(keys);
    trayKey_->setObjectName(QStringLiteral("trayKey"));
    k->addRow(QStringLiteral("显示/隐藏托盘图标(&T)"), trayKey_);
    speakKey_ = new ShortcutField(keys);
    speakKey_->setObjectName(QStringLiteral("speakKey"));
    k->addRow(QStringLiteral("语音报时(&P)"), speakKey_);
    k->addRow(new QLabel(QStringLiteral("点击输入框后按下新的组合键（需含 Ctrl、Alt 或 Shift）；"
                                        "退格键清除热键。"),
                         keys));
    // Where the desktop assigns the hotkeys itself (Wayland) or gives none, the monitor says so.
    hotkeyNote_ = new QLabel(keys);
    hotkeyNote_->setObjectName(QStringLiteral("hotkeyNote"));
    hotkeyNote_->setWordWrap(true);
    hotkeyNote_->hide();
    k->addRow(hotkeyNote_);
    // The label stays hidden until the callback brings a text, and an empty note hides it again.
    askMonitorHotkeyNote(hotkeyNote_, [this](const QString& note) {
        hotkeyNote_->setText(note);
        hotkeyNote_->setVisible(!note.isEmpty());
    });
    tabs->addTab(keys, QStringLiteral("热键(&E)"));
}

void SettingsDialog::buildWidgetsPage(QTabWidget* tabs) {
    auto* widgets = new QWidget(tabs);
    auto* w = new QVBoxLayout(widgets);
    tableClock_ = new QCheckBox(QStringLiteral("桌面时钟(&L)"), widgets);
    tableClock_->setObjectName(QStringLiteral("tableClock"));
    countDown_ = new QCheckBox(QStringLiteral("桌面倒计时(&D)"), widgets);
    countDown_->setObjectName(QStringLiteral("countDown"));
    numClock_ = new QCheckBox(QStringLiteral("数字时钟(&N)"), widgets);
    numClock_->setObjectName(QStringLiteral("numClock"));
    w->addWidget(tableClock_);
    w->addWidget(countDown_);
    w->addWidget(numClock_);
    w->addStretch();
    tabs->addTab(widgets, QStringLiteral("桌面组件(&F)"));
}

void SettingsDialog::buildButtons(QVBoxLayout* outer) {
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setProperty("tone", QStringLiteral("error"));
    outer->addWidget(error_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* applyButton =
        buttons->addButton(QStringLiteral("应用(&A)"), QDialogButtonBox::ApplyRole);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    // OK closes the dialog only when apply() succeeds; after a refusal it stays open with the
    // reason in error_. Cancel goes through the overridden reject(), which may ask first, while
    // accept() asks nothing because the changes are saved by then.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (apply())
            accept();
    });
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

// loaded_ is taken from the fields after they are filled, not from the file's own text. A value
// that a field had to adjust is therefore compared as it is shown: if the volume is read as 150,
// the field holds 100 and so does loaded_, and saving without an edit writes nothing.
void SettingsDialog::load() {
    const IniFile ini(path_);
    showValues([&](const char* section, const char* key) {
        const SettingKey* k =
            findSettingKey(QString::fromLatin1(section), QString::fromLatin1(key));
        // An unknown key reads as empty text, which unticks a checkbox and counts as 0 for a
        // number.
        return k ? readSetting(ini, *k) : QString();
    });
    loaded_ = values();
}

// Lays a draft over the fields: names it holds replace the shown value, the others keep theirs.
// loaded_ is not touched, so restored values that differ from it are still written by the next
// apply(). Each name that showValues() asks for must also be in values(), or current.at() throws;
// a new setting therefore needs a line in both.
void SettingsDialog::setValues(const std::map<QString, QString>& shown) {
    const std::map<QString, QString> current = values();
    showValues([&](const char* section, const char* key) {
        const QString name = QString::fromLatin1(section) + u'/' + QString::fromLatin1(key);
        const auto it = shown.find(name);
        return it != shown.end() ? it->second : current.at(name);
    });
}

// Text that is no number becomes 0 in toInt(), and the limits here or the field's own range then
// bring numbers within bounds, so a damaged draft cannot select an entry that does not exist.
void SettingsDialog::showValues(const std::function<QString(const char*, const char*)>& get) {
    volume_->setValue(get("Convention", "Volume").toInt());
    shake_->setChecked(get("Convention", "DouDong") == u"1");
    // The file's -1 becomes 0, the value at which the field shows its special text.
    closeAfter_->setValue(std::max(0, get("Convention", "CloseForm").toInt()));
    // A ShowTray of 1 ticks the box that hides the icon, the reverse of what the key's name
    // suggests. values() writes it in the same sense, so the two can only be changed together.
    hideTray_->setChecked(get("Convention", "ShowTray") == u"1");
    missWork_->setChecked(get("Convention", "MissWork") == u"1");
    autoUpdate_->setChecked(get("Convention", "AutoUpDate") == u"1");
    wakeComputer_->setChecked(get("Convention", "WakeComputer") == u"1");
    ringUnmute_->setChecked(get("Convention", "RingUnmute") == u"1");
    askBeforeQuit_->setChecked(get("Convention", "AskBeforeQuit") == u"1");
    // The file counts from 1 and the box from 0: 4 selects index 3, while 0 or unreadable text is
    // raised to 1 and selects index 0.
    way_->setCurrentIndex(std::clamp(get("SpeakTime", "Way").toInt(), 1, 4) - 1);
    cycle_->setCurrentIndex(std::clamp(get("SpeakTime", "Cycle").toInt(), 1, 3) - 1);
    minutes_->setValue(std::max(1, get("SpeakTime", "UCycle").toInt()));
    // Set here as well because the box signals only a change of index. It starts at index 0, so
    // loading a Cycle of 1 changes nothing and would leave the interval enabled.
    minutes_->setEnabled(cycle_->currentIndex() == 2);
    const QString clock = get("SpeakTime", "Clock");
    // The flags start with hour 1, so hour 8 is at position 7. A text with fewer than 24
    // characters leaves the hours beyond its end unticked.
    for (int h = 0; h < 24; ++h) {
        const int position = h == 0 ? 23 : h - 1; // hour 0 is the 24th flag
        hours_[h]->setChecked(position < clock.size() && clock.at(position) == u'1');
    }
    trayKey_->setCode(get("HotKey", "Tray").toInt());
    speakKey_->setCode(get("HotKey", "SpeakTime").toInt());
    tableClock_->setChecked(get("TableClock", "open") == u"1");
    countDown_->setChecked(get("TableCountDown", "open") == u"1");
    numClock_->setChecked(get("NumClock", "open") == u"1");
}

// Writes all the values, changed or not, one to a line, such as "Convention/Volume=40". They are
// numbers and flags without line breaks, so nothing needs escaping for readDraft().
void SettingsDialog::writeDraft(const QString& path) const {
    QByteArray text;
    for (const auto& [name, value] : values())
        text += (name + u'=' + value + u'\n').toUtf8();
    writeFileAtomically(path, text);
}

// Gives nothing when the file yields no bytes, but an empty map when it has no usable line. Names
// are not checked here: setValues() looks up only those it knows, so others have no effect.
std::optional<std::map<QString, QString>> SettingsDialog::readDraft(const QString& path) {
    const FileRead read = readRegularFile(path);
    if (!read.bytes)
        return std::nullopt;
    std::map<QString, QString> draft;
    for (const QString& line : QString::fromUtf8(*read.bytes).split(u'\n', Qt::SkipEmptyParts)) {
        // Only the first "=" separates; a line without one, or with nothing before it, is skipped,
        // and a name that comes twice keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            draft[line.left(eq)] = line.mid(eq + 1);
    }
    return draft;
}

// The reverse of showValues(): index 2 of a box becomes 3, and 0 minutes until closing becomes -1.
// With only hours 0 and 8 ticked, the clock text has "1" at positions 23 and 7 and "0" elsewhere.
std::map<QString, QString> SettingsDialog::values() const {
    QString clock(24, u'0');
    for (int h = 0; h < 24; ++h)
        if (hours_[h]->isChecked())
            clock[h == 0 ? 23 : h - 1] = u'1';
    return {
        {"Convention/Volume", QString::number(volume_->value())},
        {"Convention/DouDong", flag(shake_)},
        {"Convention/CloseForm",
         QString::number(closeAfter_->value() == 0 ? -1 : closeAfter_->value())},
        {"Convention/ShowTray", flag(hideTray_)},
        {"Convention/MissWork", flag(missWork_)},
        {"Convention/AutoUpDate", flag(autoUpdate_)},
        {"Convention/WakeComputer", flag(wakeComputer_)},
        {"Convention/RingUnmute", flag(ringUnmute_)},
        {"Convention/AskBeforeQuit", flag(askBeforeQuit_)},
        {"SpeakTime/Way", QString::number(way_->currentIndex() + 1)},
        {"SpeakTime/Cycle", QString::number(cycle_->currentIndex() + 1)},
        {"SpeakTime/UCycle", QString::number(minutes_->value())},
        {"SpeakTime/Clock", clock},
        {"HotKey/Tray", QString::number(trayKey_->code())},
        {"HotKey/SpeakTime", QString::number(speakKey_->code())},
        {"TableClock/open", flag(tableClock_)},
        {"TableCountDown/open", flag(countDown_)},
        {"NumClock/open", flag(numClock_)},
    };
}

// Checks each code by itself, then the two together, then whether the system grants a new
// combination. It stops at the first refusal, which frames the field in red and puts the reason in
// error_. It needs loaded_ filled, as at() throws for a missing name.
bool SettingsDialog::checkHotkeys() {
    // The hotkeys by the rule the command line keeps too, checked when one of them changed.
    const auto refuseHotkey = [this](ShortcutField* field, const Refusal& refusal) {
        field->setStyleSheet(QStringLiteral("border: 1px solid #d03030;"));
        error_->setText(refusalText(refusal));
        return false;
    };
    const struct {
        ShortcutField* field;
        Setting setting;
        QString name;
    } hotkeys[] = {{trayKey_, Setting::TrayHotkey, QStringLiteral("HotKey/Tray")},
                   {speakKey_, Setting::SpeakTimeHotkey, QStringLiteral("HotKey/SpeakTime")}};
    const auto changed = [this](const auto& hotkey) {
        return loaded_.at(hotkey.name) != QString::number(hotkey.field->code());
    };
    // Frames from an earlier attempt go first, so a field corrected since does not stay red.
    for (const auto& hotkey : hotkeys)
        hotkey.field->setStyleSheet(QString());
    // With both hotkeys unchanged the rules are skipped, so a stored code that breaks them does
    // not keep other settings from being saved. A change to one has both checked.
    if (changed(hotkeys[0]) || changed(hotkeys[1])) {
        // A cleared field (0) is no hotkey and needs no check.
        for (const auto& hotkey : hotkeys)
            if (hotkey.field->code() != 0)
                if (std::optional<Refusal> refusal =
                        checkHotkey(hotkey.setting, hotkey.field->code()))
                    return refuseHotkey(hotkey.field, *refusal);
        // Here the tray key's code goes along for comparison. A refusal is shown at the speech
        // field, even when the tray key was the one changed.
        if (speakKey_->code() != 0)
            if (std::optional<Refusal> refusal =
                    checkHotkey(Setting::SpeakTimeHotkey, speakKey_->code(), trayKey_->code()))
                return refuseHotkey(speakKey_, *refusal);
    }
    // A new combination that another program holds would never reach the monitor. (The ones
    // set now are the monitor's own grabs.)
    GlobalHotkeys probe;
    // Where global hotkeys are not available nothing can be tried out, and the combination passes
    // on the rules alone.
    if (probe.isAvailable()) {
        // Both loaded codes are exempt for either field, so exchanging the two hotkeys is not
        // refused merely because the monitor holds them.
        const QStringList current = {loaded_.at(hotkeys[0].name), loaded_.at(hotkeys[1].name)};
        for (const auto& hotkey : hotkeys) {
            if (hotkey.field->code() == 0 ||
                current.contains(QString::number(hotkey.field->code())))
                continue;
            const int id = probe.registerHotkey(hotkey.field->code());
            if (id == 0) {
                const SettingKey& key = settingKey(hotkey.setting);
                return refuseHotkey(hotkey.field,
                                    Refusal(RefusalCode::HotkeyTaken, key.section + u' ' + key.key)
                                        .withValue(hotkeyText(hotkey.field->code())));
            }
            // The registration was only a trial; it is released at once so that the monitor can
            // take the combination.
            probe.unregisterHotkey(id);
        }
    }
    return true;
}

// Sets `tabel` when a widget setting was written and `reset` for other kinds. The flags are only
// ever raised here, so the caller must start them at false. A refusal or an Error leaves its
// reason in error_ and returns false.
bool SettingsDialog::writeChanges(const std::map<QString, QString>& now, bool& reset, bool& tabel) {
    try {
        IniFile ini(path_);
        for (const auto& [name, value] : now) {
            // A name missing from loaded_ counts as changed.
            if (loaded_.count(name) && loaded_.at(name) == value)
                continue;
            const QStringList parts = name.split(QLatin1Char('/'));
            const SettingKey* key = findSettingKey(parts.at(0), parts.at(1));
            if (!key)
                continue;
            if (const std::optional<Refusal> refusal = writeSetting(ini, *key, value)) {
                error_->setText(refusal->input + QStringLiteral("：") + refusalText(*refusal));
                return false;
            }
            (key->notification == MonitorChange::Widgets ? tabel : reset) = true;
        }
    } catch (const Error& error) {
        error_->setText(QStringLiteral("无法保存设置：%1").arg(error.text()));
        return false;
    }
    return true;
}

// The hotkeys are checked before anything is written, so a refused one leaves the file as it was.
// posted_ is emptied first and thus lists only the messages of this call.
bool SettingsDialog::apply() {
    posted_.clear();
    if (!checkHotkeys())
        return false;
    const std::map<QString, QString> now = values();
    bool reset = false;
    bool tabel = false;
    if (!writeChanges(now, reset, tabel))
        return false;
    error_->clear();
    // Moves on only after a successful write; after a failure the old map stays, and the next
    // apply() tries the same differences again.
    loaded_ = now;
    // The monitor is told after the write, when the file holds the new values, and once for each
    // kind of change, however many settings of that kind there were.
    if (reset) {
        notifyMonitorLater(MonitorChange::Settings);
        posted_ << monitorMethod(MonitorChange::Settings);
    }
    if (tabel) {
        notifyMonitorLater(MonitorChange::Widgets);
        posted_ << monitorMethod(MonitorChange::Widgets);
    }
    return true;
}

// Cancel and Escape lead here, and so does closing the visible window, through QDialog. Returning
// without the base call keeps the dialog open with its edits; without changes it closes unasked.
// confirm_, when set, answers in place of the message box.
void SettingsDialog::reject() {
    if (!discarding_ && isModified()) {
        const QString question = QStringLiteral("放弃对设置的修改吗？");
        if (!(confirm_ ? confirm_(question)
                       : askUser(this, question, QStringLiteral("放弃修改(&D)"),
                                 QStringLiteral("继续修改(&K)"))))
            return;
    }
    QDialog::reject();
}

void SettingsDialog::closeDiscarding() {
    // Must be set before close(), which runs reject() on a visible dialog and would otherwise ask.
    // It is not reset, so this dialog asks no more afterwards.
    discarding_ = true;
    close();
}

QString SettingsDialog::errorText() const {
    return error_->text();
}

} // namespace velmora
