// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/IniFile.h"

#include "core/IniText.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// global namespace, where the Qt types live. Inside velmora they would not be found, and failures
// would print in a less readable form.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Shows control bytes as escapes, so that differing line ends are visible in a failure. The cast
// to unsigned char keeps bytes from 0x80 up out of the "below 0x20" branch where char is signed.
// std::hex stays set on the stream, hence std::dec after each number.
void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"';
    for (char c : b) {
        if (c == '\n')
            *os << "\\n";
        else if (c == '\r')
            *os << "\\r";
        else if (static_cast<unsigned char>(c) < 0x20)
            *os << "\\x" << std::hex << int(static_cast<unsigned char>(c)) << std::dec;
        else
            *os << c;
    }
    *os << '"';
}
void PrintTo(const QDate& d, std::ostream* os) {
    *os << d.toString(Qt::ISODate).toStdString();
}

namespace velmora {
namespace {

using namespace std::literals;

// Takes the length from the view instead of looking for a terminator, so cases written with the sv
// suffix keep their NUL bytes.
QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// ---- Reading: how a key is found in the text ----

struct ReadCase {
    const char* what;
    std::string_view text;
    const char* section;
    const char* key;
    // No value means that the key is absent. An empty string means that it is there with nothing
    // after the =, and the two must stay distinct because only absence calls for a default.
    std::optional<QString> expected;
};

TEST(IniText, FindsKeysByTheProfileRules) {
    const QString none;
    // Blanks around names are dropped on both sides, in the file and in what the caller asks for.
    // The value is trimmed first and then loses one matching pair of quotes, so k= ' v ' gives " v
    // " with its inner blanks. The first section of a name is the one searched: a key found only
    // in a later section of the same name counts as absent.
    const std::vector<ReadCase> cases = {
        {"plain", "[s]\nk=v\n", "s", "k", u"v"_qs},
        {"section and key ignore ASCII case", "[Convention]\nCheckdate=x\n", "CONVENTION",
         "CheckDate", u"x"_qs},
        {"Chinese names compare exactly", "[设置]\n键=1\n", "设置", "键", u"1"_qs},
        {"other Chinese key", "[设置]\n键=1\n", "设置", "健", std::nullopt},
        {"non-ASCII letters are not case-folded", "[É]\nk=1\n", "é", "k", std::nullopt},
        {"blanks around names and value", "  [ s ]  \n\t k \t=\t v w \t\n", " s", "k ", u"v w"_qs},
        {"splits at the first =", "[s]\nk=a=b = c\n", "s", "k", u"a=b = c"_qs},
        {"a = in the key side splits there", "[s]\nk=x\nk2=y\n", "s", "k2", u"y"_qs},
        {"double quotes removed", "[s]\nk=\"v\"\n", "s", "k", u"v"_qs},
        {"single quotes removed", "[s]\nk= ' v ' \n", "s", "k", u" v "_qs},
        {"only one pair of quotes removed", "[s]\nk=\"\"v\"\"\n", "s", "k", u"\"v\""_qs},
        {"unmatched quotes stay", "[s]\nk=\"v'\n", "s", "k", u"\"v'"_qs},
        {"a lone quote stays", "[s]\nk=\"\n", "s", "k", u"\""_qs},
        {"empty quotes give empty", "[s]\nk=''\n", "s", "k", u""_qs},
        {"empty value is empty, not absent", "[s]\nk=\n", "s", "k", u""_qs},
        {"blank value is empty", "[s]\nk=   \n", "s", "k", u""_qs},
        {"a ; after the value is part of it", "[s]\nk=1 ; note\n", "s", "k", u"1 ; note"_qs},
        {"line without = never matches", "[s]\nk\nk=2\n", "s", "k", u"2"_qs},
        {"comment line never matches", "[s]\n;k=1\n  ; k=2\nk=3\n", "s", "k", u"3"_qs},
        {"commented key alone is absent", "[s]\n;k=1\n", "s", "k", std::nullopt},
        {"first of duplicated keys wins", "[s]\nk=1\nK=2\n", "s", "k", u"1"_qs},
        {"only the first of duplicated sections", "[s]\na=1\n[t]\n[S]\nk=2\n", "s", "k",
         std::nullopt},
        {"first section's value wins", "[s]\nk=1\n[s]\nk=2\n", "s", "k", u"1"_qs},
        {"key of another section", "[s]\n[t]\nk=1\n", "s", "k", std::nullopt},
        {"key before any section", "k=1\n[s]\n", "s", "k", std::nullopt},
        {"missing section", "[t]\nk=1\n", "s", "k", std::nullopt},
        {"empty text", "", "s", "k", std::nullopt},
        {"text after the bracket is ignored", "[s] ; about s\nk=1\n", "s", "k", u"1"_qs},
        {"unclosed bracket is no section", "[s]\n[t\nk=1\n", "s", "k", u"1"_qs},
        {"CR LF line ends", "[s]\r\na=1\r\nk=2\r\n", "s", "k", u"2"_qs},
        {"CR line ends", "[s]\ra=1\rk=2\r", "s", "k", u"2"_qs},
        {"mixed line ends", "[t]\r\n[s]\rk=2\n", "s", "k", u"2"_qs},
        {"CR LF does not leave a CR in the value", "[s]\r\nk=2\r\n", "s", "k", u"2"_qs},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", u"1"_qs},
        {"no final line end", "[s]\nk=1", "s", "k", u"1"_qs},
        {"UTF-8 value", "[s]\nk=自动报时\n", "s", "k", u"自动报时"_qs},
        {"NUL bytes in other lines", "[s]\nx\0y=1\n\0\nk=2\n"sv, "s", "k", u"2"_qs},
        {"invalid UTF-8 elsewhere", "\xff\xfe\n[s]\n\xc3=\x80\nk=2\n", "s", "k", u"2"_qs},
        {"invalid UTF-8 in the value", "[s]\nk=a\xff\n", "s", "k", u"a\uFFFD"_qs},
        {"empty key name never matches", "[s]\n=1\n", "s", "", std::nullopt},
        {"empty section name never matches", "[]\nk=1\n", "", "k", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            ini::findValue(bytes(c.text), QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
            c.expected);
    }
}

TEST(IniText, ReadsAtMost2047Characters) {
    const QByteArray longValue(5000, 'x');
    // The limit cuts the value and does not reject it: 5000 characters come back as the first
    // 2047.
    EXPECT_EQ(ini::findValue("[s]\nk=" + longValue + "\n", u"s", u"k"), QString(2047, u'x'));

    // A character outside the BMP straddling the limit is dropped whole.
    const QByteArray straddling = QByteArray(2046, 'a') + "\xF0\x9F\x98\x80" + "b";
    // The 2046 letters fill all but one of the 2047 UTF-16 units. The emoji needs two, so cutting
    // at the limit would leave half a surrogate pair. It is dropped, and the b behind it does not
    // move up into the free place.
    const std::optional<QString> value = ini::findValue("[s]\nk=" + straddling, u"s", u"k");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, QString(2046, u'a'));
}

TEST(IniText, SurvivesVeryLongLines) {
    // Each long line is 1,048,576 bytes. The brackets never close, so that line opens no section,
    // and the line of = signs has an empty key. Both leave section s open, and k is still found in
    // it.
    const QByteArray text =
        "[s]\n" + QByteArray(1 << 20, '[') + "\n" + QByteArray(1 << 20, '=') + "\nk=1\n";
    EXPECT_EQ(ini::findValue(text, u"s", u"k"), u"1"_qs);
}

// ---- Writing: what the text becomes ----

struct WriteCase {
    const char* what;
    // Views, not C strings, because one case has a NUL byte in the text before and after.
    std::string_view before;
    const char* section;
    const char* key;
    const char* value;
    std::string_view after;
};

TEST(IniText, WritesKeepTheLayout) {
    // A replaced value changes nothing else on its line but trailing blanks. A new key goes below
    // the section's last key, ahead of blank lines and comments that lead to the next section, or
    // directly below the header if there is no key. An added line takes the file's first line end:
    // after "[a]\r\nx=1\n" the new line ends in CR LF while the old LF stays.
    const std::vector<WriteCase> cases = {
        {"new file", "", "s", "k", "v", "[s]\nk=v\n"},
        {"value replaced in place, file's spelling kept", "[Convention]\nVolume = 50\n",
         "CONVENTION", "volume", "70", "[Convention]\nVolume = 70\n"},
        {"one key for two spellings", "[Convention]\nCheckDate=1\n", "Convention", "Checkdate", "2",
         "[Convention]\nCheckDate=2\n"},
        {"old value after later = replaced whole", "[s]\nk=a=b\n", "s", "k", "v", "[s]\nk=v\n"},
        {"quoted value replaced", "[s]\nk=\"old\"\n", "s", "k", "v", "[s]\nk=v\n"},
        {"empty value filled", "[s]\nk=\n", "s", "k", "v", "[s]\nk=v\n"},
        {"trailing blanks of the old value go", "[s]\nk = 1   \n", "s", "k", "v", "[s]\nk = v\n"},
        {"blank value filled after one blank", "[s]\nk =   \n", "s", "k", "v", "[s]\nk = v\n"},
        {"other lines, comments and blanks kept",
         "; settings\n\n[a]\nx=1\n; note\nk=2\n\n[b]\nk=3\n", "a", "k", "9",
         "; settings\n\n[a]\nx=1\n; note\nk=9\n\n[b]\nk=3\n"},
        {"first of duplicated keys replaced", "[s]\nk=1\nk=2\n", "s", "k", "9", "[s]\nk=9\nk=2\n"},
        {"first of duplicated sections written", "[s]\na=1\n[t]\n[s]\nk=2\n", "s", "k", "9",
         "[s]\na=1\nk=9\n[t]\n[s]\nk=2\n"},
        {"new key after the section's last key", "[a]\nx=1\ny=2\n\n; about b\n[b]\nz=3\n", "a", "k",
         "9", "[a]\nx=1\ny=2\nk=9\n\n; about b\n[b]\nz=3\n"},
        {"new key in a section without keys", "[a]\n\n[b]\n", "a", "k", "9", "[a]\nk=9\n\n[b]\n"},
        {"commented-out key is not the key", "[a]\n;k=1\n", "a", "k", "9", "[a]\nk=9\n;k=1\n"},
        {"new section at the end", "[a]\nx=1\n", "b", "k", "9", "[a]\nx=1\n[b]\nk=9\n"},
        {"new section after a trailing comment", "[a]\nx=1\n; end\n", "b", "k", "9",
         "[a]\nx=1\n; end\n[b]\nk=9\n"},
        {"no final line end, replace", "[a]\nx=1", "a", "x", "2", "[a]\nx=2"},
        {"no final line end, new key", "[a]\nx=1", "a", "k", "9", "[a]\nx=1\nk=9\n"},
        {"no final line end, new section", "[a]\nx=1", "b", "k", "9", "[a]\nx=1\n[b]\nk=9\n"},
        {"header at the very end", "[a]", "a", "k", "9", "[a]\nk=9\n"},
        {"CR LF kept", "[a]\r\nx=1\r\n", "a", "k", "9", "[a]\r\nx=1\r\nk=9\r\n"},
        {"CR LF kept for a new section", "[a]\r\nx=1\r\n", "b", "k", "9",
         "[a]\r\nx=1\r\n[b]\r\nk=9\r\n"},
        {"CR kept", "[a]\rx=1\r", "a", "k", "9", "[a]\rx=1\rk=9\r"},
        {"first line end decides", "[a]\r\nx=1\n", "a", "k", "9", "[a]\r\nx=1\nk=9\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "2", "\xEF\xBB\xBF[a]\nx=2\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "a", "k", "9", "\xEF\xBB\xBF[a]\nk=9\n"},
        {"Chinese text", "[a]\n", "a", "名称", "自动报时", "[a]\n名称=自动报时\n"},
        {"caller's blanks around names dropped", "", " a ", " k ", "v", "[a]\nk=v\n"},
        {"bad bytes elsewhere kept byte for byte", "\xff\xfe garbage\0\n[s]\nk=1\n"sv, "s", "k",
         "2", "\xff\xfe garbage\0\n[s]\nk=2\n"sv},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // setValue returns an optional, and an empty one equals no byte array, so an unexpected
        // refusal fails here as well.
        EXPECT_EQ(ini::setValue(bytes(c.before), QString::fromUtf8(c.section),
                                QString::fromUtf8(c.key), QString::fromUtf8(c.value)),
                  bytes(c.after));
    }
}

// A value that a read would trim or unquote is written between quotes and reads back whole.
TEST(IniText, ValuesReadBackAsTheyWereGiven) {
    // Quotes are added just where reading would lose something: blanks at the ends, or a matching
    // pair of quotes around the whole. The value "quoted" gets a second pair, of which a read
    // takes one off. say "hi" begins with a letter and a single quote mark is no pair, so both are
    // written bare.
    const struct {
        QString value;
        QByteArray line;
    } cases[] = {
        {u" padded "_qs, "k=\" padded \""},
        {u"\tlead"_qs, "k=\"\tlead\""},
        {u"\"quoted\""_qs, "k=\"\"quoted\"\""},
        {u"'single'"_qs, "k=\"'single'\""},
        {u"say \"hi\""_qs, "k=say \"hi\""},
        {u"\""_qs, "k=\""},
        {u"a b"_qs, "k=a b"},
        {u""_qs, "k="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const std::optional<QByteArray> text =
            ini::setValue("[s]\nk=1\n", u"s"_qs, u"k"_qs, c.value);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, "[s]\n" + c.line + "\n");
        EXPECT_EQ(ini::findValue(*text, u"s"_qs, u"k"_qs), c.value);
        // allValues must unquote in the same way as findValue, or the result would depend on which
        // of them a caller uses.
        EXPECT_EQ(ini::allValues(*text).value("s").value("k"), c.value);
    }
}

TEST(IniText, RefusesWhatAnIniLineCannotHold) {
    // These names and values would come back as something else. The line a=b=v would read as key a
    // with value b=v, ;k=v would be a comment, and a line break would split the entry in two. A
    // section of blanks counts as empty because names are trimmed.
    const struct {
        const char* what;
        QString section, key, value;
    } cases[] = {
        {"empty section", u" "_qs, u"k"_qs, u"v"_qs},
        {"empty key", u"s"_qs, u""_qs, u"v"_qs},
        {"= in the key", u"s"_qs, u"a=b"_qs, u"v"_qs},
        {"key looks like a comment", u"s"_qs, u";k"_qs, u"v"_qs},
        {"] in the section", u"a]b"_qs, u"k"_qs, u"v"_qs},
        {"line break in the value", u"s"_qs, u"k"_qs, u"a\nb"_qs},
        {"carriage return in the key", u"s"_qs, u"k\r"_qs, u"v"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ini::setValue("[s]\nk=1\n", c.section, c.key, c.value));
    }
}

// Writing one key to any text, however broken, reads back and leaves every other key as it was.
TEST(IniText, WritingGarbageKeepsEveryOtherKey) {
    // The pieces are what the parser reacts to: brackets, separators, each kind of line end,
    // quotes, byte-order marks, incomplete UTF-8 and both cases of the names. Joined at random
    // they form half headers, duplicates and stray marks far more often than random bytes would.
    const std::vector<QByteArray> pieces = {
        "[",   "]",  "=", ";", " ", "\t", "\r", "\n", "\r\n", QByteArray(1, '\0'), "\xff", "\xc3",
        "s",   "S",  "t", "k", "K", "j",  "1",  "\"", "'",    "\xEF\xBB\xBF",      "设",   "[s]",
        "[t]", "k=",
    };
    const QString sections[] = {u"s"_qs, u"t"_qs, u"设"_qs};
    const QString keys[] = {u"k"_qs, u"j"_qs, u"s"_qs, u"设"_qs};
    // The fixed seed makes a failing round come up again in the next run.
    std::mt19937 random(20261215);
    // Both bounds of the distribution are inclusive, hence size() - 1.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        // 3 and 4 share no divisor, so the rounds go through all 12 pairs of section and key, 250
        // times each.
        const QString& section = sections[round % 3];
        const QString& key = keys[round % 4];
        const std::optional<QByteArray> written = ini::setValue(text, section, key, u"v 1"_qs);
        // Whether a write is refused depends on the names and the value, not on the text. These
        // are all acceptable, so even garbage must take the key.
        ASSERT_TRUE(written);
        ASSERT_EQ(ini::findValue(*written, section, key), u"v 1"_qs)
            << ::testing::PrintToString(text);
        for (const QString& s : sections) {
            for (const QString& k : keys) {
                if (s == section && k == key)
                    continue;
                // Compares optionals, so a key that was absent must stay absent too. A new header
                // put in the wrong place would move keys into another section and show up here.
                ASSERT_EQ(ini::findValue(*written, s, k), ini::findValue(text, s, k))
                    << ::testing::PrintToString(text) << " writing " << section.toStdString() << "/"
                    << key.toStdString() << ", reading " << s.toStdString() << "/"
                    << k.toStdString();
            }
        }
    }
}

// ---- Stored values ----

// Many keys set at once give the bytes that setting them one by one gives, in files of every
// shape: keys set twice, keys the section lacks, empty values and blanks, other line ends, a
// last line without one, a section that is missing or appears twice.
TEST(IniText, SettingManyKeysAtOnceEqualsSettingThemOneByOne) {
    // Among the shapes are a last line that lacks its end, where a line end must go in before a
    // new key, and a section present twice under different case, where the first is to be written.
    const std::vector<QByteArray> texts = {
        "",
        "\xEF\xBB\xBF",
        "[Log]\n",
        "[Log]",
        "[Other]\nx=1",
        "; top\n[Log]\na=1\nA = 2\n; note\n\n[Next]\nb=1\n",
        "[log]\r\na=  old  \r\nb=\r\nc= \r\n[Log]\r\nd=9\r\n",
        "[Log]\ra=1\rb=2",
        "\xEF\xBB\xBF[Log]\nkey without value\n[junk\na=1",
    };
    // Repeats and changes of case are deliberate. "NEW" comes before "new", so in a file with
    // neither the line is created as NEW and then gets the value w. "a" passes through an empty
    // value before it ends as y. Merging the list early must not alter the spelling, position or
    // blanks that single writes would leave.
    const QList<std::pair<QString, QString>> values = {
        {u"a"_qs, u"x"_qs}, {u"NEW"_qs, u" v"_qs},  {u"b"_qs, u""_qs},    {u"new"_qs, u"w"_qs},
        {u"c"_qs, u"3"_qs}, {u"b"_qs, u"again"_qs}, {u" d "_qs, u"4"_qs}, {u"a"_qs, u""_qs},
        {u"a"_qs, u"y"_qs}, {u"中文"_qs, u"值"_qs},
    };
    for (const QByteArray& text : texts) {
        for (const QString& section : {u"Log"_qs, u"Absent"_qs}) {
            QByteArray oneByOne = text;
            // Serves as the reference result: each step works on the text the previous one
            // returned.
            for (const auto& [key, value] : values)
                oneByOne = *ini::setValue(oneByOne, section, key, value);
            EXPECT_EQ(ini::setValues(text, section, values), oneByOne)
                << text.toStdString() << " / " << section.toStdString();
            // A Change carries its own section, so withValues can span several. Here all of them
            // name one section, which makes the result comparable with setValues.
            std::vector<ini::Change> changes;
            for (const auto& [key, value] : values)
                changes.push_back({section, key, value});
            EXPECT_EQ(ini::withValues(text, changes), oneByOne) << text.toStdString();
        }
    }
    // One key that cannot be stored refuses the whole list, although "a" alone would have been
    // accepted. No partly changed text is returned.
    EXPECT_FALSE(ini::setValues("[Log]\n", u"Log"_qs, {{u"a"_qs, u"1"_qs}, {u"b=c"_qs, u"2"_qs}}));
    EXPECT_FALSE(ini::setValues("[Log]\n", u"Lo]g"_qs, {{u"a"_qs, u"1"_qs}}));
}

// Writing a day's worth of marks into one section walks the file a few times, not once per key.
TEST(IniText, ManyKeysOfOneSectionAreWrittenInOneWalk) {
    // The other section comes first and is just as long, so a walk for each key would pass its
    // 4000 lines every time, at least 16 million lines in total. The limit below is 24,000.
    constexpr int Keys = 4000;
    QByteArray text = "[Other]\n";
    for (int i = 0; i < Keys; ++i)
        text += "k" + QByteArray::number(i) + "=1\n";
    text += "[20261215]\nold=1\n";
    QList<std::pair<QString, QString>> values;
    std::vector<ini::Change> changes;
    for (int i = 0; i < Keys; ++i) {
        values.append({QStringLiteral("G%1").arg(i), QStringLiteral("1")});
        changes.push_back({u"20261215"_qs, values.back().first, values.back().second});
    }
    const qint64 lines = 2 * Keys; // about as many as the result holds
    // linesWalked is a running count, so just the difference around a call says anything about
    // that call.
    qint64 before = ini::linesWalked();
    const std::optional<QByteArray> written = ini::setValues(text, u"20261215"_qs, values);
    ASSERT_TRUE(written);
    EXPECT_LT(ini::linesWalked() - before, 3 * lines);
    before = ini::linesWalked();
    EXPECT_EQ(ini::withValues(text, changes), written);
    EXPECT_LT(ini::linesWalked() - before, 3 * lines);
    // The 4000 new keys and "old", which was there before.
    EXPECT_EQ(ini::sectionValues(*written, u"20261215"_qs).size(), Keys + 1);
}

TEST(IniText, ParsesIntegers) {
    // Hexadecimal input is taken as a 32-bit pattern: 0xFFFFFFFF is -1, while 0x100000000 needs a
    // 33rd bit and is refused. Leading zeros do not count against the width, and in decimal they
    // do not mean octal, so 007 is 7. A sign goes with decimal digits but not with 0x.
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"50", 50},
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"0", 0},
        {"0x4072", 16498},
        {"0X4072", 16498},
        {"0xff", 255},
        {"0x", std::nullopt},
        {"0x0", 0},
        {"0x7FFFFFFF", INT_MAX},
        {"0xFFFFFFFF", -1},
        {"0x100000000", std::nullopt},
        {"0x0000000000004072", 16498},
        {"0x12g", std::nullopt},
        {"-0x10", std::nullopt},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"4 2", std::nullopt},
        {"1.5", std::nullopt},
        {"１２", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ini::parseInteger(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(IniText, StoresDatesInTheShortFormatWithAFullYear) {
    const QDate date(2026, 12, 15);
    // The order of the parts and the separators come from the locale, but the year has four digits
    // in each row. With two digits the century would have to be guessed on reading.
    const struct {
        const char* locale;
        const char* stored;
    } cases[] = {
        {"en_US", "12/15/2026"}, {"de_DE", "15.12.2026"},    {"zh_CN", "2026/12/15"},
        {"en_GB", "15/12/2026"}, {"ko_KR", "2026. 12. 15."}, {"C", "15 Dec 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(ini::formatDate(date, locale), QString::fromUtf8(c.stored));
        EXPECT_EQ(ini::parseDate(QString::fromUtf8(c.stored), locale), date);
    }
}

TEST(IniText, ReadsDatesInThePlainShortFormatToo) {
    const QLocale us(u"en_US"_qs);
    const QLocale de(u"de_DE"_qs);
    EXPECT_EQ(ini::parseDate(u"12/15/26", us), QDate(2026, 12, 15));
    EXPECT_EQ(ini::parseDate(u"1/2/00", us), QDate(2000, 1, 2));
    // A two-digit year belongs to the 2000s, so 99 means 2099 and not 1999.
    EXPECT_EQ(ini::parseDate(u"12/31/99", us), QDate(2099, 12, 31));
    EXPECT_EQ(ini::parseDate(u"15.12.26", de), QDate(2026, 12, 15));
    EXPECT_EQ(ini::parseDate(u"2/29/2028", us), QDate(2028, 2, 29));

    // The text must match the locale's format as a whole and name a real day. An ISO date, a time
    // after the date, 30 February, month 13 and even one trailing blank are refused. Nothing is
    // corrected to a nearby date.
    const char16_t* unconvertible[] = {u"",           u"2026-12-15", u"15.12.2026 10:00",
                                       u"2/30/2026",  u"13/1/2026",  u"yesterday",
                                       u"12/15/2026 "};
    for (const char16_t* text : unconvertible) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        // Failure is reported as an invalid QDate, so callers test isValid() before using the
        // result.
        EXPECT_FALSE(ini::parseDate(QStringView(text), us).isValid());
    }
}

// ---- The file ----

class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name = u"Config.ini"_qs) const { return dir_.filePath(name); }

    // Opening with WriteOnly empties an existing file first. The QFile closes when the function
    // returns, so the bytes are in the file before a test reads it.
    void put(std::string_view text, const QString& name = u"Config.ini"_qs) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }

    // A missing file and an empty one both give an empty array. Tests that care about the
    // difference ask QFile::exists.
    QByteArray content(const QString& name = u"Config.ini"_qs) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Returns 0 when the file cannot be examined. The number tells a file rewritten in place from
    // one replaced by another file.
    static ino_t inode(const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_ino : 0;
    }

    // Each test gets its own folder, removed along with its contents when the fixture is
    // destroyed.
    QTemporaryDir dir_;
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
    IniFile ini(path());
    EXPECT_EQ(ini.path(), path());
    EXPECT_EQ(ini.readString(u"SpeakTime"_qs, u"Clock"_qs, u"111"_qs), u"111"_qs);
    EXPECT_EQ(ini.readInteger(u"Convention"_qs, u"Volume"_qs, 50), 50);
    EXPECT_TRUE(ini.readBool(u"TableClock"_qs, u"open"_qs, true));
    EXPECT_EQ(ini.readDate(u"Convention"_qs, u"CheckDate"_qs, QDate(2026, 12, 12)),
              QDate(2026, 12, 12));
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";

    ini.writeBool(u"TableClock"_qs, u"open"_qs, false);
    ini.writeInteger(u"TableClock"_qs, u"left"_qs, -225);
    ini.writeInteger(u"SpeakTime"_qs, u"Way"_qs, 3);
    // Sections and keys stand in the order in which they were first written. Booleans are stored
    // as 0 and 1.
    EXPECT_EQ(content(), "[TableClock]\nopen=0\nleft=-225\n[SpeakTime]\nWay=3\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{u"Config.ini"_qs})
        << "no temporary file may stay behind";
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    IniFile ini(path());
    put("[Convention]\nShowTray=1\n");
    // The default here, and in the read after the next put, is the opposite of the stored value. A
    // read that fell back to its default could not pass unnoticed.
    EXPECT_TRUE(ini.readBool(u"Convention"_qs, u"ShowTray"_qs, false));
    put("[Convention]\nShowTray=0\n");
    EXPECT_FALSE(ini.readBool(u"Convention"_qs, u"ShowTray"_qs, true));

    // A write starts from the file's current content, not from what this accessor saw.
    put("[Convention]\nShowTray=0\nVolume=80\n");
    // Volume was put in the file after the last read through this accessor. Writing from a
    // remembered copy would lose it.
    ini.writeInteger(u"Convention"_qs, u"CloseForm"_qs, 5);
    EXPECT_EQ(content(), "[Convention]\nShowTray=0\nVolume=80\nCloseForm=5\n");

    QFile::remove(path());
    // The deleted file counts as missing again, so the default comes back and not the 80 read or
    // written earlier.
    EXPECT_EQ(ini.readInteger(u"Convention"_qs, u"Volume"_qs, 50), 50);
}

