#include "core/TaskFile.h"

#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace velmora {

namespace {

// Comments, processing instructions and the declaration are kept so that a save gives them
// back. Fragment mode keeps text outside the root visible, so that such a file can be refused.
// Texts and attribute values are kept as they stand in the file, character and entity
// references included: what the monitor does not change is written back as it was read, and
// text() decodes the references when a field is read.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_declaration |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                                   pugi::parse_fragment;

// A task file is three levels deep (root, task, field); a little markup inside a field is
// allowed for. Anything deeper is refused before it is parsed.
constexpr int kMaxDepth = 16;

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

// The text of an element and all elements inside it, in document order, without recursion.
void appendText(pugi::xml_node node, QByteArray& out) {
    pugi::xml_node c = node.first_child();
    while (c) {
        if (isText(c))
            out +=
                c.type() == pugi::node_cdata ? QByteArray(c.value()) : decodeReferences(c.value());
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

class BufferWriter final : public pugi::xml_writer {
public:
    explicit BufferWriter(QByteArray& out) : out_(out) {}
    void write(const void* data, size_t size) override {
        out_.append(static_cast<const char*>(data), qsizetype(size));
    }

private:
    QByteArray& out_;
};

// What a scan of the markup alone finds before the parse: where elements first nest deeper
// than kMaxDepth, and whether a single-quoted attribute value holds a double quote. What is not
// well-formed is left to the parser.
struct MarkupScan {
    std::optional<std::ptrdiff_t> tooDeep;
    bool doubleQuoteInAttribute = false;
};
MarkupScan scanMarkup(const QByteArray& data) {
    MarkupScan scan;
    const char* begin = data.constData();
    const char* end = begin + data.size();
    auto skipPast = [end](const char* p, const char* token) {
        const char* found = std::search(p, end, token, token + std::strlen(token));
        return found == end ? end : found + std::strlen(token);
    };
    int depth = 0;
    for (const char* p = begin; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!p)
            break;
        const char* start = p;
        const auto rest = std::size_t(end - p);
        if (rest >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = skipPast(p + 4, "-->");
        } else if (rest >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            p = skipPast(p + 9, "]]>");
        } else if (rest >= 2 && p[1] == '?') {
            p = skipPast(p + 2, "?>");
        } else if (rest >= 2 && p[1] == '!') { // a document type, maybe with an internal subset
            int brackets = 0;
            for (++p; p < end; ++p) {
                if (*p == '[')
                    ++brackets;
                else if (*p == ']')
                    --brackets;
                else if (*p == '>' && brackets <= 0)
                    break;
            }
            p = p < end ? p + 1 : end;
        } else if (rest >= 2 && p[1] == '/') {
            --depth;
            p = skipPast(p + 2, ">");
        } else {
            char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                    else if (*p == '"')
                        scan.doubleQuoteInAttribute = true;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    break;
                }
            }
            if (p < end && p[-1] != '/' && ++depth > kMaxDepth) {
                scan.tooDeep = start - begin;
                return scan;
            }
            p = p < end ? p + 1 : end;
        }
    }
    return scan;
}

// Attribute values are kept as they stand and written between double quotes: a double quote
// inside one (from a single-quoted value) becomes its reference. Walks without recursion.
void quoteAttributes(pugi::xml_node top) {
    pugi::xml_node c = top.first_child();
    while (c) {
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            if (std::strchr(a.value(), '"')) {
                QByteArray value(a.value());
                value.replace("\"", "&quot;");
                a.set_value(value.constData());
            }
        }
        if (c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c && c != top && !c.next_sibling())
            c = c.parent();
        if (!c || c == top)
            break;
        c = c.next_sibling();
    }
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

// What pugixml lets through at the top level in fragment mode but an XML document may not hold.
std::optional<ParseProblem> checkTopLevel(const pugi::xml_document& doc) {
    int elements = 0;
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
            break;
        default:
            break;
        }
    }
    if (elements == 0)
        return ParseProblem{0, QStringLiteral("找不到根元素")};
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
        return int(file_->tasks_.size());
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
        if (std::size_t(index) >= file_->tasks_.size())
            return {};
        return XmlElement(file_->tasks_[std::size_t(index)], file_, generation_);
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
    if (!first)
        return {};
    const pugi::xml_node_type type = first.type();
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
    if (!utf8.isEmpty())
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
    TaskFile* file = file_;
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

