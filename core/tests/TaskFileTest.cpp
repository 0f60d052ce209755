// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Checks the XML file layer on real files in a temporary folder, from loading through changes to
// saving. A TaskFile loads the document into memory, XmlElement handles read and change it there,
// and save() writes it out, reads the result back and puts it in place of the old file. Handles
// belong to one loaded state, so tests fetch root() again after a load or a save. A failed load
// leaves nothing to save, which keeps a broken file from being overwritten. The sample mixes
// elements with a comment, a processing instruction, escapes and CDATA, and its three tasks order
// their fields differently.
const char kTasks[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Tasks>
  <!-- written by the manager -->
  <Alarm>
    <GUID>2013102814050907</GUID>
    <Title>起床</Title>
    <Date>41574</Date>
    <Time>41574.6054166667</Time>
    <Cycle>1</Cycle>
    <State>1</State>
    <Content>Tom &amp; Jerry &lt;3</Content>
  </Alarm>

  <?note keep?>
  <Open>
    <Time>0.75</Time>
    <GUID>B</GUID>
    <Music><![CDATA[/home/u/a<b>.txt]]></Music>
    <State>1</State>
  </Open>
  <Friend><GUID>C</GUID><Cycle>9</Cycle><CycleSet>03-08-1990</CycleSet></Friend>
</Tasks>
)";

// GoogleTest makes a new fixture for each test, so tests share neither the folder nor the loaded
// document.
class TaskFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("Date.xml")) const {
        return dir_.filePath(name);
    }
    // A failed ASSERT returns from this helper and not from the test that called it; the test goes
    // on, marked as failed.
    void write(const QByteArray& bytes, const QString& name = QStringLiteral("Date.xml")) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened gives the same empty result as an empty file, so tests of a
    // missing file ask QFile::exists() instead.
    QByteArray read(const QString& name = QStringLiteral("Date.xml")) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A loaded file with the standard content.
    TaskFile& loaded() {
        // Writes the sample anew at each call, so a second call also undoes whatever the test did
        // to the file and to the document.
        write(kTasks);
        EXPECT_TRUE(file_.load()) << file_.lastError().toStdString();
        return file_;
    }

    // Declared before file_, whose initializer takes its path from here; in the other order it
    // would use a folder object not yet constructed.
    QTemporaryDir dir_;
    TaskFile file_{dir_.filePath(QStringLiteral("Date.xml"))};
};

// Blanks, comments and processing instructions take no position: the sample's root has a comment
// before Alarm and an instruction before Open, yet they are children 0 and 1. A position outside
// the range, negative ones included, gives a null handle and no error.
TEST_F(TaskFileTest, OnlyElementsAreChildrenOfTheRoot) {
    XmlElement root = loaded().root();
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(root.name(), "Tasks");
    ASSERT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.child(0).name(), "Alarm");
    EXPECT_EQ(root.child(1).name(), "Open");
    EXPECT_EQ(root.child(2).name(), "Friend");
    EXPECT_TRUE(root.child(3).isNull());
    EXPECT_TRUE(root.child(-1).isNull());
    // Below the root too, by position.
    EXPECT_EQ(root.child(1).childCount(), 4);
    EXPECT_EQ(root.child(1).child(1).text(), "B");
    EXPECT_TRUE(root.child(1).child(4).isNull());
}

// The value is the text after parsing: escapes resolved, CDATA unwrapped and numbers left as
// written, so Time keeps its ten decimals. Open has its GUID second and Alarm first, which a
// lookup by fixed position would get wrong.
TEST_F(TaskFileTest, FieldsByNameInAnyOrderWithEscapesAndCdata) {
    XmlElement root = loaded().root();
    XmlElement alarm = root.child(0);
    EXPECT_EQ(alarm.field("GUID"), "2013102814050907");
    EXPECT_EQ(alarm.field("Title"), QString::fromUtf8("起床"));
    EXPECT_EQ(alarm.field("Time"), "41574.6054166667");
    EXPECT_EQ(alarm.field("Content"), "Tom & Jerry <3");
    XmlElement open = root.child(1);
    EXPECT_EQ(open.field("GUID"), "B");
    EXPECT_EQ(open.field("Music"), "/home/u/a<b>.txt");
    EXPECT_EQ(root.child(2).field("CycleSet"), "03-08-1990");
    // Names are exact: no case folding.
    EXPECT_EQ(open.field("guid"), "");
}

