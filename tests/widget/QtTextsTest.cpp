// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt's own texts in the programs' message boxes read Chinese whatever the locale (the tests run
// under C.UTF-8, as the machines do).
#include "platform/QtTexts.h"

#include "platform/FileChooser.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace velmora;

namespace {

// The button's text as the user reads it: without the mnemonic marker.
std::string shown(const QMessageBox& box, QMessageBox::StandardButton which) {
    const QAbstractButton* button = box.button(which);
    // A button that is not in the box gives a null pointer; "(none)" turns that into a readable
    // mismatch. The marker sits inside the text, so "是(&Y)" is compared as "是(Y)".
    return button ? QString(button->text()).remove(QLatin1Char('&')).toStdString() : "(none)";
}

} // namespace

TEST(QtTexts, StandardButtonsReadChinese) {
    ASSERT_TRUE(installQtChineseTexts());
    QMessageBox question(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("删除吗？"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown(question, QMessageBox::Yes), "是(Y)");
    EXPECT_EQ(shown(question, QMessageBox::No), "否(N)");
    QMessageBox information(QMessageBox::Information, QStringLiteral("提示"),
                            QStringLiteral("保存成功！"), QMessageBox::Ok);
    EXPECT_EQ(shown(information, QMessageBox::Ok), "确定");
    QMessageBox choice(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("放弃修改？"),
                       QMessageBox::Save | QMessageBox::Cancel);
    EXPECT_EQ(shown(choice, QMessageBox::Cancel), "取消");
}

TEST(QtTexts, FileSizesReadAsAChineseFileManagerWritesThem) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 字节"},
        {3, "3 字节"},
        {1023, "1023 字节"},
        {1024, "1.0 KB"},
        {3000, "2.9 KB"},
        {10 * 1024, "10 KB"},
        {5000000, "4.8 MB"},
        {3000000000, "2.8 GB"},
        {5000000000000, "4.5 TB"},
        {9223372036854775807, "8388608 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// The file chooser's list reads Chinese whatever the locale (the tests run under C.UTF-8): its
// captions, sizes, types and dates, each whole in its column.
TEST(QtTexts, TheFileChoosersDetailsReadChineseAndFitTheirColumns) {
    ASSERT_TRUE(installQtChineseTexts());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda ends, which writes its bytes out before the chooser looks
    // at the folder. A failed ASSERT leaves only the lambda, not the test.
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("note.txt", "hi\n");
    put("data.bin", QByteArray(3000, '\0'));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("铃声")));
    // Taken from the MIME database and not written out, because the wording comes from the data
    // installed on the machine.
    const QString plainText = QMimeDatabase().mimeTypeForFile(dir.filePath("note.txt")).comment();
    // An empty type is not compared, but an empty size is: a folder must show nothing in that
    // column.
    const struct {
        const char* name;
        QString size, type;
    } expected[] = {
        {"note.txt", QStringLiteral("3 字节"), plainText},
        {"data.bin", QStringLiteral("2.9 KB"), QString()},
        {"铃声", QString(), QStringLiteral("文件夹")},
    };
    // At least one character must be a Chinese ideograph. Otherwise an English description in the
    // database would match the same English text in the list and the test would pass.
    EXPECT_TRUE(std::any_of(plainText.cbegin(), plainText.cend(), [](QChar c) {
        return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
    })) << plainText.toStdString();

    std::unique_ptr<QFileDialog> chooser(makeFileChooser(nullptr, QStringLiteral("选择铃声")));
    chooser->setDirectory(dir.path());
    chooser->show();
    auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible()) << "the list shows its details";
    QAbstractItemModel* model = view->model();
    // Rows are counted under the view's root, the folder shown, and not from the top of the file
    // system model.
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model->index(row, column, view->rootIndex()).data(role).toString();
    };
    // The model reads the folder in the background, and the names can be there before their
    // details. The list counts as loaded once it has three rows and each has a date.
    const auto loaded = [&] {
        if (model->rowCount(view->rootIndex()) != 3)
            return false;
        for (int row = 0; row < 3; ++row)
            if (cell(row, 3).isEmpty())
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(loaded, 5000));
    ASSERT_EQ(model->rowCount(view->rootIndex()), 3);
    QStringList captions;
    for (int column = 0; column < 4; ++column)
        captions << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions.join(u' '), QStringLiteral("名称 大小 类型 修改时间"));
    const QHeaderView* header = view->header();
    // The room an item view leaves beside a cell's text, on both sides: with a focus margin of 2
    // it is 2 * (2 + 1) = 6 pixels.
    const int margins =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int row = 0; row < 3; ++row) {
        const QString name = cell(row, 0);
        SCOPED_TRACE(name.toStdString());
        // Looked up by name, so the test does not depend on how the list is sorted.
        const auto it = std::find_if(std::begin(expected), std::end(expected), [&](const auto& e) {
            return name == QString::fromUtf8(e.name);
        });
        ASSERT_NE(it, std::end(expected));
        EXPECT_EQ(cell(row, 1), it->size);
        if (!it->type.isEmpty()) {
            EXPECT_EQ(cell(row, 2), it->type);
        }
        EXPECT_EQ(cell(row, 3), QFileInfo(dir.filePath(name))
                                    .lastModified()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // Starts at the size column; the name column is not measured. A text wider than its
        // section must at least be whole in the tooltip.
        for (int column = 1; column < 4; ++column) {
            const QString text = cell(row, column);
            if (view->fontMetrics().horizontalAdvance(text) + margins >
                header->sectionSize(column)) {
                EXPECT_EQ(cell(row, column, Qt::ToolTipRole), text)
                    << "\"" << text.toStdString() << "\" is cut off in column " << column;
            }
            // Only the type may be cut off, as its length depends on the MIME data; sizes and
            // dates have to fit.
            if (column != 2) {
                EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + margins,
                          header->sectionSize(column))
                    << text.toStdString();
            }
        }
    }
}
