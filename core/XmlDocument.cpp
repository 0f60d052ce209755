// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/XmlDocument.h"

#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace velmora {

namespace {

// Comments, processing instructions and the declaration are kept so that a save gives them
// back. Fragment mode keeps text outside the root visible, so that such a file can be refused.
// Texts and attribute values are kept as they stand in the file, character and entity
// references included: what the monitor does not change is written back as it was read, and
// text() decodes the references when a field is read.
// An element's text, when it comes first in it, is held in the element itself (not in a node of
// its own), which halves the nodes of a document of many small fields; text set later gets a node
// of its own, and both forms are written alike.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_declaration |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                                   pugi::parse_fragment | pugi::parse_embed_pcdata;

// A name as UTF-8, zero-terminated, without a heap allocation for the usual short field names.
class Utf8Name {
public:
    explicit Utf8Name(const QString& name) {
        const qsizetype n = name.size();
        bool ascii = n < qsizetype(sizeof small_);
        for (qsizetype i = 0; ascii && i < n; ++i) {
            const char16_t c = name.at(i).unicode();
            if (c == 0 || c > 0x7f)
                ascii = false;
            else
                small_[i] = char(c);
        }
        if (ascii) {
            small_[n] = '\0';
            data_ = small_;
        } else {
            large_ = name.toUtf8();
            data_ = large_.constData();
        }
    }
    const char* c_str() const { return data_; }

private:
    char small_[64];
    QByteArray large_;
    const char* data_ = nullptr;
};

// Enough of the XML name rules that no appended element can make the file unreadable.
bool isValidName(const char* name) {
    const auto first = static_cast<unsigned char>(name[0]);
    if (first == 0 || (first >= '0' && first <= '9') || first == '-' || first == '.')
        return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const bool ok = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// XML 1.0 cannot carry most control characters; drop them so that the saved file stays
// readable.
// The text is stored escaped, as the file holds it.
QByteArray xmlText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&')
            clean += QLatin1String("&amp;");
        else if (u == '<')
            clean += QLatin1String("&lt;");
        else if (u == '>')
            clean += QLatin1String("&gt;");
        else if (u == '\r')
            clean += QLatin1String("&#13;");
        else if (u >= 0x20 || u == '\t' || u == '\n')
            if (u != 0xfffe && u != 0xffff)
                clean += c;
    }
    // A text of blanks alone would be taken for indentation and dropped when read back: it is
    // written as character references.
    if (!clean.isEmpty() && std::all_of(clean.cbegin(), clean.cend(), [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\n';
        })) {
        QString references;
        for (QChar c : clean)
            references += QStringLiteral("&#%1;").arg(int(c.unicode()));
        return references.toUtf8();
    }
    return clean.toUtf8();
}

// A text as the file holds it, its references decoded: the five predefined entities and
// character references. An entity the monitor does not know stays as it stands.
QByteArray decodeReferences(const char* raw) {
    const char* amp = std::strchr(raw, '&');
    if (!amp)
        return QByteArray(raw);
    QByteArray out;
    const char* p = raw;
    while (amp) {
        out.append(p, amp - p);
        const char* semi = std::strchr(amp, ';');
        bool decoded = false;
        if (semi && semi - amp <= 12) {
            const QByteArrayView name(amp + 1, semi - amp - 1);
            if (name == "amp")
                out += '&', decoded = true;
            else if (name == "lt")
                out += '<', decoded = true;
            else if (name == "gt")
                out += '>', decoded = true;
            else if (name == "quot")
                out += '"', decoded = true;
            else if (name == "apos")
                out += '\'', decoded = true;
            else if (name.size() > 1 && name[0] == '#') {
                bool ok = false;
                const uint code = name[1] == 'x' || name[1] == 'X'
                                      ? name.sliced(2).toByteArray().toUInt(&ok, 16)
                                      : name.sliced(1).toByteArray().toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    const char32_t c = code;
                    out += QString::fromUcs4(&c, 1).toUtf8();
                    decoded = true;
                }
            }
        }
        if (decoded) {
            p = semi + 1;
        } else {
            out += '&';
            p = amp + 1;
        }
        amp = std::strchr(p, '&');
    }
    out.append(p);
    return out;
}

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text the parser keeps in an element itself (the text that comes first in it), or "".
const char* ownText(pugi::xml_node node) {
    return node.type() == pugi::node_element ? node.value() : "";
}