// field() is the lookup for reading and leaves the document alone; child() with a name is the one
// for changing and adds what it does not find. Using child() just to look would leave empty
// elements in the saved file.
TEST_F(TaskFileTest, ReadingAMissingFieldAddsNothingButAChildForAChangeIsAdded) {
    XmlElement open = loaded().root().child(1);
    EXPECT_EQ(open.field("StartStopDate"), "");
    EXPECT_EQ(open.childCount(), 4);
    // file_ is the object loaded() returned, so this looks at the same document that open belongs
    // to.
    EXPECT_EQ(file_.root().child(2).field("GUID"), "C");
    // A child asked for by name, to be changed, is added.
    open.child("StartStopDate");
    ASSERT_EQ(open.childCount(), 5);
    EXPECT_EQ(open.child(4).name(), "StartStopDate");
    EXPECT_EQ(open.child("StartStopDate"), open.child(4)); // found now, not added twice
    EXPECT_EQ(open.childCount(), 5);
    // A missing child of the root is appended as its last task position.
    XmlElement record = file_.root().child("TableCountDown");
    EXPECT_EQ(file_.root().childCount(), 4);
    // Handles compare equal when they name the same element, so this shows that the new record is
    // the fourth child and not merely one of the same name.
    EXPECT_EQ(file_.root().child(3), record);

    file_.save();
    // A field added but given no text is written as an empty element and is still there after the
    // next load.
    EXPECT_TRUE(read().contains("<StartStopDate />"));
    TaskFile again(path());
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.root().child(1).childCount(), 5);
    EXPECT_EQ(again.root().child(1).child(4).name(), "StartStopDate");
    EXPECT_EQ(again.root().child(3).name(), "TableCountDown");
}

TEST_F(TaskFileTest, FieldLookupStaysRightAcrossTasksAndChanges) {
    // Names chosen to be confused: State occurs twice and the first must win, StartStopDate and
    // StartStopDateX agree in their first 13 characters, and Cycle is the beginning of CycleSet.
    write("<Tasks>"
          "<A><State>first</State><StartStopDateX>x</StartStopDateX><State>second</State>"
          "<StartStopDate>41275,41639</StartStopDate><Cycle>1</Cycle><CycleSet>5</CycleSet></A>"
          "<B><State>b</State><Cycle>2</Cycle></B>"
          "</Tasks>");
    TaskFile f(path());
    ASSERT_TRUE(f.load());
    XmlElement a = f.root().child(0);
    XmlElement b = f.root().child(1);
    // The second round asks task A again after B was searched, so a position remembered from one
    // task must not answer for the other.
    for (int round = 0; round < 2; ++round) { // alternate between the two tasks
        EXPECT_EQ(a.field("State"), "first");
        EXPECT_EQ(a.field("StartStopDate"), "41275,41639"); // long names differing after 8 bytes
        EXPECT_EQ(a.field("StartStopDateX"), "x");
        EXPECT_EQ(a.field("Cycle"), "1");
        EXPECT_EQ(a.field("CycleSet"), "5");
        EXPECT_EQ(b.field("State"), "b");
        EXPECT_EQ(b.field("Cycle"), "2");
    }
    EXPECT_EQ(a.childCount(), 6);
    EXPECT_EQ(b.childCount(), 2);

    XmlElement added = a.appendChild("Calendar");
    added.setText("2");
    EXPECT_EQ(a.child("Calendar"), added);
    // Setting a text replaces child elements too: the six fields and the added Calendar, seven in
    // all, are gone. The lookups after it must not find a field that was remembered from before,
    // and reading State must not bring it back.
    a.setText(""); // every field gone
    EXPECT_EQ(a.childCount(), 0);
    EXPECT_EQ(a.field("State"), "");
    EXPECT_EQ(a.childCount(), 0);
    EXPECT_EQ(b.field("Cycle"), "2");
}

