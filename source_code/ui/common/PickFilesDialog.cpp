#include "ui/common/PickFilesDialog.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIWin32.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Files an upload of `folder` would send, as the upload's folder walk finds
// them: regular files (also through a link), sub-folders walked but links to
// folders not followed, dot-entries left out unless `withHidden`.
long long countUploadFiles(const QString& folder, bool withHidden)
{
    namespace fs = std::filesystem;
    long long count = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::path(folder.toStdString()), fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code ec2;
        if (!withHidden && e.path().filename().string().rfind('.', 0) == 0) {
            if (e.is_directory(ec2) && !e.is_symlink(ec2)) it.disable_recursion_pending();
            continue;
        }
        if (e.is_symlink(ec2)) {
            if (fs::is_regular_file(e.path(), ec2)) ++count;
        } else if (e.is_regular_file(ec2)) {
            ++count;
        }
    }
    return count;
}

// A small browser of one folder at a time: a path field, an "up" button, a
// list of the folder's files and folders with multiple selection, and the
// caller's button and 取消. Enter never closes it; 取消, Esc or the title bar
// close it and deliver nothing. Dot-entries are shown only while 显示隐藏文件
// is ticked.
class PickFilesWindow : public QDialog {
public:
    PickFilesWindow(QWidget* parent, const QString& title, const QString& buttonText, const QString& folder)
        : QDialog(parent)
    {
        setWindowTitle(title);
        setWindowModality(Qt::ApplicationModal);
        // Grows with the text resolution, so as many entries fit at any.
        const qreal scale = std::max<qreal>(1.0, logicalDpiX() / 96.0);
        resize(qRound(720 * scale), qRound(480 * scale));

        // The widget style's folder and file pictures: without an icon theme
        // the model's own provider gives none, and folders would look like files.
        model.setIconProvider(&icons);
        model.setFilter(filter(false));
        model.setRootPath(QString());
        view = new QListView(this);
        view->setObjectName(QStringLiteral("entries"));
        view->setModel(&model);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setViewMode(QListView::ListMode);
        view->setUniformItemSizes(true);
        QObject::connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (model.isDir(index)) open(model.filePath(index));
        });

        path = new QLineEdit(this);
        path->setObjectName(QStringLiteral("path"));
        QObject::connect(path, &QLineEdit::returnPressed, this, [this]() {
            const QFileInfo typed(path->text().trimmed());
            if (typed.isDir()) open(typed.absoluteFilePath());
            else path->setText(shown);
        });
        auto* up = new QToolButton(this);
        up->setObjectName(QStringLiteral("up"));
        up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
        QObject::connect(up, &QToolButton::clicked, this, [this]() {
            QDir parentDir(shown);
            if (parentDir.cdUp()) open(parentDir.absolutePath());
        });

        pick = new QPushButton(buttonText, this);
        pick->setObjectName(QStringLiteral("pickButton"));
        pick->setProperty("controlId", FILE_PICKER_BUTTON_ID);
        pick->setAutoDefault(false);
        pick->setDefault(false);
        cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setAutoDefault(false);
        cancel->setDefault(false);
        QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        hidden = new QCheckBox(QStringLiteral("显示隐藏文件"), this);
        hidden->setObjectName(QStringLiteral("showHidden"));
        QObject::connect(hidden, &QCheckBox::toggled, this, [this](bool on) {
            view->clearSelection();
            model.setFilter(filter(on));
        });

        auto* top = new QHBoxLayout();
        top->addWidget(up);
        top->addWidget(path, 1);
        auto* bottom = new QHBoxLayout();
        bottom->addWidget(hidden);
        bottom->addStretch(1);
        bottom->addWidget(pick);
        bottom->addWidget(cancel);
        auto* column = new QVBoxLayout(this);
        column->addLayout(top);
        column->addWidget(view, 1);
        column->addLayout(bottom);

        open(folder);
        view->setFocus();
    }

    // Enter in the list or on a button does not close the dialog.
    void accept() override {}

    static QDir::Filters filter(bool withHidden)
    {
        const QDir::Filters shownAlways = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
        return withHidden ? shownAlways | QDir::Hidden : shownAlways;
    }

    bool hiddenShown() const { return hidden->isChecked(); }

    // With nothing selected the button sends the whole folder shown: only
    // after the user has agreed to it, told which folder and how many files.
    bool confirmWholeFolder()
    {
        const long long files = countUploadFiles(shown, hiddenShown());
        const QString text = QStringLiteral("未选择任何文件或目录。是否上传整个目录“%1”（共 %2 个文件）？")
                                 .arg(QDir::toNativeSeparators(shown))
                                 .arg(files);
        return uihost::MessageBoxOver(this, text.toStdWString(), L"上传", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    }

    bool nothingSelected() const { return view->selectionModel()->selectedIndexes().isEmpty(); }

    void open(const QString& folder)
    {
        shown = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        view->setRootIndex(model.index(shown));
        view->clearSelection();
        path->setText(shown);
    }

    // The selected entries in selection order; an entry without a local path
    // ends the list. Nothing selected gives the folder shown.
    std::vector<std::wstring> selection() const
    {
        // The model has several columns and a click in the list selects only
        // the first: an entry counts as selected by any of its cells.
        std::vector<std::wstring> paths;
        std::vector<QPersistentModelIndex> seen;
        for (const QModelIndex& cell : view->selectionModel()->selectedIndexes()) {
            const QModelIndex index = cell.siblingAtColumn(0);
            if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
            seen.emplace_back(index);
            const QString file = model.filePath(index);
            if (file.isEmpty()) break;
            paths.push_back(QDir::cleanPath(file).toStdWString());
        }
        if (seen.empty()) paths.push_back(shown.toStdWString());
        return paths;
    }

    QFileIconProvider icons;  // outlives the model, which refers to it
    QFileSystemModel model;
    QListView* view = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* pick = nullptr;
    QPushButton* cancel = nullptr;
    QCheckBox* hidden = nullptr;
    QString shown;
};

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
    const QString folder = startFolder.empty() ? QDir::homePath() : QString::fromStdWString(startFolder);
    PickFilesWindow box(parentWidget, QString::fromStdWString(title), QString::fromStdWString(buttonText), folder);
    QObject::connect(box.pick, &QPushButton::clicked, [this]() { onPickButton(); });
    dialog = &box;
    box.exec();
    dialog = nullptr;
}

void PickFilesDialog::onPickButton()
{
    auto* box = static_cast<PickFilesWindow*>(dialog);
    if (!box)
        return;
    if (box->nothingSelected() && !box->confirmWholeFolder())
        return;
    const std::vector<std::wstring> paths = box->selection();
    startFolder = box->shown.toStdWString();
    if (onPicked)
        onPicked(paths, box->hiddenShown());
    box->done(QDialog::Accepted);
}