// The text of an element and all elements inside it, in document order, without recursion.
void appendText(pugi::xml_node node, QByteArray& out) {
    if (*ownText(node))
        out += decodeReferences(ownText(node));
    pugi::xml_node c = node.first_child();
    while (c) {
        if (isText(c))
            out +=
                c.type() == pugi::node_cdata ? QByteArray(c.value()) : decodeReferences(c.value());
        if (*ownText(c))
            out += decodeReferences(ownText(c));
        if (c.type() == pugi::node_element && c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c && !c.next_sibling() && c != node)
            c = c.parent();
        if (!c || c == node)
            break;
        c = c.next_sibling();
    }
}

XmlDocument::SaveFilter& saveFilter() {
    static XmlDocument::SaveFilter filter;
    return filter;
}

class SinkWriter final : public pugi::xml_writer {
public:
    explicit SinkWriter(const ByteSink& sink) : sink_(sink) {}
    void write(const void* data, size_t size) override {
        const QByteArrayView piece(static_cast<const char*>(data), qsizetype(size));
        if (saveFilter())
            sink_(saveFilter()(piece));
        else
            sink_(piece);
    }

private:
    const ByteSink& sink_;
};

// Attribute values are kept as they stand and written between double quotes: a double quote
// inside one (from a single-quoted value) becomes its reference.
void quoteAttributes(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strchr(a.value(), '"')) {
            QByteArray value(a.value());
            value.replace("\"", "&quot;");
            a.set_value(value.constData());
        }
    }
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Why a document type declaration, as the parser gives it ("Data SYSTEM \"x\" [ ... ]"), is
// refused, or nothing. A document may name its document type and an external one, which is
// never fetched; an internal subset (entity declarations and the like) our files do not need,
// and what it declares would change what the file means.
std::optional<QString> doctypeProblem(const char* value, const XmlRules& rules) {
    const char* p = value;
    const auto skipSpace = [&p] {
        while (isXmlSpace(*p))
            ++p;
    };
    const auto skipWord = [&p] {
        const char* begin = p;
        while (*p && !isXmlSpace(*p) && *p != '[' && *p != '"' && *p != '\'')
            ++p;
        return QByteArrayView(begin, p - begin);
    };
    const auto skipLiteral = [&p] {
        if (*p != '"' && *p != '\'')
            return false;
        const char* close = std::strchr(p + 1, *p);
        if (!close)
            return false;
        p = close + 1;
        return true;
    };
    skipSpace();
    if (skipWord().isEmpty())
        return QStringLiteral("文档类型声明有误");
    skipSpace();
    const QByteArrayView keyword = skipWord();
    bool ok = true;
    if (keyword == "SYSTEM") {
        skipSpace();
        ok = skipLiteral();
    } else if (keyword == "PUBLIC") {
        skipSpace();
        ok = skipLiteral();
        skipSpace();
        ok = ok && skipLiteral();
    } else {
        ok = keyword.isEmpty();
    }
    skipSpace();
    if (!ok || (*p && *p != '['))
        return QStringLiteral("文档类型声明有误");
    if (*p == '[') {
        if (std::strstr(p, "<!ENTITY"))
            return QStringLiteral("文档类型声明中有实体声明，%1不使用实体声明").arg(rules.kind);
        return QStringLiteral("文档类型声明中有内部子集，%1不使用它").arg(rules.kind);
    }
    return std::nullopt;
}

// The parser's complaint in the user's words.
QString parseProblemText(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("内存不足");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("无法识别的标记");
    case pugi::status_bad_pi:
        return QStringLiteral("处理指令有误");
    case pugi::status_bad_comment:
        return QStringLiteral("注释有误");
    case pugi::status_bad_cdata:
        return QStringLiteral("CDATA 段有误");
    case pugi::status_bad_doctype:
        return QStringLiteral("文档类型声明有误");
    case pugi::status_bad_pcdata:
        return QStringLiteral("文字有误");
    case pugi::status_bad_start_element:
        return QStringLiteral("开始标记有误");
    case pugi::status_bad_attribute:
        return QStringLiteral("属性有误");
    case pugi::status_bad_end_element:
        return QStringLiteral("结束标记有误");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("结束标记与开始标记不匹配，或缺少结束标记");
    case pugi::status_append_invalid_root:
    case pugi::status_no_document_element:
        return QStringLiteral("找不到根元素");
    default:
        return QStringLiteral("格式有误");
    }
}