TEST_F(TaskFileTest, SetTextSurvivesSaveAndReloadAndKeepsTheRest) {
    TaskFile& f = loaded();
    f.root().child(0).child("State").setText("3");
    // This task has no Title, so the field is created here, while State of the first task is
    // changed in place. The text needs escaping and has characters outside ASCII.
    f.root().child(2).child("Title").setText(QString::fromUtf8("张三 ☀ \"Ann\" <&>"));
    f.save();

    const QByteArray bytes = read();
    EXPECT_TRUE(bytes.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"))
        << bytes.left(60).toStdString();
    EXPECT_TRUE(bytes.contains("<!-- written by the manager -->"));
    EXPECT_TRUE(bytes.contains("<?note keep?>"));
    EXPECT_TRUE(bytes.contains("张三")); // plain UTF-8, not character references

    // Loaded again, so the checks below see what the file says and not what was set in memory.
    ASSERT_TRUE(f.load());
    XmlElement root = f.root();
    ASSERT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.child(0).field("State"), "3");
    EXPECT_EQ(root.child(0).field("Content"), "Tom & Jerry <3");
    EXPECT_EQ(root.child(1).field("Music"), "/home/u/a<b>.txt");
    EXPECT_EQ(root.child(2).field("Title"), QString::fromUtf8("张三 ☀ \"Ann\" <&>"));
    EXPECT_EQ(root.child(2).field("GUID"), "C");
}

TEST_F(TaskFileTest, SetTextReplacesEverythingInsideAndDropsWhatXmlCannotHold) {
    TaskFile& f = loaded();
    XmlElement title = f.root().child(1).child("Music");
    // The literal is split because a hex escape takes as many hex digits as follow: without the
    // split, b would become part of \x01. That control character is not allowed in XML 1.0 and is
    // dropped, while the tab is allowed and stays.
    title.setText(QStringLiteral("a\x01"
                                 "b\tc"));
    EXPECT_EQ(title.text(), "ab\tc");
    EXPECT_EQ(title.childCount(), 0);
    f.save();
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    EXPECT_EQ(f.root().child(1).field("Music"), "ab\tc");
}

TEST_F(TaskFileTest, AppendedTaskIsTheLastByPositionAndInTheFile) {
    TaskFile& f = loaded();
    XmlElement root = f.root();
    XmlElement added = root.appendChild("Alarm");
    // Appended in this order, which fixes the positions checked after the reload: GUID is child 0
    // and State is child 5.
    for (const char* field : {"GUID", "Title", "Date", "Time", "Cycle", "State"})
        added.appendChild(field);
    added.child("GUID").setText("20240101080000500");
    added.child("Title").setText(QString::fromUtf8("快速提醒"));
    ASSERT_EQ(root.childCount(), 4);
    EXPECT_EQ(root.child(3), added);
    EXPECT_EQ(added.childCount(), 6);
    f.save();

    ASSERT_TRUE(f.load());
    ASSERT_EQ(f.root().childCount(), 4);
    // Fetched from the new root, since a reload ends the handles taken before it.
    XmlElement last = f.root().child(3);
    EXPECT_EQ(last.name(), "Alarm");
    EXPECT_EQ(last.child(0).name(), "GUID");
    EXPECT_EQ(last.child(5).name(), "State");
    EXPECT_EQ(last.field("GUID"), "20240101080000500");
    EXPECT_EQ(last.field("Title"), QString::fromUtf8("快速提醒"));
}

// Both ways of adding an element check the name, child() too, because it creates what it does not
// find. The check comes before the change: the counts stay at 3 tasks and 7 fields in the first.
TEST_F(TaskFileTest, InvalidElementNameIsRefused) {
    XmlElement root = loaded().root();
    for (const char* bad : {"", "1st", "a b", "a<b", "x/y"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(root.appendChild(bad), Error);
        EXPECT_THROW(root.child(0).child(QString::fromLatin1(bad)), Error);
    }
    EXPECT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.child(0).childCount(), 7);
}

// A broken document and the place the error message must give for it, both numbers counted from 1.
struct Malformed {
    const char* content;
    int line;
    int column; // 0: not checked
};