TEST_F(IniFileTest, WritesReplaceTheFileAtomically) {
    IniFile ini(path());
    put("[NumClock]\r\nleft=100\r\n");
    const ino_t original = inode(path());
    ini.writeInteger(u"NumClock"_qs, u"left"_qs, 100);
    EXPECT_EQ(inode(path()), original) << "an unchanged value leaves the file alone";
    ini.writeInteger(u"NumClock"_qs, u"left"_qs, 120);
    // The new file exists beside the old one until the rename, so the two cannot share an inode. A
    // reader therefore finds either the old content or the new, not a half-written file.
    EXPECT_NE(inode(path()), original) << "the new content must arrive by renaming a new file";
    EXPECT_EQ(content(), "[NumClock]\r\nleft=120\r\n");
}

TEST_F(IniFileTest, FailedWriteRaisesTheMessageAndKeepsWhatIsThere) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"Folder.ini"_qs));
    put("x", u"plain"_qs);
    // None of these failures rests on permission bits, so they also occur when the tests run as
    // root, whom such bits do not stop.
    const QString targets[] = {
        path(u"missing/Config.ini"_qs), // no such folder
        path(u"plain/Config.ini"_qs),   // the folder is a file
        path(u"Folder.ini"_qs),         // the file is a folder
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        IniFile ini(target);
        try {
            ini.writeBool(u"Convention"_qs, u"MissWork"_qs, false);
            ADD_FAILURE() << "no error raised";
        } catch (const Error& e) {
            // The message starts with the full path that was meant to be written. The reason after
            // the colon differs among the targets and is not compared.
            EXPECT_TRUE(e.text().startsWith(u"无法写入 "_qs + target + u"："_qs))
                << e.text().toStdString();
        }
        // Reading differs from writing here: an unusable path raises nothing and gives the
        // default.
        EXPECT_FALSE(ini.readBool(u"Convention"_qs, u"MissWork"_qs, false));
    }
    EXPECT_TRUE(QFileInfo(path(u"Folder.ini"_qs)).isDir());
    EXPECT_EQ(content(u"plain"_qs), "x");

    IniFile ini(path());
    // A name that a line cannot hold raises the same Error as a failing disk operation, and it
    // does so before a file is created.
    EXPECT_THROW(ini.writeString(u"Convention"_qs, u""_qs, u"v"_qs), Error);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(IniFileTest, ReadsIntegersAndBooleansAsStored) {
    // No row stores -7, so that number shows that the default was used. A boolean is an integer
    // tested against zero, which makes -1 and 2 true. Text that is no integer, such as "yes" or a
    // number too large for int, gives the default and not false. Quotes come off before the number
    // is read.
    const struct {
        const char* value;
        int asInteger; // default -7
        bool asBoolDefaultTrue;
        bool asBoolDefaultFalse;
    } cases[] = {
        {"16498", 16498, true, true}, {"0x4072", 16498, true, true},   {"0", 0, false, false},
        {"1", 1, true, true},         {"-1", -1, true, true},          {"2", 2, true, true},
        {"", -7, true, false},        {"yes", -7, true, false},        {"12px", -7, true, false},
        {"\"0\"", 0, false, false},   {"3000000000", -7, true, false},
    };
    IniFile ini(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        put("[HotKey]\nTray="s + c.value + "\n");
        EXPECT_EQ(ini.readInteger(u"HotKey"_qs, u"Tray"_qs, -7), c.asInteger);
        EXPECT_EQ(ini.readBool(u"HotKey"_qs, u"Tray"_qs, true), c.asBoolDefaultTrue);
        EXPECT_EQ(ini.readBool(u"HotKey"_qs, u"Tray"_qs, false), c.asBoolDefaultFalse);
    }
}

