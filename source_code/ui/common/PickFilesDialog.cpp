#include "ui/common/PickFilesDialog.h"

#include "platform/ui/UIHost.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A file dialog that never closes through its own accept: Enter on a folder
// name opens that folder, anything else keeps the dialog as it is.
class PickFilesFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        QLineEdit* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        const QString typed = edit->text().trimmed();
        if (typed.isEmpty())
            return;
        QFileInfo info(QDir(directory()).filePath(typed));
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            edit->clear();
        }
    }
};

// The view whose selection the dialog shows (list and detail views share one
// selection model).
QAbstractItemView* selectionView(QFileDialog* dialog)
{
    for (const char* name : {"listView", "treeView"}) {
        auto* view = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(name));
        if (view && view->selectionModel())
            return view;
    }
    return nullptr;
}

}  // namespace

PickFilesDialog& PickFilesDialog::getInstance()
{
    static PickFilesDialog instance;
    return instance;
}

void PickFilesDialog::show(const std::wstring& buttonText, const std::wstring& title, HWND parent)
{
    if (dialog)
        return;  // one dialog at a time
    QWidget* parentWidget = (parent && uihost::IsLive(parent)) ? parent->widget : nullptr;

    PickFilesFileDialog box(parentWidget, QString::fromStdWString(title));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setFileMode(QFileDialog::ExistingFiles);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setDirectory(startFolder.empty() ? QDir::homePath() : QString::fromStdWString(startFolder));
    box.setWindowModality(Qt::ApplicationModal);

    auto* button = new QPushButton(QString::fromStdWString(buttonText), &box);
    button->setObjectName(QStringLiteral("pickButton"));
    button->setProperty("controlId", FILE_PICKER_BUTTON_ID);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this]() { onPickButton(); });

    // The dialog's own OK and Cancel give way to the pick button.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QDialogButtonBox* buttons = box.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (grid && buttons) {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        int at = grid->indexOf(buttons);
        if (at >= 0)
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        buttons->hide();
        grid->addWidget(button, row, column, rowSpan, columnSpan, Qt::AlignRight);
    } else if (grid) {
        grid->addWidget(button, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignRight);
    }

    dialog = &box;
    box.exec();
    dialog = nullptr;
}

void PickFilesDialog::onPickButton()
{
    QFileDialog* box = dialog;
    if (!box)
        return;
    std::vector<std::wstring> paths;
    QAbstractItemView* view = selectionView(box);
    if (view) {
        for (const QModelIndex& index : view->selectionModel()->selectedRows(0)) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (path.isEmpty())
                break;  // an item without a local path ends the list
            paths.push_back(QDir::cleanPath(path).toStdWString());
        }
    }
    if (paths.empty() && (!view || !view->selectionModel()->hasSelection()))
        paths.push_back(QDir::cleanPath(box->directory().absolutePath()).toStdWString());
    if (onPicked)
        onPicked(paths);
    QMetaObject::invokeMethod(box, "done", Qt::DirectConnection, Q_ARG(int, QDialog::Accepted));
}