TEST_F(TaskFileTest, MalformedFileIsReportedAndNeverWrittenOver) {
    const Malformed cases[] = {
        {"<Tasks>\n  <Alarm>\n    <Title>x</Titel>\n  </Alarm>\n</Tasks>\n", 3, 0},
        {"<Tasks>\n  <Alarm>\n    <Title>起床起床</Titel>\n  </Alarm>\n</Tasks>\n", 3, 0},
        {"<Tasks>\r\n  <Alarm>\r\n  </Alarm>\r\n  <Open attr=>\r\n</Tasks>\r\n", 4, 0},
        {"<?xml version=\"1.0\"?>\n<Tasks>\n  <Alarm>\n", 3, 0}, // the element left open
        {"<Tasks>\n  <Alarm>x < y</Alarm>\n</Tasks>", 2, 0},
        {"", 1, 1},
        {"\n\n", 1, 1},
        {"not xml at all", 1, 1},
        {"<Tasks></Tasks>\n<Second/>\n", 2, 2},
        {"<Tasks></Tasks>\ntrailing text\n", 2, 0},
        {"<Tasks/>\n<?xml version=\"1.0\"?>", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        write(c.content);
        TaskFile f(path());
        EXPECT_FALSE(f.load());
        EXPECT_FALSE(f.isLoaded());
        EXPECT_TRUE(f.root().isNull());
        const QString message = f.lastError();
        EXPECT_TRUE(message.contains(path())) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("第 %1 行").arg(c.line)))
            << message.toStdString();
        if (c.column) {
            EXPECT_TRUE(message.contains(QStringLiteral("第 %1 列").arg(c.column)))
                << message.toStdString();
        }
        // Nothing was loaded, so save() has to refuse; the comparison after it shows that the
        // bytes on disk are still the broken ones.
        EXPECT_THROW(f.save(), Error);
        EXPECT_EQ(read(), QByteArray(c.content));
    }
}

TEST_F(TaskFileTest, ColumnCountsCharactersNotBytes) {
    // The same mistake after four ASCII letters, after four Chinese characters (12 bytes) and
    // after a byte order mark must be reported at the same place.
    QStringList messages;
    for (const char* text :
         {"<Tasks>\n<Title>abcd</T>\n</Tasks>", "<Tasks>\n<Title>起床起床</T>\n</Tasks>",
          "\xEF\xBB\xBF<Title>abcd</T>"}) {
        write(text);
        TaskFile f(path());
        ASSERT_FALSE(f.load());
        const QString message = f.lastError();
        messages << message.mid(message.indexOf(QStringLiteral("行第")));
        // The marked text is told by its first byte, which is not a <.
        EXPECT_TRUE(message.contains(text[0] == '<' ? QStringLiteral("第 2 行第")
                                                    : QStringLiteral("第 1 行第")))
            << message.toStdString();
    }
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(messages[0], messages[2]);
}

TEST_F(TaskFileTest, FailedReloadDropsTheDocumentUntilTheFileIsFixed) {
    TaskFile& f = loaded();
    XmlElement oldTask = f.root().child(0);
    oldTask.child("State").setText("3"); // a change that must not reach a broken file

    // Alarm is not closed before its parent ends, so the load fails although the object held a
    // good document until then.
    const QByteArray broken = "<Tasks>\n  <Alarm>\n</Tasks>\n";
    write(broken);
    EXPECT_FALSE(f.load());
    EXPECT_TRUE(oldTask.isNull()); // handles from before the reload name nothing
    EXPECT_EQ(oldTask.field("State"), "");
    try {
        f.save();
        ADD_FAILURE() << "save wrote over a file that could not be read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(path())) << e.text().toStdString();
    }
    EXPECT_EQ(read(), broken);

    write(kTasks);
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    EXPECT_TRUE(f.lastError().isEmpty());
    // The value comes from the file: loading does not merge what was changed in memory before.
    EXPECT_EQ(f.root().child(0).field("State"), "1"); // the unsaved change is gone
    f.root().child(0).child("State").setText("4");
    f.save();
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.root().child(0).field("State"), "4");
}

TEST_F(TaskFileTest, MissingFileFailsToLoadAndIsNotCreated) {
    TaskFile f(path("Nope.xml"));
    EXPECT_FALSE(f.load());
    EXPECT_TRUE(f.lastError().contains(path("Nope.xml"))) << f.lastError().toStdString();
    // The failed load must not count as an empty document, or this would create a file with no
    // tasks in it.
    EXPECT_THROW(f.save(), Error);
    EXPECT_FALSE(QFile::exists(path("Nope.xml")));
    // Never loaded at all: nothing to save either.
    TaskFile fresh(path());
    EXPECT_THROW(fresh.save(), Error);
}