// ---- TaskFile ----

TaskFile::TaskFile(QString path) : path_(std::move(path)) {}

void TaskFile::clear() {
    doc_.reset();
    buffer_.clear();
    root_ = pugi::xml_node();
    tasks_.clear();
    namedOf_ = pugi::xml_node();
    named_.clear();
    ++generation_;
    loaded_ = false;
    hadBom_ = false;
}

void TaskFile::indexRoot() {
    tasks_.clear();
    for (pugi::xml_node c = root_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            tasks_.push_back(c);
}

pugi::xml_node TaskFile::findChild(pugi::xml_node parent, const char* name) {
    const std::pair<quint64, bool> key = namePrefix(name);
    const quint64 prefix = key.first;
    const bool longName = key.second;
    auto matches = [&](quint64 otherPrefix, const char* other) {
        return otherPrefix == prefix && (!longName || std::strcmp(other + 8, name + 8) == 0);
    };
    if (parent == root_) { // thousands of tasks: no copy of them, just a walk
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

void TaskFile::childAppended(pugi::xml_node parent, pugi::xml_node child) {
    if (parent == root_)
        tasks_.push_back(child);
    if (parent == namedOf_)
        named_.push_back({namePrefix(child.name()).first, child.name(), child});
}

void TaskFile::contentReplaced(pugi::xml_node node) {
    // Children of this node, and maybe the element held in named_, are gone.
    namedOf_ = pugi::xml_node();
    named_.clear();
    if (node == root_)
        indexRoot();
}

bool TaskFile::load() {
    clear();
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
    const auto asUtf8 = [this](QByteArray bytes) {
        if (encoding_ == Encoding::Utf8)
            return bytes;
        QStringDecoder decode(encoding_ == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE,
                              QStringConverter::Flag::Stateless);
        return QString(decode(QByteArrayView(bytes).sliced(2))).toUtf8();
    };
    buffer_ = asUtf8(std::move(buffer_));

    auto refuse = [&](const QByteArray& data, ParseProblem problem) {
        qsizetype offset = qsizetype(problem.offset);
        if (problem.atText) {
            while (offset < data.size() && QChar::isSpace(uchar(data[offset])))
                ++offset;
        }
        const auto [line, column] = position(data, offset);
        lastError_ = QStringLiteral("无法读取 %1：第 %2 行第 %3 列有错误：%4")
                         .arg(shown)
                         .arg(line)
                         .arg(column)
                         .arg(problem.what);
        return false;
    };

    // Refused before any work on it: elements nested deeper than a task file ever is.
    const MarkupScan scan = scanMarkup(buffer_);
    if (scan.tooDeep) {
        const QByteArray data = std::exchange(buffer_, {});
        return refuse(data, {*scan.tooDeep, QStringLiteral("元素嵌套超过 %1 层").arg(kMaxDepth)});
    }

    // Parsed in place: the document's texts point into buffer_, which lives as long as it.
    const pugi::xml_parse_result result = doc_.load_buffer_inplace(
        buffer_.data(), std::size_t(buffer_.size()), kParseOptions, pugi::encoding_utf8);
    std::optional<ParseProblem> problem;
    if (!result)
        problem = ParseProblem{result.offset, parseProblemText(result.status)};
    else
        problem = checkTopLevel(doc_);
    if (problem) {
        doc_.reset();
        buffer_.clear();
        // The parse has cut the text up; count lines in the file as it is.
        return refuse(asUtf8(readRegularFile(path_).bytes.value_or(QByteArray())), *problem);
    }

    if (scan.doubleQuoteInAttribute)
        quoteAttributes(doc_);
    root_ = doc_.document_element();
    indexRoot();
    loaded_ = true;
    lastError_.clear();
    return true;
}

XmlElement TaskFile::root() {
    if (!loaded_)
        return {};
    return XmlElement(root_, this, generation_);
}

void TaskFile::save() {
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
    QByteArray text;
    BufferWriter writer(text);
    doc_.save(writer, "  ", flags, encoding);
    writeFileAtomically(path_, text);
}

} // namespace velmora
