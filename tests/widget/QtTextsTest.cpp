// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt's own texts in the programs' message boxes read Chinese whatever the locale (the tests run
// under C.UTF-8, as the machines do).
#include "platform/QtTexts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The button's text as the user reads it: without the mnemonic marker.
std::string shown(const QMessageBox& box, QMessageBox::StandardButton which) {
    const QAbstractButton* button = box.button(which);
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