TEST_F(TaskFileTest, SaveReplacesTheFileAtomically) {
    TaskFile& f = loaded();
    QFile reader(path());
    // Opened before the save and read after it. Had the save written into the same file, this
    // reader would see new or half-written content.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    f.root().child(0).child("State").setText("3");
    f.save();
    // A reader that had the old file open still sees it whole: the new file was renamed in.
    EXPECT_EQ(reader.readAll(), QByteArray(kTasks));
    EXPECT_TRUE(read().contains("<State>3</State>"));
    // Hidden files are listed too, so a temporary file left behind by the save would show up here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Date.xml"});
}

// Whether the file may have changed since it was read: any change of the file's content or
// entry tells, and so does a file written too shortly before it was read to tell by its times.
TEST_F(TaskFileTest, ChangedOnDiskTellsEveryChangeSinceTheLoad) {
    // Old enough for the file's times to be relied on, unlike those of a file written just before
    // it is read.
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const auto setBack = [this](const QDateTime& when) {
        QFile f(path());
        // ReadWrite, as WriteOnly alone would empty the file before its time is set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    // Size and modification time are not enough to pass these: in two cases both equal those at
    // the load and the answer must still be true. Reading the file, on the other hand, must not
    // count as a change.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"read again", [this] { (void)read(); }, false},
        {"the same size, its time set back",
         [&] {
             // 1 and 3 take one byte each, so the size stays the same, and with the time set back
             // the content is what differs.
             write(QByteArray(kTasks).replace("<State>1</State>", "<State>3</State>"));
             setBack(anHourAgo);
         },
         true},
        {"the same bytes, a later time", [&] { setBack(anHourAgo.addSecs(60)); }, true},
        {"the same size, written now",
         [this] { write(QByteArray(kTasks).replace("<State>1</State>", "<State>3</State>")); },
         true},
        {"grown", [this] { write(QByteArray(kTasks) + "\n"); }, true},
        {"removed", [this] { ASSERT_TRUE(QFile::remove(path())); }, true},
        {"replaced by another file of the same size and time",
         [&] {
             write(kTasks, QStringLiteral("new.xml"));
             QFile f(path(QStringLiteral("new.xml")));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
             f.close();
             // The C function is used because QFile::rename() refuses when the target exists,
             // while this one replaces it in one step, as another program's save would.
             ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(),
                                QFile::encodeName(path()).constData()),
                       0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(kTasks);
        // Without this the load would fall into the too-recent case, and the check right after it
        // would fail before anything was changed.
        setBack(anHourAgo);
        TaskFile file(path());
        EXPECT_TRUE(file.changedOnDisk()); // not read yet
        ASSERT_TRUE(file.load());
        EXPECT_FALSE(file.changedOnDisk());
        c.change();
        EXPECT_EQ(file.changedOnDisk(), c.changed);
    }

    // Written a moment before it was read: its times cannot tell a change that follows.
    write(kTasks);
    TaskFile file(path());
    ASSERT_TRUE(file.load());
    // True although nothing has changed: in doubt the answer is that it may have, which costs a
    // caller one more read, while the opposite would hide a real change.
    EXPECT_TRUE(file.changedOnDisk());
}

TEST_F(TaskFileTest, SaveIntoAMissingFolderThrows) {
    QDir(dir_.path()).mkdir("sub");
    write(kTasks, "sub/Date.xml");
    TaskFile f(path("sub/Date.xml"));
    // Loaded while the folder is there, so the error below comes from writing and not from having
    // no document.
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    try {
        f.save();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("无法写入 ") + path("sub/Date.xml") +
                                        QStringLiteral("：文件或文件夹不存在")))
            << e.text().toStdString();
    }
}

TEST_F(TaskFileTest, ByteOrderMarkIsReadAndKept) {
    write(QByteArray("\xEF\xBB\xBF") + kTasks);
    TaskFile f(path());
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    EXPECT_EQ(f.root().child(0).field("Title"), QString::fromUtf8("起床"));
    // Changes the text so that what is written comes from the document and is not a mere copy of
    // the bytes read.
    f.root().child(0).child("Title").setText(QString::fromUtf8("午睡"));
    f.save();
    const QByteArray bytes = read();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // One mark, at the start: it must be neither lost nor written a second time in front of the
    // one that was read.
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.root().child(0).field("Title"), QString::fromUtf8("午睡"));
}

