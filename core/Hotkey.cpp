// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Hotkey.h"

#include "platform/Hotkeys.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora {
namespace {

// Converts hotkeys between typed text, the integer code that is stored and Qt's key combinations,
// and decides which codes a setting accepts. The code is the hub: text and combinations are turned
// into it and produced from it, with the key in the low byte and the modifiers in the bits of this
// mask. One table of named keys serves all directions, and isKnownCode() guards the ways out of a
// code. Parsing does not demand a modifier; that rule is applied separately by checkHotkey().
constexpr int ModifierBits = ShortcutShift | ShortcutCtrl | ShortcutAlt;

// One row ties together the three forms of a key. Lookups by code, by name and by Qt key all scan
// these rows, so a new key needs just one row here.
struct NamedKey {
    int vk;
    Qt::Key key;
    const char* name; // as hotkeyText() writes it
};

// The keys besides letters, digits and F1 to F24.
constexpr NamedKey OtherKeys[] = {
    {0x20, Qt::Key_Space, "Space"},     {0x21, Qt::Key_PageUp, "PgUp"},
    {0x22, Qt::Key_PageDown, "PgDown"}, {0x23, Qt::Key_End, "End"},
    {0x24, Qt::Key_Home, "Home"},       {0x25, Qt::Key_Left, "Left"},
    {0x26, Qt::Key_Up, "Up"},           {0x27, Qt::Key_Right, "Right"},
    {0x28, Qt::Key_Down, "Down"},       {0x2D, Qt::Key_Insert, "Ins"},
    {0x2E, Qt::Key_Delete, "Del"},      {0x13, Qt::Key_Pause, "Pause"},
};

// Other names a user may type.
constexpr std::pair<const char*, int> Aliases[] = {
    {"PageUp", 0x21}, {"PageDown", 0x22}, {"PgDn", 0x22}, {"Insert", 0x2D}, {"Delete", 0x2E}};

// Virtual-key codes of letters and digits equal their upper-case ASCII codes, so callers must
// upper-case a character first.
bool isLetterOrDigit(int vk) {
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}
bool isFunctionKey(int vk) {
    return vk >= 0x70 && vk <= 0x87; // F1 to F24
}

// The name of a virtual-key code a hotkey may use; empty for any other.
QString keyName(int vk) {
    if (isLetterOrDigit(vk))
        return QString(QChar(vk));
    // 0x72 - 0x70 + 1 is 3, hence "F3".
    if (isFunctionKey(vk))
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    for (const NamedKey& k : OtherKeys)
        if (k.vk == vk)
            return QString::fromLatin1(k.name);
    return {};
}

std::optional<int> keyByName(const QString& name) {
    // A single character is settled here, so "f" is the letter F and only a longer name such as
    // "f3" reaches the pattern below.
    if (name.size() == 1 && isLetterOrDigit(name.at(0).toUpper().unicode()))
        return name.at(0).toUpper().unicode();
    static const QRegularExpression function(QStringLiteral("^[Ff](\\d{1,2})$"));
    if (const QRegularExpressionMatch m = function.match(name); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // The pattern also lets F0 and F25 to F99 through, so the range is checked here; F24 gives
        // 0x70 + 23 = 0x87.
        return n >= 1 && n <= 24 ? std::optional<int>(0x70 + n - 1) : std::nullopt;
    }
    for (const NamedKey& k : OtherKeys)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.vk;
    // Aliases are only read: "PageUp" gives 0x21, which keyName() writes back as "PgUp".
    for (const auto& [alias, vk] : Aliases)
        if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
            return vk;
    return std::nullopt;
}

// A shortcut code of a known key with any modifiers.
bool isKnownCode(int code) {
    // 0x1F00 covers the bits between the key byte and the three modifiers, which must be clear:
    // 0x4072 passes and 0x4172 does not.
    return code > 0 && code <= 0xFFFF && (code & 0x1F00) == 0 && !keyName(code & 0xFF).isEmpty();
}

std::optional<int> codeNumber(const QString& text) {
    bool ok = false;
    int value = 0;
    // A number too large for int leaves ok false and so counts as no number.
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (QRegularExpression(QStringLiteral("^\\d+$")).match(text).hasMatch())
        value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<int> parseHotkey(const QString& text) {
    const QString t = text.trimmed();
    // A single digit is the key itself, not a code: "5" goes on to keyByName() and gives 0x35. The
    // longer "53" is read as a code and happens to be the same key.
    if (const std::optional<int> number = codeNumber(t); number && (t.size() > 1 || *number > 9))
        return isKnownCode(*number) ? number : std::nullopt;
    const QStringList parts = t.split(QLatin1Char('+'));
    int modifiers = 0;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        int bit = 0;
        if (part.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0 ||
            part.compare(QLatin1String("Control"), Qt::CaseInsensitive) == 0)
            bit = ShortcutCtrl;
        else if (part.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            bit = ShortcutAlt;
        else if (part.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            bit = ShortcutShift;
        if (bit == 0 || (modifiers & bit))
            return std::nullopt; // no modifier, or one given twice
        modifiers |= bit;
    }
    // Only the last part may be the key, so "T+Ctrl" fails above because T is no modifier. Empty
    // text and "Ctrl+" leave an empty last part, which no key matches.
    const std::optional<int> vk = keyByName(parts.last().trimmed());
    if (!vk)
        return std::nullopt;
    // "Ctrl+F3" gives 0x4000 | 0x72 = 0x4072.
    return modifiers | *vk;
}

QString hotkeyText(int code) {
    if (!isKnownCode(code))
        return {};
    QString text;
    if (code & ShortcutCtrl)
        text += QStringLiteral("Ctrl+");
    if (code & ShortcutAlt)
        text += QStringLiteral("Alt+");
    if (code & ShortcutShift)
        text += QStringLiteral("Shift+");
    return text + keyName(code & 0xFF);
}

Setting otherHotkey(Setting which) {
    return which == Setting::TrayHotkey ? Setting::SpeakTimeHotkey : Setting::TrayHotkey;
}

// The parameter otherHotkey hides the function of that name in here; it is the other setting's
// code, and without it the comparison is left out. The unknown code is refused first, so
// hotkeyText() below always has a name to give.
std::optional<Refusal> checkHotkey(Setting which, int code, std::optional<int> otherHotkey) {
    const SettingKey& key = settingKey(which);
    const QString input = key.section + u' ' + key.key;
    if (!isKnownCode(code))
        return Refusal(RefusalCode::NoHotkey, input).withValue(QString::number(code));
    if (!(code & ModifierBits))
        return Refusal(RefusalCode::HotkeyNeedsModifier, input);
    if (otherHotkey && *otherHotkey == code)
        return Refusal(RefusalCode::HotkeysEqual, input).withValue(hotkeyText(code));
    return std::nullopt;
}

std::optional<int> shortcutCode(QKeyCombination combination) {
    const Qt::Key key = combination.key();
    std::optional<int> vk;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        vk = int(key); // the same codes
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    for (const NamedKey& k : OtherKeys)
        if (k.key == key)
            vk = k.vk;
    if (!vk)
        return std::nullopt;
    int code = *vk;
    // Only these three modifiers reach the code; others, such as Meta, leave no trace in it.
    const Qt::KeyboardModifiers m = combination.keyboardModifiers();
    if (m & Qt::ShiftModifier)
        code |= ShortcutShift;
    if (m & Qt::ControlModifier)
        code |= ShortcutCtrl;
    if (m & Qt::AltModifier)
        code |= ShortcutAlt;
    return code;
}

std::optional<QKeyCombination> keyCombination(int code) {
    if (!isKnownCode(code))
        return std::nullopt;
    const int vk = code & 0xFF;
    // Right for letters and digits, whose codes Qt shares, and provisional for the rest: 0x25
    // would be Qt's percent sign until the table turns it into Left.
    Qt::Key key = Qt::Key(vk);
    if (isFunctionKey(vk))
        key = Qt::Key(Qt::Key_F1 + (vk - 0x70));
    for (const NamedKey& k : OtherKeys)
        if (k.vk == vk)
            key = k.key;
    Qt::KeyboardModifiers m;
    if (code & ShortcutShift)
        m |= Qt::ShiftModifier;
    if (code & ShortcutCtrl)
        m |= Qt::ControlModifier;
    if (code & ShortcutAlt)
        m |= Qt::AltModifier;
    return QKeyCombination(m, key);
}

} // namespace velmora
