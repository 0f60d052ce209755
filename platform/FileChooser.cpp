// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileChooser.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QTreeView>

namespace velmora {
namespace {

enum Column { Name, Size, Type, Modified };

// The file list's details in Chinese: Qt writes sizes and dates in the system's locale and
// names a folder in English.
class ChineseDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case Name:
                return QStringLiteral("名称");
            case Size:
                return QStringLiteral("大小");
            case Type:
                return QStringLiteral("类型");
            case Modified:
                return QStringLiteral("修改时间");
            default:
                break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case Size:
            return files->isDir(source) ? QString() : fileSizeText(files->size(source));
        case Type:
            return files->isDir(source) ? QStringLiteral("文件夹")
                                        : QIdentityProxyModel::data(index, Qt::DisplayRole);
        case Modified:
            return files->lastModified(source).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

QString fileSizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const QString number =
        value < 10 ? QString::number(value, 'f', 1) : QString::number(qint64(value + 0.5));
    return number + u' ' + QLatin1String(units[unit]);
}

QFileDialog* makeFileChooser(QWidget* parent, const QString& title, const QString& filter) {
    auto* chooser = new QFileDialog(parent, title, QString(), filter);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setViewMode(QFileDialog::Detail);
    chooser->setProxyModel(new ChineseDetails(chooser));
    if (auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        const QFontMetrics metrics(view->font());
        // Room for the longest size and date, and for the captions.
        const int margin = 2 * metrics.horizontalAdvance(u'M');
        header->setStretchLastSection(false);
        header->setSectionResizeMode(Name, QHeaderView::Stretch);
        header->resizeSection(Size,
                              metrics.horizontalAdvance(QStringLiteral("1023 字节")) + margin);
        header->resizeSection(
            Type, metrics.horizontalAdvance(QStringLiteral("OpenDocument 文本文档")) + margin);
        header->resizeSection(
            Modified, metrics.horizontalAdvance(QStringLiteral("2026-12-19 21:28")) + margin);
    }
    chooser->resize(chooser->sizeHint().expandedTo(QSize(820, 480)));
    return chooser;
}

QString chooseFile(QWidget* parent, const QString& title, const QString& filter) {
    // The parent may go while the chooser waits (and takes the chooser with it).
    const QPointer<QFileDialog> chooser = makeFileChooser(parent, title, filter);
    QString picked;
    if (chooser->exec() == QDialog::Accepted && chooser && !chooser->selectedFiles().isEmpty())
        picked = chooser->selectedFiles().constFirst();
    delete chooser.data();
    return picked;
}

} // namespace velmora