TEST_F(TaskFileTest, FileWithoutDeclarationGetsNone) {
    write("<Tasks><Alarm><State>1</State></Alarm></Tasks>");
    TaskFile f(path());
    ASSERT_TRUE(f.load());
    f.root().child(0).child("State").setText("3");
    f.save();
    // The file starts with its root as before; a declaration is kept where there was one and not
    // added where there was none.
    EXPECT_TRUE(read().startsWith("<Tasks>")) << read().toStdString();
}

// What the parser reads decides what loads: a document type that only names one (its literal
// may hold brackets) is kept, an internal subset or an entity declaration is refused with its
// place before anything is written, and nesting is counted in the parser's tree.
TEST_F(TaskFileTest, DocumentTypeAndNestingAreJudgedByTheParser) {
    // Data, Alarm and Title with 20 more elements inside make 23 levels, beyond the 16 a task file
    // may have.
    QByteArray deep = "<Data><Alarm><Title>";
    for (int i = 0; i < 20; ++i)
        deep += "<b>";
    for (int i = 0; i < 20; ++i)
        deep += "</b>";
    deep += "</Title></Alarm></Data>\n";
    struct Refused {
        QByteArray content;
        int line;
        const char* reason;
    };
    const Refused refused[] = {
        {"<!DOCTYPE Data [<!ENTITY b \"[\">]>\n<Data><Alarm><GUID>A</GUID></Alarm></Data>\n", 1,
         "实体声明"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE Data [<!-- [ -->]>\n" + deep, 2, "内部子集"},
        {"<!DOCTYPE Data SYSTEM \"[\">\n" + deep, 2, "嵌套超过 16 层"},
        {"<!DOCTYPE Data PUBLIC \"x\">\n<Data/>\n", 1, "文档类型声明有误"},
        {"<Data/>\n<!DOCTYPE Data>\n", 2, "文档类型声明只能有一个"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.content.toStdString());
        write(c.content);
        TaskFile f(path());
        EXPECT_FALSE(f.load());
        const QString message = f.lastError();
        EXPECT_TRUE(message.contains(path())) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("第 %1 行").arg(c.line)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        EXPECT_THROW(f.save(), Error);
        EXPECT_EQ(read(), c.content);
    }

    // A document type whose literal holds a bracket, and an attribute value with both quote
    // kinds in it: the file loads, saves and reads back the same.
    const QByteArray kept = "<!DOCTYPE Data SYSTEM \"a[b\">\n<Data><Alarm><GUID>A2</GUID>"
                            "<Note by='say \"hi\" &apos;x&apos;'>n</Note><State>1</State>"
                            "</Alarm></Data>\n";
    write(kept);
    TaskFile f(path());
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    f.root().child(0).child("State").setText("0");
    f.save();
    EXPECT_TRUE(read().contains("<!DOCTYPE Data SYSTEM \"a[b\">")) << read().toStdString();
    TaskFile again(path());
    ASSERT_TRUE(again.load()) << again.lastError().toStdString() << read().toStdString();
    EXPECT_EQ(again.root().child(0).field("State"), "0");
    // The attribute came in single quotes and is written in double ones, so the double quotes
    // inside must become &quot; or the value would end at the first of them.
    EXPECT_TRUE(read().contains("by=\"say &quot;hi&quot; &apos;x&apos;\"")) << read().toStdString();
}

// The depth a document allows and the name its messages give the file are its rules': the task
// file's are 16 levels and "任务文件".
TEST_F(TaskFileTest, TheDocumentsRulesSetTheDepthAndNameTheFile) {
    // With a limit of 3, Data, Alarm and Title just fit, and a b inside Title is the fourth level.
    // The kind is the name that appears in the messages.
    XmlRules rules;
    rules.maxDepth = 3;
    rules.kind = QStringLiteral("设置文件");
    struct Case {
        QByteArray content;
        bool loads;
        const char* reason; // in the message of one that does not
    };
    const Case cases[] = {
        {"<Data><Alarm><Title>t</Title></Alarm></Data>\n", true, ""},
        {"<Data><Alarm><Title><b>t</b></Title></Alarm></Data>\n", false, "元素嵌套超过 3 层"},
        {"<!DOCTYPE Data [<!-- x -->]>\n<Data/>\n", false, "内部子集，设置文件不使用它"},
        {"<!DOCTYPE Data [<!ENTITY b \"x\">]>\n<Data/>\n", false, "设置文件不使用实体声明"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        write(c.content);
        XmlDocument document(path(), rules);
        EXPECT_EQ(document.load(), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(document.lastError().contains(QString::fromUtf8(c.reason)))
                << document.lastError().toStdString();
        }
    }

    // The same content as a case above, loaded as a task file: the message has the same form with
    // another name in it.
    write("<!DOCTYPE Data [<!-- x -->]>\n<Data/>\n");
    TaskFile taskFile(path());
    EXPECT_FALSE(taskFile.load());
    EXPECT_TRUE(taskFile.lastError().contains(QStringLiteral("内部子集，任务文件不使用它")))
        << taskFile.lastError().toStdString();
}

// A text of blanks alone is not indentation: it reads back as it was set.
TEST_F(TaskFileTest, TextOfBlanksAloneReadsBack) {
    TaskFile& f = loaded();
    const QString texts[] = {QStringLiteral(" "), QStringLiteral("\t\n  "), QStringLiteral(" a ")};
    // The first task has a Title to replace; in the other two it is created. Both ways have to
    // keep the blanks.
    for (int i = 0; i < 3; ++i)
        f.root().child(i).child("Title").setText(texts[i]);
    f.save();
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.root().child(i).field("Title"), texts[i]) << i;
}

// A document that would not read back as it is held (here nested deeper than a task file may
// be) is never saved: the old file stays and the message says why.
TEST_F(TaskFileTest, ASaveThatWouldNotReadBackKeepsTheOldFile) {
    TaskFile& f = loaded();
    XmlElement e = f.root().child(0).child("Content");
    // Goes one level down in each round. Tasks, Alarm and Content are the first three levels, so
    // the last b is at level 23. Nothing objects while the document is built; the limit is noticed
    // when the save reads its output back.
    for (int i = 0; i < 20; ++i)
        e = e.appendChild("b");
    try {
        f.save();
        ADD_FAILURE() << "saved";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("读回"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("嵌套"))) << error.text().toStdString();
    }
    EXPECT_EQ(read(), QByteArray(kTasks));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Date.xml"});
}

// A writer that loses or changes something is caught although what it wrote parses: the old file
// stays, the message names where the two differ, and the document holds the file as it is.
TEST_F(TaskFileTest, ASaveThatReadsBackAsAnotherDocumentKeepsTheOldFile) {
    // A way to spoil the output of a save and the place the message must then name.
    struct Fault {
        const char* what;
        std::function<QByteArray(QByteArray)> rewrite;
        const char* place;
    };
    // Keeps the two pointers by value, which is enough for string literals. The replacement works
    // on the piece the filter is given, so the text sought must lie within one piece.
    const auto replaced = [](const char* from, const char* to) {
        return [from, to](QByteArray bytes) { return bytes.replace(from, to); };
    };
    // The number in a place is the position among the parent's elements, from 1: Open[2] is the
    // second child although it is the first Open. A lost task is reported at its parent, and a
    // lost comment at the element it stood before. CDATA replaced by escapes counts as a
    // difference although the text is the same.
    const Fault faults[] = {
        {"a text changed", replaced("<Title>起床</Title>", "<Title>起来</Title>"),
         "Tasks/Alarm[1] 不同"},
        {"a field lost", replaced("<GUID>B</GUID>", ""), "Tasks/Open[2] 不同"},
        {"a task lost",
         [](QByteArray bytes) {
             // The 9 is the length of the closing tag, so the range runs from the start of the
             // opening tag to the end of the closing one.
             const qsizetype begin = bytes.indexOf("<Friend>");
             return bytes.remove(begin, bytes.indexOf("</Friend>") + 9 - begin);
         },
         "Tasks 的内容不同"},
        {"the same text in another form",
         replaced("<Music><![CDATA[/home/u/a<b>.txt]]></Music>",
                  "<Music>/home/u/a&lt;b&gt;.txt</Music>"),
         "Tasks/Open[2] 不同"},
        {"a comment lost", replaced("<!-- written by the manager -->", ""), "Tasks/Alarm[1] 不同"},
        {"the declaration changed", replaced(" encoding=\"UTF-8\"", ""), "文件开头 不同"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TaskFile& f = loaded();
        // Friend has no State in the sample, so after the failed save an empty State shows that
        // the document was taken from the file again and this change was given up.
        f.root().child(2).child("State").setText("3");
        TaskFile::setSaveFilterForTests(
            [&fault](QByteArrayView piece) { return fault.rewrite(piece.toByteArray()); });
        try {
            f.save();
            ADD_FAILURE() << "saved";
        } catch (const Error& error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("读回")))
                << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(fault.place)))
                << error.text().toStdString();
        }
        // The filter is set on the class and not on one object, and it refers to this round's
        // fault. Left in place, it would spoil the saves of later tests.
        TaskFile::setSaveFilterForTests({});
        EXPECT_EQ(read(), QByteArray(kTasks));
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Date.xml"});
        ASSERT_TRUE(f.isLoaded());
        EXPECT_EQ(f.root().childCount(), 3);
        EXPECT_EQ(f.root().child(2).field("State"), "");
    }
}

