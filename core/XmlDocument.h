// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <pugixml.hpp>
#include <vector>

namespace velmora {

class XmlDocument;

// What a kind of document allows beyond well-formed XML, and how its messages name it.
struct XmlRules {
    // Elements nested deeper than this (the root is level 1) are refused.
    int maxDepth = 16;
    // The kind of file in messages: "文档类型声明中有内部子集，任务文件不使用它".
    QString kind;
};

// A handle on one element of an XmlDocument: cheap to copy, null when it names nothing.
// Every operation on a null handle is harmless (empty results, no change). A handle taken before
// a load() of its file is null after it.
class XmlElement {
public:
    XmlElement() = default;

    bool isNull() const;
    // The element's name.
    QString name() const;

    // Element children only: whitespace, comments and processing instructions do not count.
    // On the root of a document both are O(1).
    int childCount() const;
    // Null when index is out of range.
    XmlElement child(int index) const;

    // The first child element of that name, for a change. When there is none, an empty child
    // of that name is appended to the document in memory and returned: it reaches the file at
    // the next save. (Const like the rest of the handle, and so that child(0) means the
    // position.)
    XmlElement child(const QString& name) const;
    // The value of a field: the text of the first child element of that name, empty when there
    // is none. Reading never changes the document.
    QString field(const QString& name) const;

    // All the text inside the element, its character and entity references decoded (an entity
    // the monitor does not know stays as written).
    QString text() const;
    // Replaces everything inside the element with this text.
    void setText(const QString& text);

    // Appends an empty child element as the last child and returns it.
    XmlElement appendChild(const QString& name);

    // Removes the element, with everything inside it, from the document. Every handle on the
    // document is null afterwards; take the root again.
    void remove();

    friend bool operator==(const XmlElement& a, const XmlElement& b) {
        return a.valid() == b.valid() && (!a.valid() || a.node_ == b.node_);
    }

private:
    friend class XmlDocument;
    XmlElement(pugi::xml_node node, XmlDocument* file, quint64 generation)
        : node_(node), file_(file), generation_(generation) {}
    bool valid() const;
    bool isRoot() const;
    XmlElement append(const char* utf8Name, const QString& name) const;

    pugi::xml_node node_;
    XmlDocument* file_ = nullptr;
    quint64 generation_ = 0;
};

// One XML document bound to one path, read under `rules`. It holds what was last loaded plus the
// changes made since, and writes all of it back on save().
class XmlDocument {
public:
    XmlDocument(QString path, XmlRules rules);
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    const QString& path() const { return path_; }

    // Loads the file (UTF-8, or UTF-16 with its byte-order mark), discarding everything held in
    // memory. On failure the document is empty, lastError() says why (file, line and column
    // for a file that does not parse or nests too deep; a FIFO or anything else that is not a
    // regular file is not read), and save() refuses to write until a later load() succeeds.
    bool load();
    bool isLoaded() const { return loaded_; }
    // Whether the file on the disk may no longer be the one last loaded or saved: another file
    // is there, its size or times differ, it is gone, or it was changed too shortly before it
    // was read for its times to tell a later change of the same size apart. True before the
    // first load().
    bool changedOnDisk() const;
    QString lastError() const { return lastError_; }

    // The document element; null unless loaded.
    XmlElement root();

    // Replaces the file with the whole document, atomically, in the encoding it was read in.
    // What was not changed is written as it was read. What was written is read back and must be
    // this document, else the file stays as it was. Afterwards the document holds the file as it
    // was read back, as after a load(): handles taken before are null. Throws Error when the
    // document was not loaded or the file cannot be written; the file then stays as it was, and
    // the document holds it as it is (read again when the write had begun).
    void save();

    // Rewrites each piece a save writes before it goes to the disk, standing in for a writer that
    // loses or changes something, so that tests can show the read-back check catching it. Unset
    // (nothing rewritten) unless a test sets it.
    using SaveFilter = std::function<QByteArray(QByteArrayView piece)>;
    static void setSaveFilterForTests(SaveFilter filter);

private:
    friend class XmlElement;
    void clear();
    // Lets the document go, keeping how the file was encoded.
    void release();
    void indexRoot();
    pugi::xml_node findChild(pugi::xml_node parent, const char* name);
    void childAppended(pugi::xml_node parent, pugi::xml_node child);
    void contentReplaced(pugi::xml_node node);

    QString path_;
    XmlRules rules_;
    QByteArray buffer_; // the file's text, parsed in place into doc_
    pugi::xml_document doc_;
    pugi::xml_node root_;
    // The root's element children in order, so that they are reached by position in O(1).
    std::vector<pugi::xml_node> rootChildren_;
    // The element children of the element whose children were last looked up by name. Fields of
    // one element are read one after another; this spares a walk over its children for each.
    struct NamedChild {
        quint64 prefix; // the first 8 bytes of the name, zero-padded
        const char* name;
        pugi::xml_node node;
    };
    pugi::xml_node namedOf_;
    std::vector<NamedChild> named_;
    quint64 generation_ = 1;
    bool loaded_ = false;
    bool hadBom_ = false;
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    Encoding encoding_ = Encoding::Utf8;
    QString lastError_;
    // The file's identity, size and times (nanoseconds), as they were right before it was last
    // read or after it was last written, and when they were taken (milliseconds since the epoch).
    struct Stamp {
        bool valid = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0;
        qint64 changed = 0;
        qint64 taken = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    Stamp stamp_;
};

} // namespace velmora
