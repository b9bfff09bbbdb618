#include "ui/common/PickFilesDialog.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "platform/ui/UIWindowX11.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QFrame>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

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

// The client's scale at a DPI index, as its skins have it (index 1 stands
// for 100 % and 125 %).
qreal scaleOfIndex(int index)
{
    static const qreal kScales[9] = {1.0, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.5};
    return dpiValueAt(kScales, index);
}

// The skin's text font (font 2) at the current index, so the dialog's texts
// are as large as the client's own.
QFont clientTextFont()
{
    const TFontInfo& info = getTextMeasureWindow()->GetPaintManager().GetFontInfo(2);
    QFont font(QString::fromStdWString(std::wstring(info.sFontName.c_str())));
    font.setPixelSize(info.iSize > 0 ? info.iSize : 14);
    font.setBold(info.bBold);
    return font;
}

// The picker's own title row, as the client's windows have one (the
// window manager draws none): the title, and × which closes the picker as
// 取消 does. Dragged, it moves the picker.
class PickerTitleBar : public QWidget {
public:
    PickerTitleBar(QDialog* picker, const QString& title, qreal scale) : QWidget(picker)
    {
        setObjectName(QStringLiteral("titleBar"));
        setFixedHeight(qRound(50 * scale));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(qRound(20 * scale), 0, qRound(6 * scale), 0);
        auto* text = new QLabel(title, this);
        text->setObjectName(QStringLiteral("title"));
        row->addWidget(text, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("closeButton"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        const int glyph = windowButtonGlyphSize(getDpiScaleIndex());
        close->setIcon(QIcon(QString::fromStdWString(std::wstring(CPaintManagerUI::GetResourcePath().c_str())) +
                             QStringLiteral("png/3/close_2.png")));
        close->setIconSize(QSize(glyph, glyph));
        close->setFixedSize(qRound(40 * scale), qRound(40 * scale));
        QObject::connect(close, &QToolButton::clicked, picker, &QDialog::reject);
        row->addWidget(close);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press taken after its release (a busy moment) starts no move:
        // the window manager would hold the pointer until the next click.
        QWindow* handle = window()->windowHandle();
        if (event->button() == Qt::LeftButton && handle && LeftButtonStillDown(window())) handle->startSystemMove();
        QWidget::mousePressEvent(event);
    }
};

// The list of a folder's entries. It takes the keyboard without making a
// row current: a first row drawn as current looks chosen, while the
// picker's button would take the folder shown. The arrow keys make a row
// current and selected.
class EntriesView : public QListView {
public:
    using QListView::QListView;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListView::focusInEvent(event);
        if (!hadCurrent && selectionModel() && !selectionModel()->hasSelection()) {
            selectionModel()->clearCurrentIndex();
            viewport()->update();
        }
    }
};

// A small browser of one folder at a time: a path field, an "up" button, a
// list of the folder's entries, and the caller's button and 取消. Enter never
// closes it; 取消, Esc or the title bar close it and deliver nothing.
// Dot-entries are shown only while 显示隐藏文件 is ticked. Files and folders
// can be selected together, or (FolderAlone) only folders are listed and one
// of them is selected. Its fonts and sizes follow the client's DPI index;
// like the client's windows it has a title row of its own, not the window
// manager's, and a white body in a dark 1-px frame.
class PickFilesWindow : public QDialog {
public:
    enum class Mode { FilesAndFolders, FolderAlone };

    PickFilesWindow(QWidget* parent, const QString& title, const QString& buttonText, const QString& folder,
                    Mode mode = Mode::FilesAndFolders)
        : QDialog(parent), mode(mode)
    {
        setWindowTitle(title);
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setWindowModality(Qt::ApplicationModal);
        const qreal scale = scaleOfIndex(getDpiScaleIndex());
        setFont(clientTextFont());
        resize(qRound(720 * scale), qRound(480 * scale));
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);

        model.setIconProvider(&icons);
        model.setFilter(filter(false));
        model.setRootPath(QString());
        view = new EntriesView(this);
        view->setObjectName(QStringLiteral("entries"));
        view->setModel(&model);
        view->setSelectionMode(mode == Mode::FolderAlone ? QAbstractItemView::SingleSelection
                                                         : QAbstractItemView::ExtendedSelection);
        view->setIconSize(QSize(qRound(16 * scale), qRound(16 * scale)));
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
        up->setIconSize(QSize(qRound(16 * scale), qRound(16 * scale)));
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
        // Its box as large as the text beside it at every index (the widget
        // style sizes it by Qt's own resolution).
        hidden->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }")
                                  .arg(qRound(13 * scale)));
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
        // The frame, the title row and a line under it, then the body.
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(1, 1, 1, 1);
        frame->setSpacing(0);
        frame->addWidget(new PickerTitleBar(this, title, scale));
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: #E6E6E6; border: none;"));
        frame->addWidget(line);
        auto* column = new QVBoxLayout();
        column->setContentsMargins(qRound(12 * scale), qRound(10 * scale), qRound(12 * scale), qRound(10 * scale));
        column->setSpacing(qRound(6 * scale));
        top->setSpacing(qRound(6 * scale));
        bottom->setSpacing(qRound(6 * scale));
        frame->addLayout(column, 1);
        column->addLayout(top);
        column->addWidget(view, 1);
        column->addLayout(bottom);

        open(folder);
        view->setFocus();
    }

    // Enter in the list or on a button does not close the dialog.
    void accept() override {}

    void paintEvent(QPaintEvent* event) override
    {
        QDialog::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(0x53, 0x53, 0x53));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    QDir::Filters filter(bool withHidden) const
    {
        const QDir::Filters shownAlways = mode == Mode::FolderAlone
                                              ? QDir::AllDirs | QDir::NoDotAndDotDot
                                              : QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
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

    const Mode mode;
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

namespace {

std::wstring g_lastDownloadFolder;
std::wstring g_lastBackupFolder;

QString firstFolder(FolderPurpose purpose)
{
    const QString home = QDir::homePath();
    if (purpose != FolderPurpose::Download) return home;
    // The user's Downloads folder as the XDG user dirs name it (Qt reads
    // user-dirs.dirs); the home folder when it names none that exists.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : home;
}

}  // namespace

std::wstring& LastPickedFolder(FolderPurpose purpose)
{
    return purpose == FolderPurpose::Download ? g_lastDownloadFolder : g_lastBackupFolder;
}

std::wstring PickFolder(FolderPurpose purpose, const std::wstring& title, HWND parent)
{
    PickFilesDialog& state = PickFilesDialog::getInstance();
    if (state.dialog)
        return std::wstring();  // one dialog at a time
    std::wstring& last = LastPickedFolder(purpose);
    QString folder = QString::fromStdWString(last);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = firstFolder(purpose);
    QWidget* parentWidget = (parent && uihost::IsLive(parent)) ? parent->widget : nullptr;
    PickFilesWindow box(parentWidget, QString::fromStdWString(title), QStringLiteral("确定"), folder,
                        PickFilesWindow::Mode::FolderAlone);
    std::wstring chosen;
    QObject::connect(box.pick, &QPushButton::clicked, [&]() {
        chosen = box.selection().front();
        box.done(QDialog::Accepted);
    });
    state.dialog = &box;
    box.exec();
    state.dialog = nullptr;
    if (!chosen.empty()) last = chosen;
    return chosen;
}