// After a save the document is the file as it was read back: the texts the parser keeps in
// their elements and those set since are changed, cleared and saved again alike, with the byte
// order mark kept.
TEST_F(TaskFileTest, AfterASaveTheDocumentHoldsTheFileAsWritten) {
    write(QByteArray("\xEF\xBB\xBF") +
          "<Tasks><Alarm><Title>起床</Title><Content>a<b>x</b>c</Content><State>1</State>"
          "<Note>n</Note></Alarm></Tasks>");
    TaskFile f(path());
    ASSERT_TRUE(f.load()) << f.lastError().toStdString();
    XmlElement alarm = f.root().child(0);
    EXPECT_EQ(alarm.field("Content"), "axc");
    alarm.child("Title").setText(QString::fromUtf8("很长很长的新标题"));
    alarm.child("State").setText("0");
    alarm.child("Note").setText("");
    alarm.appendChild("Music").setText("1");
    f.save();
    // A successful save also ends the handles, because the document is then the one read back; the
    // element has to be fetched again before the next change.
    EXPECT_TRUE(alarm.isNull());

    alarm = f.root().child(0);
    EXPECT_EQ(alarm.field("Title"), QString::fromUtf8("很长很长的新标题"));
    // The text of an element with others inside is all their text in order: a, x from the inner b,
    // and c.
    EXPECT_EQ(alarm.field("Content"), "axc");
    EXPECT_EQ(alarm.field("Note"), "");
    EXPECT_EQ(alarm.field("Music"), "1");
    alarm.child("Title").setText("t"); // shorter, where the file's text lay
    alarm.child("Music").setText("");  // a text read back into its element, cleared
    // Replaces the inner b along with the text, so y is all that is left.
    alarm.child("Content").setText("y");
    f.save();

    const QByteArray bytes = read();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<Tasks>")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<Music />")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<Note />")) << bytes.toStdString();
    TaskFile again(path());
    ASSERT_TRUE(again.load()) << again.lastError().toStdString();
    alarm = again.root().child(0);
    EXPECT_EQ(alarm.field("Title"), "t");
    EXPECT_EQ(alarm.field("Content"), "y");
    EXPECT_EQ(alarm.field("State"), "0");
    // Title, Content, State, Note and Music: clearing a text keeps the element, and no field was
    // added twice over the two saves.
    EXPECT_EQ(alarm.childCount(), 5);
}

// A lookup that finds nothing gives a handle that can be used further: reading from it gives empty
// values and changing it does nothing. child() with a name adds nothing here, since there is no
// element to add to.
TEST_F(TaskFileTest, NullHandlesAreHarmless) {
    XmlElement none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.name(), "");
    EXPECT_EQ(none.childCount(), 0);
    EXPECT_TRUE(none.child(0).isNull());
    EXPECT_TRUE(none.child("State").isNull());
    EXPECT_EQ(none.field("State"), "");
    none.setText("x");
    EXPECT_TRUE(none.appendChild("Alarm").isNull());
    EXPECT_TRUE(file_.root().isNull()); // not loaded
}

} // namespace