TEST_F(IniFileTest, WritesIntegersAndBooleansInTheirStoredForm) {
    IniFile ini(path());
    ini.writeBool(u"CountDown"_qs, u"AllTop"_qs, true);
    ini.writeBool(u"CountDown"_qs, u"Fixed"_qs, false);
    // The lowest int has no positive counterpart, so a conversion that negates first would
    // overflow.
    ini.writeInteger(u"CountDown"_qs, u"left"_qs, INT_MIN);
    ini.writeInteger(u"CountDown"_qs, u"top"_qs, 230);
    EXPECT_EQ(content(), "[CountDown]\nAllTop=1\nFixed=0\nleft=-2147483648\ntop=230\n");
    EXPECT_EQ(ini.readInteger(u"CountDown"_qs, u"left"_qs, 0), INT_MIN);
}

TEST_F(IniFileTest, DateWrittenIsTheDateAloneAndReadsBack) {
    IniFile ini(path());
    const QLocale us(u"en_US"_qs);
    const QDate checked(2026, 12, 15);
    // Written as Checkdate and read as CheckDate: both spellings must reach one line, or a read
    // would miss what was stored.
    ini.writeDate(u"Convention"_qs, u"Checkdate"_qs, checked, us);
    EXPECT_EQ(content(), "[Convention]\nCheckdate=12/15/2026\n");
    EXPECT_EQ(ini.readDate(u"Convention"_qs, u"CheckDate"_qs, QDate(), us), checked);

    // With the user's own locale, whatever it is.
    ini.writeDate(u"Convention"_qs, u"CheckDate"_qs, checked);
    // Write and read both leave the locale out, so they have to settle on the same one.
    EXPECT_EQ(ini.readDate(u"Convention"_qs, u"CheckDate"_qs, QDate()), checked);

    const QDate fallback(2026, 12, 12);
    // A stored text that is not exactly a date gives the caller's fallback, not an invalid date.
    // The first of them holds a time as well and is not cut down to its date part.
    for (const char* stored : {"2026-12-15 08:00:00", "not a date", ""}) {
        SCOPED_TRACE(stored);
        put("[Convention]\nCheckDate="s + stored + "\n");
        EXPECT_EQ(ini.readDate(u"Convention"_qs, u"CheckDate"_qs, fallback, us), fallback);
    }
}