// The first 8 bytes of a name packed into one number, zero-padded, and whether the name goes on
// beyond them. Equal prefixes of names shorter than 8 bytes mean equal names.
std::pair<quint64, bool> namePrefix(const char* name) {
    quint64 prefix = 0;
    int i = 0;
    for (; i < 8 && name[i]; ++i)
        prefix |= quint64(static_cast<unsigned char>(name[i])) << (8 * i);
    return {prefix, i == 8};
}

struct ParseProblem {
    std::ptrdiff_t offset;
    QString what;
    bool atText = false; // the offset is where a text begins, blanks included
};

// What pugixml lets through at the top level in fragment mode but an XML document may not hold,
// what our files do not use, and elements nested deeper than the rules allow. The
// depth is the parser's own tree: markup inside a declaration, a comment or a literal is no
// element. Double quotes inside attribute values are made references on the way, so that the
// document as held can always be written and read back.
std::optional<ParseProblem> checkDocument(const pugi::xml_document& doc, const XmlRules& rules) {
    int elements = 0;
    bool doctype = false;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_element:
            if (++elements > 1)
                return ParseProblem{c.offset_debug(), QStringLiteral("根元素不止一个")};
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return ParseProblem{c.offset_debug(), QStringLiteral("根元素之外有文字"), true};
        case pugi::node_declaration:
            if (c != doc.first_child())
                return ParseProblem{c.offset_debug(), QStringLiteral("XML 声明不在文件开头")};
            quoteAttributes(c);
            break;
        case pugi::node_doctype:
            if (doctype || elements > 0)
                return ParseProblem{c.offset_debug(),
                                    QStringLiteral("文档类型声明只能有一个，且在根元素之前")};
            doctype = true;
            if (std::optional<QString> problem = doctypeProblem(c.value(), rules))
                return ParseProblem{c.offset_debug(), *problem};
            break;
        default:
            break;
        }
    }
    if (elements == 0)
        return ParseProblem{0, QStringLiteral("找不到根元素")};

    // Every element, in document order, without recursion.
    const pugi::xml_node root = doc.document_element();
    pugi::xml_node c = root;
    int depth = 1;
    while (c) {
        if (c.type() == pugi::node_element) {
            if (depth > rules.maxDepth) // the offset is the name's: the markup starts before it
                return ParseProblem{c.offset_debug() - 1,
                                    QStringLiteral("元素嵌套超过 %1 层").arg(rules.maxDepth)};
            quoteAttributes(c);
            if (c.first_child()) {
                c = c.first_child();
                ++depth;
                continue;
            }
        }
        while (c != root && !c.next_sibling()) {
            c = c.parent();
            --depth;
        }
        if (c == root)
            break;
        c = c.next_sibling();
    }
    return std::nullopt;
}

