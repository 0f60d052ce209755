#include "core/SettingKeys.h"

#include "core/IniFile.h"
#include "core/NewTask.h"
#include "core/Refusal.h"

#include <QDate>
#include <QRegularExpression>
#include <limits>
#include <tuple>

namespace velmora {
namespace {

constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

std::vector<SettingKey> makeKeys() {
    const MonitorChange set = MonitorChange::Settings;
    const MonitorChange tabel = MonitorChange::Widgets;
    const auto b = [&](const char* s, const char* k, bool def, MonitorChange n) {
        return SettingKey{QString::fromLatin1(s),
                          QString::fromLatin1(k),
                          SettingType::Boolean,
                          def ? QStringLiteral("1") : QStringLiteral("0"),
                          0,
                          1,
                          n};
    };
    const auto i = [&](const char* s, const char* k, const char* def, int min, int max) {
        return SettingKey{QString::fromLatin1(s),
                          QString::fromLatin1(k),
                          SettingType::Integer,
                          QString::fromLatin1(def),
                          min,
                          max,
                          set};
    };
    return {
        i("Convention", "Volume", "50", 0, 100),
        b("Convention", "DouDong", true, set),
        i("Convention", "CloseForm", "-1", -1, 1440),
        b("Convention", "ShowTray", false, set),
        b("Convention", "MissWork", true, set),
        {QStringLiteral("Convention"), QStringLiteral("CheckDate"), SettingType::Date, QString(), 0,
         0, set},
        b("Convention", "AutoUpDate", true, set),
        i("SpeakTime", "Way", "1", 1, 4),
        i("SpeakTime", "Cycle", "1", 1, 3),
        i("SpeakTime", "UCycle", "15", 1, 1440),
        {QStringLiteral("SpeakTime"), QStringLiteral("Clock"), SettingType::Text,
         QStringLiteral("111111111111111111111111"), 0, 0, set},
        i("HotKey", "Tray", "16498", 0, 0xFFFF),
        i("HotKey", "SpeakTime", "16500", 0, 0xFFFF),
        b("TableClock", "open", true, tabel),
        b("TableClock", "AllTop", false, set),
        b("TableClock", "Fixed", false, set),
        i("TableClock", "left", "", IntMin, IntMax),
        i("TableClock", "top", "50", IntMin, IntMax),
        b("TableCountDown", "open", true, tabel),
        b("CountDown", "AllTop", false, set),
        b("CountDown", "Fixed", false, set),
        i("CountDown", "left", "", IntMin, IntMax),
        i("CountDown", "top", "230", IntMin, IntMax),
        i("CountDown", "AlphaBlendValue", "210", 30, 255),
        b("NumClock", "open", true, tabel),
        b("NumClock", "AllTop", false, set),
        b("NumClock", "Fixed", false, set),
        i("NumClock", "left", "", IntMin, IntMax),
        i("NumClock", "top", "330", IntMin, IntMax),
        i("NumClock", "HourStyle", "12", 12, 24),
        i("NumClock", "AlphaBlendValue", "235", 30, 255),
    };
}

std::optional<qint64> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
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
    static const std::vector<SettingKey> keys = makeKeys();
    return keys;
}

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
    case SettingType::Integer: {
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

std::optional<Refusal> writeSetting(IniFile& ini, const SettingKey& key, const QString& value) {
    const QString v = value.trimmed();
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
        if (*n < key.minimum || *n > key.maximum)
            return refuse(RefusalCode::OutOfRange)
                .withValue(QString::number(*n))
                .withRange(key.minimum, key.maximum);
        if (key.key == u"HourStyle" && *n != 12 && *n != 24)
            return refuse(RefusalCode::HourStyle).withValue(QString::number(*n));
        if (key.key == u"CloseForm" && *n == 0)
            return refuse(RefusalCode::CloseFormZero);
        ini.writeInteger(key.section, key.key, int(*n));
        return std::nullopt;
    }
    case SettingType::Date: {
        const std::optional<std::tuple<int, int, int>> parts = parseDateParts(v);
        const QDate date =
            parts ? QDate(std::get<0>(*parts), std::get<1>(*parts), std::get<2>(*parts)) : QDate();
        if (!date.isValid())
            return refuse(RefusalCode::DateForm).withValue(value);
        ini.writeDate(key.section, key.key, date);
        return std::nullopt;
    }
    case SettingType::Text:
        if (key.key == u"Clock" &&
            !QRegularExpression(QStringLiteral("^[01]{24}$")).match(v).hasMatch())
            return refuse(RefusalCode::ClockFlags).withValue(value);
        ini.writeString(key.section, key.key, v);
        return std::nullopt;
    }
    return refuse(RefusalCode::UnknownSetting).withValue(key.section + u' ' + key.key);
}

} // namespace velmora