TEST_F(IniFileTest, LogSectionsAccumulateDayByDay) {
    IniFile log(path(u"Log.ini"_qs));
    const QString task = u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_qs;
    log.writeBool(u"20261214"_qs, task, true);
    log.writeBool(u"20261215"_qs, task, true);
    log.writeBool(u"20261215"_qs, u"{00000000-0000-0000-0000-000000000001}"_qs, true);
    // The key is looked up in lower case although it was written in upper case. An identifier is
    // found however its letters are spelled.
    EXPECT_TRUE(log.readBool(u"20261214"_qs, task.toLower(), false));
    EXPECT_FALSE(log.readBool(u"20261216"_qs, task, false));
    EXPECT_EQ(content(u"Log.ini"_qs), "[20261214]\n" + task.toUtf8() + "=1\n[20261215]\n" +
                                          task.toUtf8() +
                                          "=1\n{00000000-0000-0000-0000-000000000001}=1\n");
}

TEST_F(IniFileTest, SectionReadAgreesWithKeyByKeyReads) {
    // The first spelling of b holds 0, so a later B=1 must not count. D is commented out, F
    // belongs to another day, and G stands in a second section with the same name, so those three
    // are absent. C is no number and falls back to the default.
    put("[20261215]\r\nA=1\r\n b = 0 \r\nB=1\r\nC=x\r\n; D=1\r\nE=\"1\"\r\n"
        "[20261216]\r\nF=1\r\n[20261215]\r\nG=1\r\n",
        u"Log.ini"_qs);
    IniFile log(path(u"Log.ini"_qs));
    const IniFile::Section today = log.readSection(u"20261215"_qs);
    for (const QString& key :
         {u"A"_qs, u"a"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs})
        for (bool def : {false, true})
            EXPECT_EQ(today.readBool(key, def), log.readBool(u"20261215"_qs, key, def))
                << key.toStdString() << " default " << def;
}