// Line and column (1-based, the column in characters) of a byte offset in UTF-8 text.
std::pair<int, int> position(const QByteArray& data, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, data.size());
    int line = 1;
    qsizetype lineStart = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (data[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    int column = 1;
    for (qsizetype i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80)
            ++column;
    return {line, column};
}

// The text as UTF-8: UTF-16 loses its byte-order mark on the way.
QByteArray asUtf8(QByteArray bytes, QStringConverter::Encoding encoding) {
    if (encoding == QStringConverter::Utf8)
        return bytes;
    QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
    return QString(decode(QByteArrayView(bytes).sliced(std::min<qsizetype>(2, bytes.size()))))
        .toUtf8();
}

// Parses a document's text (UTF-8) in place into `doc` and checks what the parser lets through
// but the rules do not allow.
std::optional<ParseProblem> parseDocument(pugi::xml_document& doc, QByteArray& text,
                                          const XmlRules& rules) {
    const pugi::xml_parse_result result = doc.load_buffer_inplace(
        text.data(), std::size_t(text.size()), kParseOptions, pugi::encoding_utf8);
    if (!result)
        return ParseProblem{result.offset, parseProblemText(result.status)};
    return checkDocument(doc, rules);
}

// "第 L 行第 C 列有错误：…" for a problem in that text.
QString problemText(const QByteArray& text, const ParseProblem& problem) {
    qsizetype offset = qsizetype(problem.offset);
    if (problem.atText) {
        while (offset < text.size() && QChar::isSpace(uchar(text[offset])))
            ++offset;
    }
    const std::pair<int, int> at = position(text, offset);
    return QStringLiteral("第 %1 行第 %2 列有错误：%3")
        .arg(at.first)
        .arg(at.second)
        .arg(problem.what);
}

// Where a node lies, for the user: "Data/Alarm[3]/Title", a child of the root counted among the
// root's elements.
QString placeOf(pugi::xml_node node) {
    QStringList names;
    for (pugi::xml_node n = node; n && n.type() != pugi::node_document; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        QString name = QString::fromUtf8(n.name());
        const pugi::xml_node parent = n.parent();
        if (parent && parent.parent() && parent.parent().type() == pugi::node_document) {
            int index = 1;
            for (pugi::xml_node c = parent.first_child(); c && c != n; c = c.next_sibling())
                index += c.type() == pugi::node_element;
            name += QStringLiteral("[%1]").arg(index);
        }
        names.prepend(name);
    }
    return names.isEmpty() ? QStringLiteral("文件开头") : names.join(QLatin1Char('/'));
}

// What a document holds, item by item: each node beside the root element, the root element
// itself (its name and attributes), and each node inside the root with all it holds, as a
// 64-bit hash of its types, names, texts, attributes and order. A text counts the same whether
// the parser kept it in its element or in a node of its own. Two documents with the same items
// are the same document; the items name where they differ. Walks without recursion.
class DocumentPrint {
public:
    DocumentPrint(const pugi::xml_document& doc, std::size_t seed) {
        forEachItem(doc, [this, seed](pugi::xml_node, const QByteArray& bytes) {
            items_.push_back(qHashBits(bytes.constData(), std::size_t(bytes.size()), seed));
        });
    }

    // The first item in which the two differ, or -1.
    qsizetype difference(const DocumentPrint& other) const {
        const std::size_t n = std::min(items_.size(), other.items_.size());
        for (std::size_t i = 0; i < n; ++i)
            if (items_[i] != other.items_[i])
                return qsizetype(i);
        return items_.size() == other.items_.size() ? -1 : qsizetype(n);
    }

    // Where item `index` of `doc` lies, for the user: "Data/Alarm[3] 不同", or "Data 的内容不同"
    // when the root ends there (or `doc` has no such item).
    static QString place(const pugi::xml_document& doc, qsizetype index) {
        QString found = QStringLiteral("%1 的内容不同").arg(placeOf(doc.document_element()));
        qsizetype at = 0;
        forEachItem(doc, [&](pugi::xml_node node, const QByteArray& bytes) {
            if (at++ == index && bytes != "E")
                found = QStringLiteral("%1 不同").arg(placeOf(node));
        });
        return found;
    }

private:
    // Calls `f(node, bytes)` for each item in document order, `bytes` telling it apart from any
    // other item.
    template <typename F> static void forEachItem(const pugi::xml_document& doc, F f) {
        QByteArray bytes;
        for (pugi::xml_node top = doc.first_child(); top; top = top.next_sibling()) {
            if (top.type() != pugi::node_element) {
                bytes = "P";
                addTree(top, bytes);
                f(top, bytes);
                continue;
            }
            bytes = "R";
            addNode(top, bytes);
            f(top, bytes);
            if (*ownText(top)) {
                bytes = "C";
                addOwnText(top, bytes);
                f(top, bytes);
            }
            for (pugi::xml_node c = top.first_child(); c; c = c.next_sibling()) {
                bytes = "C";
                addTree(c, bytes);
                f(c, bytes);
            }
            bytes = "E";
            f(top, bytes);
        }
    }

    static void addString(const char* text, QByteArray& out) {
        const std::size_t n = std::strlen(text);
        out.append(reinterpret_cast<const char*>(&n), sizeof n).append(text, qsizetype(n));
    }
    // One node without what it holds: its type, name, value and attributes.
    static void addNode(pugi::xml_node node, QByteArray& out) {
        out += char('0' + node.type());
        addString(node.name(), out);
        addString(node.type() == pugi::node_element ? "" : node.value(), out);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            out += 'a';
            addString(a.name(), out);
            addString(a.value(), out);
        }
    }
    // An element's own text, as the text node it would otherwise be.
    static void addOwnText(pugi::xml_node element, QByteArray& out) {
        out += char('0' + pugi::node_pcdata);
        addString("", out);
        addString(ownText(element), out);
        out += ')';
    }
    // A node and all it holds, each node opened and closed.
    static void addTree(pugi::xml_node top, QByteArray& out) {
        pugi::xml_node c = top;
        for (;;) {
            addNode(c, out);
            if (*ownText(c))
                addOwnText(c, out);
            if (c.first_child()) {
                c = c.first_child();
                continue;
            }
            out += ')';
            while (c != top && !c.next_sibling()) {
                c = c.parent();
                out += ')';
            }
            if (c == top)
                return;
            c = c.next_sibling();
        }
    }

    std::vector<quint64> items_;
};

} // namespace

