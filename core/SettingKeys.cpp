// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SettingKeys.h"

#include "core/Hotkey.h"
#include "core/IniFile.h"
#include "core/NewTask.h"
#include "core/Refusal.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

namespace velmora {
namespace {

// Holds the table of configuration keys and the functions that read and write through it. The
// table is built once on first use; entries are then looked up by identifier or by section and
// name. The typed readers and writers take section, key and default from the entry and hand them
// to the IniFile without checking the range. Text typed by a user goes through writeSetting()
// instead, which parses and checks it before anything is stored, and readSetting() turns a stored
// value back into text.
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

// Each Setting before Count needs an entry here: settingKey() dereferences the pointer indexed
// from this table, and a missing entry would leave it null.
std::vector<SettingKey> makeKeys() {
    using S = Setting;
    // Passed for the three "open" keys only; positions, AllTop and the rest keep
    // MonitorChange::Settings.
    constexpr MonitorChange tabel = MonitorChange::Widgets;
    const auto key = [](S id, const char* section, const char* name, SettingType type) {
        SettingKey k;
        k.id = id;
        k.section = QString::fromLatin1(section);
        k.key = QString::fromLatin1(name);
        k.type = type;
        return k;
    };
    // The default is kept as the text "1" or "0" because defaultBoolSetting() and readSetting()
    // compare it with "1".
    const auto b = [&](S id, const char* s, const char* k, bool def,
                       MonitorChange n = MonitorChange::Settings) {
        SettingKey entry = key(id, s, k, SettingType::Boolean);
        entry.defaultValue = def ? QStringLiteral("1") : QStringLiteral("0");
        entry.maximum = 1;
        entry.notification = n;
        return entry;
    };
    // The range is applied by writeSetting() and clampToSetting(); the readers return what the
    // file holds.
    const auto i = [&](S id, const char* s, const char* k, int def, int min, int max) {
        SettingKey entry = key(id, s, k, SettingType::Integer);
        entry.defaultValue = QString::number(def);
        entry.minimum = min;
        entry.maximum = max;
        return entry;
    };
    // A position: any number; a left edge counts from the screen's right.
    const auto top = [&](S id, const char* s, int def) {
        return i(id, s, "top", def, IntMin, IntMax);
    };
    // The default text is cleared because it depends on the screen width. fromRight must not be 0,
    // which marks a key with a fixed default.
    const auto left = [&](S id, const char* s, int fromRight) {
        SettingKey entry = i(id, s, "left", 0, IntMin, IntMax);
        entry.defaultValue.clear();
        entry.defaultFromScreenRight = fromRight;
        return entry;
    };
    // Built as an integer and then retyped, so that writeSetting() takes the hotkey branch, which
    // checks with parseHotkey() and checkHotkey() rather than against this range.
    const auto hotkey = [&](S id, const char* k, int def) {
        SettingKey entry = i(id, "HotKey", k, def, 0, 0xFFFF);
        entry.type = SettingType::Hotkey;
        return entry;
    };
    SettingKey checkDate = key(S::CheckDate, "Convention", "CheckDate", SettingType::Date);
    SettingKey clock = key(S::SpeakTimeClock, "SpeakTime", "Clock", SettingType::Text);
    clock.defaultValue = QStringLiteral("111111111111111111111111");
    return {
        i(S::Volume, "Convention", "Volume", 50, 0, 100),
        b(S::DouDong, "Convention", "DouDong", true),
        i(S::CloseForm, "Convention", "CloseForm", -1, -1, 1440),
        b(S::ShowTray, "Convention", "ShowTray", false),
        b(S::MissWork, "Convention", "MissWork", true),
        checkDate,
        b(S::AutoUpDate, "Convention", "AutoUpDate", true),
        i(S::SpeakTimeWay, "SpeakTime", "Way", 1, 1, 4),
        i(S::SpeakTimeCycle, "SpeakTime", "Cycle", 1, 1, 3),
        i(S::SpeakTimeUCycle, "SpeakTime", "UCycle", 15, 1, 1440),
        clock,
        hotkey(S::TrayHotkey, "Tray", 16498),           // Ctrl+F3
        hotkey(S::SpeakTimeHotkey, "SpeakTime", 16500), // Ctrl+F5
        b(S::TableClockOpen, "TableClock", "open", true, tabel),
        b(S::TableClockAllTop, "TableClock", "AllTop", false),
        b(S::TableClockFixed, "TableClock", "Fixed", false),
        left(S::TableClockLeft, "TableClock", 225),
        top(S::TableClockTop, "TableClock", 50),
        b(S::TableCountDownOpen, "TableCountDown", "open", true, tabel),
        b(S::CountDownAllTop, "CountDown", "AllTop", false),
        b(S::CountDownFixed, "CountDown", "Fixed", false),
        left(S::CountDownLeft, "CountDown", 280),
        top(S::CountDownTop, "CountDown", 230),
        i(S::CountDownAlphaBlend, "CountDown", "AlphaBlendValue", 210, 30, 255),
        b(S::NumClockOpen, "NumClock", "open", true, tabel),
        b(S::NumClockAllTop, "NumClock", "AllTop", false),
        b(S::NumClockFixed, "NumClock", "Fixed", false),
        left(S::NumClockLeft, "NumClock", 260),
        top(S::NumClockTop, "NumClock", 330),
        i(S::NumClockHourStyle, "NumClock", "HourStyle", 12, 12, 24),
        i(S::NumClockAlphaBlend, "NumClock", "AlphaBlendValue", 235, 30, 255),
        // Off until the user asks: waking needs the system's consent (a privileged helper),
        // and a laptop in a bag should not wake for every new alarm.
        b(S::WakeComputer, "Convention", "WakeComputer", false),
        // Off until the user asks: the output's mute is the user's.
        b(S::RingUnmute, "Convention", "RingUnmute", false),
        i(S::FadeIn, "Convention", "FadeIn", 0, 0, 60),
        b(S::AskBeforeQuit, "Convention", "AskBeforeQuit", true),
    };
}

// Parses into 64 bits so that a number too large for an int is still a number: 3000000000 for
// Volume is refused as OutOfRange, not as NoWholeNumber. Text that overflows 64 bits gives
// nothing.
std::optional<qint64> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    // A bare "0x" is too short for this branch and fails the decimal pattern; "0x1F" gives 31.
    if (t.size() > 2 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (QRegularExpression(QStringLiteral("^[-+]?\\d+$")).match(t).hasMatch())
        value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

const std::vector<SettingKey>& settingKeys() {
    // Never changed after it is built, so pointers and references to its entries stay valid until
    // the program ends.
    static const std::vector<SettingKey> keys = makeKeys();
    return keys;
}

const SettingKey& settingKey(Setting setting) {
    // Maps the enumerator's number to its entry, so a lookup needs no search and the table's order
    // does not matter.
    static const std::array<const SettingKey*, std::size_t(Setting::Count)> byId = [] {
        std::array<const SettingKey*, std::size_t(Setting::Count)> index{};
        for (const SettingKey& key : settingKeys())
            index.at(std::size_t(key.id)) = &key;
        return index;
    }();
    // at() throws for Setting::Count, which lies one past the last index.
    return *byId.at(std::size_t(setting));
}

bool defaultBoolSetting(Setting setting) {
    return settingKey(setting).defaultValue == u"1";
}

// For TableClockLeft on a screen 1920 wide this gives 1920 - 225 = 1695. With the width left at 0
// it gives -225, so callers reading a left edge must pass the width.
int defaultIntegerSetting(Setting setting, int screenWidth) {
    const SettingKey& key = settingKey(setting);
    if (key.defaultFromScreenRight != 0)
        return screenWidth - key.defaultFromScreenRight;
    return key.defaultValue.toInt();
}

QString defaultTextSetting(Setting setting) {
    return settingKey(setting).defaultValue;
}

bool readBoolSetting(const IniFile& ini, Setting setting) {
    const SettingKey& key = settingKey(setting);
    return ini.readBool(key.section, key.key, defaultBoolSetting(setting));
}

// The stored number comes back even when it is outside the key's range; clampToSetting() brings it
// inside.
int readIntegerSetting(const IniFile& ini, Setting setting, int screenWidth) {
    const SettingKey& key = settingKey(setting);
    return ini.readInteger(key.section, key.key, defaultIntegerSetting(setting, screenWidth));
}

QString readTextSetting(const IniFile& ini, Setting setting) {
    const SettingKey& key = settingKey(setting);
    return ini.readString(key.section, key.key, key.defaultValue);
}

QDate readDateSetting(const IniFile& ini, Setting setting) {
    const SettingKey& key = settingKey(setting);
    return ini.readDate(key.section, key.key, QDate());
}

// For CountDownAlphaBlend, 300 becomes 255 and 10 becomes 30. Only the two ends count: an
// HourStyle of 18 lies between 12 and 24 and stays 18.
int clampToSetting(Setting setting, int value) {
    const SettingKey& key = settingKey(setting);
    return std::clamp(value, key.minimum, key.maximum);
}

void writeBoolSetting(IniFile& ini, Setting setting, bool value) {
    const SettingKey& key = settingKey(setting);
    ini.writeBool(key.section, key.key, value);
}

// Stores the number as given, so the caller must already have it in range.
void writeIntegerSetting(IniFile& ini, Setting setting, int value) {
    const SettingKey& key = settingKey(setting);
    ini.writeInteger(key.section, key.key, value);
}

// Returns null for an unknown name, which the caller must test; otherwise the pointer is into the
// lasting table and must not be deleted.
const SettingKey* findSettingKey(const QString& section, const QString& key) {
    for (const SettingKey& k : settingKeys())
        if (k.section.compare(section, Qt::CaseInsensitive) == 0 &&
            k.key.compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QString readSetting(const IniFile& ini, const SettingKey& key) {
    switch (key.type) {
    case SettingType::Boolean:
        return ini.readBool(key.section, key.key, key.defaultValue == u"1") ? QStringLiteral("1")
                                                                            : QStringLiteral("0");
    case SettingType::Integer:
    case SettingType::Hotkey: {
        // Passed as the default to recognise an absent or unreadable key, so that the schema's own
        // text is returned, which is empty for a left edge.
        constexpr int Unset = IntMin;
        const int value = ini.readInteger(key.section, key.key, Unset);
        return value == Unset ? key.defaultValue : QString::number(value);
    }
    case SettingType::Date: {
        const QDate date = ini.readDate(key.section, key.key, QDate());
        return date.isValid() ? date.toString(Qt::ISODate) : key.defaultValue;
    }
    case SettingType::Text:
        return ini.readString(key.section, key.key, key.defaultValue);
    }
    return {};
}

// Works on the trimmed text, while refusals of unparsable input quote the value as typed. Each
// branch writes only after its last check, so a refusal leaves the file's data untouched.
std::optional<Refusal> writeSetting(IniFile& ini, const SettingKey& key, const QString& value) {
    const QString v = value.trimmed();
    // Returns a temporary; the with... calls chained on it return a reference to it, which is
    // copied into the result before the temporary ends.
    const auto refuse = [&](RefusalCode code) {
        return Refusal(code, key.section + u' ' + key.key);
    };
    switch (key.type) {
    case SettingType::Boolean: {
        const QString lower = v.toLower();
        bool on = false;
        if (lower == u"1" || lower == u"true" || lower == u"on" || lower == u"yes")
            on = true;
        else if (lower != u"0" && lower != u"false" && lower != u"off" && lower != u"no")
            return refuse(RefusalCode::NoBoolean).withValue(value);
        ini.writeBool(key.section, key.key, on);
        return std::nullopt;
    }
    case SettingType::Integer: {
        const std::optional<qint64> n = parseInteger(v);
        if (!n)
            return refuse(RefusalCode::NoWholeNumber).withValue(value);
        // Compared before narrowing to int: 4294967346 would otherwise be cut to 50 and pass as a
        // volume. After this check the cast below loses nothing.
        if (*n < key.minimum || *n > key.maximum)
            return refuse(RefusalCode::OutOfRange)
                .withValue(QString::number(*n))
                .withRange(key.minimum, key.maximum);
        // The range 12 to 24 also admits 13 to 23, so the two real choices are checked here.
        if (key.key == u"HourStyle" && *n != 12 && *n != 24)
            return refuse(RefusalCode::HourStyle).withValue(QString::number(*n));
        // 0 lies inside the range -1 to 1440 and needs its own refusal.
        if (key.key == u"CloseForm" && *n == 0)
            return refuse(RefusalCode::CloseFormZero);
        ini.writeInteger(key.section, key.key, int(*n));
        return std::nullopt;
    }
    case SettingType::Date: {
        // Splitting the text is not enough: QDate also rejects days that do not exist, such as 30
        // February, and both failures give the same refusal.
        const std::optional<std::tuple<int, int, int>> parts = parseDateParts(v);
        const QDate date =
            parts ? QDate(std::get<0>(*parts), std::get<1>(*parts), std::get<2>(*parts)) : QDate();
        if (!date.isValid())
            return refuse(RefusalCode::DateForm).withValue(value);
        ini.writeDate(key.section, key.key, date);
        return std::nullopt;
    }
    case SettingType::Hotkey: {
        // 0: no hotkey at all (the user cleared it).
        if (v == u"0") {
            ini.writeInteger(key.section, key.key, 0);
            return std::nullopt;
        }
        const std::optional<int> code = parseHotkey(v);
        if (!code)
            return refuse(RefusalCode::NoHotkey).withValue(value);
        // Passed on as it is, so its code and values are those checkHotkey() chose.
        if (std::optional<Refusal> refusal = checkHotkey(key.id, *code))
            return refusal;
        ini.writeInteger(key.section, key.key, *code);
        return std::nullopt;
    }
    case SettingType::Text:
        // Exactly 24 flags are required; 23 characters or a digit 2 are refused. Another Text key
        // would be stored without a check unless one is added here.
        if (key.key == u"Clock" &&
            !QRegularExpression(QStringLiteral("^[01]{24}$")).match(v).hasMatch())
            return refuse(RefusalCode::ClockFlags).withValue(value);
        ini.writeString(key.section, key.key, v);
        return std::nullopt;
    }
    // Reached only when the type is none of the enumerators, since each case above returns.
    return refuse(RefusalCode::UnknownSetting).withValue(key.section + u' ' + key.key);
}

} // namespace velmora