TEST_F(IniFileTest, BinaryFileGivesDefaultsAndSurvivesAWrite) {
    QByteArray junk;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i)
        junk += char(random() & 0xff);
    // Without an opening bracket no line can be a section header, so the junk cannot contain
    // [Convention] by chance.
    junk.replace('[', '(');
    put(std::string_view(junk.constData(), size_t(junk.size())));

    IniFile ini(path());
    EXPECT_EQ(ini.readInteger(u"Convention"_qs, u"Volume"_qs, 50), 50);
    ini.writeInteger(u"Convention"_qs, u"Volume"_qs, 60);
    EXPECT_EQ(ini.readInteger(u"Convention"_qs, u"Volume"_qs, 50), 60);
    // The new section has to go after the junk. Decoding the bytes to text and encoding them again
    // would replace the invalid UTF-8 and fail here.
    EXPECT_TRUE(content().startsWith(junk)) << "the unreadable part stays byte for byte";
}

TEST_F(IniFileTest, ManyKeysAreWrittenWithAWalkOrTwoOfTheFile) {
    constexpr int Keys = 3000;
    IniFile ini(path());
    put("[20261214]\nA=1\n");
    QList<std::pair<QString, QString>> marks;
    for (int i = 0; i < Keys; ++i)
        marks.append({QStringLiteral("G%1").arg(i), QStringLiteral("1")});
    const qint64 before = ini::linesWalked();
    ini.writeStrings(u"20261215"_qs, marks);
    // The finished file has 3003 lines, so the limit of 12,016 leaves room for a few walks,
    // including one to read the result back. A walk for each key would add up to millions of
    // lines.
    EXPECT_LT(ini::linesWalked() - before, 4 * (Keys + 4));
    // G2999 is the last key of the list, so finding it shows that the list was written to its end.
    EXPECT_EQ(ini.readSection(u"20261215"_qs).readBool(u"G2999"_qs, false), true);
}