// ---- XmlElement ----

bool XmlElement::valid() const {
    return file_ && node_ && file_->generation_ == generation_;
}

bool XmlElement::isRoot() const {
    return node_ == file_->root_;
}

bool XmlElement::isNull() const {
    return !valid();
}

QString XmlElement::name() const {
    if (!valid())
        return {};
    return QString::fromUtf8(node_.name());
}

int XmlElement::childCount() const {
    if (!valid())
        return 0;
    if (isRoot())
        return int(file_->rootChildren_.size());
    int count = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++count;
    return count;
}

XmlElement XmlElement::child(int index) const {
    if (!valid() || index < 0)
        return {};
    if (isRoot()) {
        if (std::size_t(index) >= file_->rootChildren_.size())
            return {};
        return XmlElement(file_->rootChildren_[std::size_t(index)], file_, generation_);
    }
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && index-- == 0)
            return XmlElement(c, file_, generation_);
    }
    return {};
}

XmlElement XmlElement::child(const QString& name) const {
    if (!valid())
        return {};
    const Utf8Name key(name);
    if (const pugi::xml_node found = file_->findChild(node_, key.c_str()))
        return XmlElement(found, file_, generation_);
    return append(key.c_str(), name);
}

QString XmlElement::field(const QString& name) const {
    if (!valid())
        return {};
    const Utf8Name key(name);
    return XmlElement(file_->findChild(node_, key.c_str()), file_, generation_).text();
}

QString XmlElement::text() const {
    if (!valid())
        return {};
    const pugi::xml_node first = node_.first_child();
    const char* own = ownText(node_);
    if (!first) {
        // Most fields hold their text in the element itself and no reference: straight from the
        // document, without a copy between.
        if (!std::strchr(own, '&'))
            return QString::fromUtf8(own);
        return QString::fromUtf8(decodeReferences(own));
    }
    const pugi::xml_node_type type = first.type();
    if (*own) {
        QByteArray all;
        appendText(node_, all);
        return QString::fromUtf8(all);
    }
    if (type == pugi::node_cdata && !first.next_sibling())
        return QString::fromUtf8(first.value());
    if (type == pugi::node_pcdata && !first.next_sibling()) {
        const char* value = first.value();
        // Most fields hold no reference: straight from the document, without a copy between.
        if (!std::strchr(value, '&'))
            return QString::fromUtf8(value);
        return QString::fromUtf8(decodeReferences(value));
    }
    QByteArray all;
    appendText(node_, all);
    return QString::fromUtf8(all);
}

void XmlElement::setText(const QString& text) {
    if (!valid())
        return;
    node_.remove_children();
    const QByteArray utf8 = xmlText(text);
    if (*ownText(node_)) // replaced where the parser put it (an empty text removes it)
        node_.text().set(utf8.constData());
    else if (!utf8.isEmpty())
        node_.append_child(pugi::node_pcdata).set_value(utf8.constData());
    file_->contentReplaced(node_);
}

XmlElement XmlElement::appendChild(const QString& name) {
    if (!valid())
        return {};
    return append(Utf8Name(name).c_str(), name);
}

void XmlElement::remove() {
    if (!valid() || isRoot())
        return;
    XmlDocument* file = file_;
    node_.parent().remove_child(node_);
    file->namedOf_ = pugi::xml_node();
    file->named_.clear();
    file->indexRoot();
    ++file->generation_;
}

XmlElement XmlElement::append(const char* utf8Name, const QString& name) const {
    if (!isValidName(utf8Name))
        throw Error(QStringLiteral("“%1”不是有效的元素名").arg(name));
    pugi::xml_node parent = node_;
    const pugi::xml_node added = parent.append_child(utf8Name);
    if (!added)
        throw Error(QStringLiteral("添加“%1”时内存不足").arg(name));
    file_->childAppended(node_, added);
    return XmlElement(added, file_, generation_);
}

// ---- XmlDocument ----

XmlDocument::XmlDocument(QString path, XmlRules rules)
    : path_(std::move(path)), rules_(std::move(rules)) {}

void XmlDocument::release() {
    doc_.reset();
    buffer_.clear();
    buffer_.squeeze();
    root_ = pugi::xml_node();
    rootChildren_.clear();
    rootChildren_.shrink_to_fit();
    namedOf_ = pugi::xml_node();
    named_.clear();
    ++generation_;
    loaded_ = false;
}

void XmlDocument::clear() {
    release();
    hadBom_ = false;
}

void XmlDocument::indexRoot() {
    rootChildren_.clear();
    for (pugi::xml_node c = root_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            rootChildren_.push_back(c);
}

pugi::xml_node XmlDocument::findChild(pugi::xml_node parent, const char* name) {
    const std::pair<quint64, bool> key = namePrefix(name);
    const quint64 prefix = key.first;
    const bool longName = key.second;
    auto matches = [&](quint64 otherPrefix, const char* other) {
        return otherPrefix == prefix && (!longName || std::strcmp(other + 8, name + 8) == 0);
    };
    if (parent == root_) { // thousands of children: no copy of them, just a walk
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && matches(namePrefix(c.name()).first, c.name()))
                return c;
        return {};
    }
    if (parent != namedOf_) {
        named_.clear();
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                named_.push_back({namePrefix(c.name()).first, c.name(), c});
        namedOf_ = parent;
    }
    for (const NamedChild& c : named_)
        if (matches(c.prefix, c.name))
            return c.node;
    return {};
}

void XmlDocument::childAppended(pugi::xml_node parent, pugi::xml_node child) {
    if (parent == root_)
        rootChildren_.push_back(child);
    if (parent == namedOf_)
        named_.push_back({namePrefix(child.name()).first, child.name(), child});
}

void XmlDocument::contentReplaced(pugi::xml_node node) {
    // Children of this node, and maybe the element held in named_, are gone.
    namedOf_ = pugi::xml_node();
    named_.clear();
    if (node == root_)
        indexRoot();
}

XmlDocument::Stamp XmlDocument::stampOf(const QString& path) {
    Stamp stamp;
    stamp.taken = QDateTime::currentMSecsSinceEpoch();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) // where a link leads
        return stamp;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp.valid = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modified = ns(info.st_mtim);
    stamp.changed = ns(info.st_ctim);
    return stamp;
}

bool XmlDocument::changedOnDisk() const {
    // A file's times move on in steps of a few milliseconds: a change of the same size soon
    // after another one may keep the time it had. (A time set back by hand moves the time of
    // the change to the file's entry on, which is compared too.)
    constexpr qint64 Settled = 2000;
    if (!stamp_.valid || stamp_.modified / 1000000 >= stamp_.taken - Settled)
        return true;
    Stamp now = stampOf(path_);
    now.taken = stamp_.taken;
    return !(now == stamp_);
}