TEST_F(IniFileTest, SeveralKeysOfASectionChangeTogetherOrNotAtAll) {
    IniFile ini(path());
    put("[TableClock]\nleft=1\nopen=1\n");
    // "left" changes in place and "top", which is new, goes after the last key, both in one write.
    ini.writeStrings(u"TableClock"_qs, {{u"left"_qs, u"5"_qs}, {u"top"_qs, u"7"_qs}});
    EXPECT_EQ(content(), "[TableClock]\nleft=5\nopen=1\ntop=7\n");
    // One key that a line cannot hold stops the whole write.
    EXPECT_THROW(ini.writeStrings(u"TableClock"_qs, {{u"left"_qs, u"9"_qs}, {u""_qs, u"x"_qs}}),
                 Error);
    EXPECT_EQ(content(), "[TableClock]\nleft=5\nopen=1\ntop=7\n");
}

// A write that would not read back as meant (a value longer than a read returns) keeps the old
// file and says so.
// Both writers, one section's keys and changes across sections (the update record's), read
// back what they wrote.
TEST_F(IniFileTest, AWriteThatWouldNotReadBackKeepsTheOldFile) {
    IniFile ini(path());
    // One character more than a read returns, so it would come back cut short and differ from what
    // was given.
    const QString tooLong(ini::kMaxValueLength + 1, u'x');
    const std::function<void(const QString&)> writers[] = {
        [&](const QString& value) { ini.writeString(u"Convention"_qs, u"Sound"_qs, value); },
        [&](const QString& value) {
            // The date entry comes first, goes to another section and is valid by itself. The file
            // must still stay untouched, so one failing change holds back the changes to other
            // sections too.
            ini.writeChanges({{u"a_dat"_qs, u"Date"_qs, u"2026-12-01"_qs},
                              {u"Convention"_qs, u"Sound"_qs, value}});
        },
    };
    for (const auto& write : writers) {
        put("[Convention]\nSound=a.wav\n");
        try {
            write(tooLong);
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            // The message must name the file, the failed read-back and the key. The key is
            // compared without regard to case, so the message may spell it differently.
            EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(u"读回"_qs)) << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(u"Sound"_qs, Qt::CaseInsensitive))
                << error.text().toStdString();
        }
        EXPECT_EQ(content(), "[Convention]\nSound=a.wav\n");
        // Hidden files are listed as well, so a temporary file left behind under a dot name would
        // be noticed.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Config.ini"});
        // The longest value a read returns is written.
        write(tooLong.left(ini::kMaxValueLength));
        // The value of exactly the maximum length comes back whole, which places the limit between
        // this length and the one refused above.
        EXPECT_EQ(ini.readString(u"Convention"_qs, u"Sound"_qs, {}),
                  tooLong.left(ini::kMaxValueLength));
    }
    // put starts each pass with a fresh file, so this date comes from the last pass. It relies on
    // the writer that uses writeChanges being the last in the array.
    EXPECT_EQ(ini.readString(u"a_dat"_qs, u"Date"_qs, {}), u"2026-12-01"_qs);
}

} // namespace
} // namespace velmora