bool XmlDocument::load() {
    clear();
    // Taken before the read: a change while it reads shows as a change afterwards.
    stamp_ = stampOf(path_);
    const QString shown = QDir::toNativeSeparators(path_);
    FileRead read = readRegularFile(path_);
    if (!read.bytes) {
        lastError_ = QStringLiteral("无法读取 %1：%2")
                         .arg(shown, read.missing ? fileErrorText(ENOENT) : read.error);
        return false;
    }
    buffer_ = std::move(*read.bytes);
    hadBom_ = buffer_.startsWith("\xEF\xBB\xBF");
    encoding_ = Encoding::Utf8;
    if (buffer_.startsWith("\xFF\xFE"))
        encoding_ = Encoding::Utf16LE;
    else if (buffer_.startsWith("\xFE\xFF"))
        encoding_ = Encoding::Utf16BE;
    // A UTF-16 file with its byte-order mark is read as text and kept in UTF-16 when saved.
    const QStringConverter::Encoding utf16 =
        encoding_ == Encoding::Utf16LE   ? QStringConverter::Utf16LE
        : encoding_ == Encoding::Utf16BE ? QStringConverter::Utf16BE
                                         : QStringConverter::Utf8;
    buffer_ = asUtf8(std::move(buffer_), utf16);

    if (std::optional<ParseProblem> problem = parseDocument(doc_, buffer_, rules_)) {
        doc_.reset();
        buffer_.clear();
        // The parse has cut the text up; count lines in the file as it is.
        const QByteArray text = asUtf8(readRegularFile(path_).bytes.value_or(QByteArray()), utf16);
        lastError_ = QStringLiteral("无法读取 %1：%2").arg(shown, problemText(text, *problem));
        return false;
    }

    root_ = doc_.document_element();
    indexRoot();
    loaded_ = true;
    lastError_.clear();
    return true;
}

XmlElement XmlDocument::root() {
    if (!loaded_)
        return {};
    return XmlElement(root_, this, generation_);
}

void XmlDocument::setSaveFilterForTests(SaveFilter filter) {
    saveFilter() = std::move(filter);
}

void XmlDocument::save() {
    // Never write over a file whose content is not held in memory.
    const QString shown = QDir::toNativeSeparators(path_);
    if (!loaded_) {
        if (lastError_.isEmpty())
            throw Error(QStringLiteral("%1 未保存：它还没有被读取").arg(shown));
        throw Error(QStringLiteral("%1 未保存，因为它无法读取：%2").arg(shown, lastError_));
    }
    // Texts are held escaped as the file has them: they are written as they are.
    unsigned flags = pugi::format_indent | pugi::format_no_declaration | pugi::format_no_escapes;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (encoding_ == Encoding::Utf16LE)
        encoding = pugi::encoding_utf16_le;
    else if (encoding_ == Encoding::Utf16BE)
        encoding = pugi::encoding_utf16_be;
    if (hadBom_ || encoding_ != Encoding::Utf8)
        flags |= pugi::format_write_bom;
    const QStringConverter::Encoding utf16 =
        encoding_ == Encoding::Utf16LE   ? QStringConverter::Utf16LE
        : encoding_ == Encoding::Utf16BE ? QStringConverter::Utf16BE
                                         : QStringConverter::Utf8;

    // What was written must read back as the document held here, else the old file stays. The
    // document is known by its print once it is written: it is let go before the file is read
    // back, so that two of them are never held at once, and what was read back is held from then
    // on, as a load() would hold it.
    const std::size_t seed = std::size_t(QRandomGenerator::system()->generate64());
    const DocumentPrint meant(doc_, seed);
    bool released = false;
    try {
        writeFileAtomically(
            path_,
            [&](const ByteSink& sink) {
                SinkWriter writer(sink);
                doc_.save(writer, "  ", flags, encoding);
                release();
                released = true;
            },
            [&](QByteArray& written) {
                buffer_ = asUtf8(std::move(written), utf16);
                if (std::optional<ParseProblem> problem = parseDocument(doc_, buffer_, rules_)) {
                    // The parse cut the text at its delimiters, never at the line breaks this
                    // writer puts: lines and columns are still counted right.
                    return QStringLiteral("写入的内容无法读取：%1")
                        .arg(problemText(buffer_, *problem));
                }
                const qsizetype differs = meant.difference(DocumentPrint(doc_, seed));
                if (differs >= 0)
                    return DocumentPrint::place(doc_, differs);
                root_ = doc_.document_element();
                indexRoot();
                loaded_ = true;
                return QString();
            });
        stamp_ = stampOf(path_);
    } catch (...) {
        // The file stays as it was; so does the document, read from it again.
        if (released)
            load();
        throw;
    }
}

} // namespace velmora
