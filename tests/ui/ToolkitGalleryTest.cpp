// Gallery: renders each widget of the toolkit's base set and a sample window
// built from them to PNG files under <build>/e1_gallery, at DPI index 1
// (96 dpi) and index 4 (192 dpi). The skin images are drawn here into a
// resource folder of the build (the program's own images are not needed).
#include "ToolkitHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/ConfirmHosts.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A stand-in photo: a rounded coloured card with a white dot.
void drawPhoto(const QString& path, int w, int h, QColor color)
{
    // The image starts fully transparent so only the card and the dot cover it. The card is inset
    // by a tenth of each side, with corners rounded by a tenth of the size, and the dot covers the
    // middle three tenths. For the 300 x 200 photo below, the card spans (30,20) to (270,180) with
    // 30 x 20 corners, and the dot spans (105,70) to (195,130).
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8), w * 0.1, h * 0.1);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(w * 0.35, h * 0.35, w * 0.3, h * 0.3));
    // The painter is ended before the save so all of its drawing is on the image that gets
    // written.
    p.end();
    // The parent folder is created first because the save writes into an existing folder only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    img.save(path, "PNG");
}

// A resource folder with the skin files and the pictures of the build.
QString prepareResources()
{
    // Only the top level of the source skin folder is searched for XML files (no Subdirectories
    // flag), and each one lands flat in the scratch folder. An existing copy is removed first
    // because QFile::copy does not overwrite a file that is already there.
    QString dir = QString::fromStdString(qmtest::scratchDir("e1_gallery/res"));
    QDirIterator skins(QString(QM_SOURCE_DIR) + "/res", {"*.xml"});
    while (skins.hasNext()) {
        QString from = skins.next();
        QString to = dir + "/" + QFileInfo(from).fileName();
        QFile::remove(to);
        QFile::copy(from, to);
    }
    // The pictures rendered for the build, and one photo of the test's own.
    const QString rendered = QStringLiteral(QM_RENDERED_RES_DIR);
    // Rendered pictures are found in every subfolder, and each keeps its place under the new
    // folder. The rendered prefix is cut from the path and the rest is appended to dir, so
    // "<rendered>/png/a.png" becomes "<dir>/png/a.png". Each target folder is created before the
    // copy.
    QDirIterator pictures(rendered, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext()) {
        const QString from = pictures.next();
        const QString to = dir + from.mid(rendered.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QFile::copy(from, to);
    }
    // The photo is written as png/photo.png, which is the name the widgets and the sample window
    // load it by.
    drawPhoto(dir + "/png/photo.png", 300, 200, QColor(0x22, 0xC0, 0x5E));
    // The trailing slash marks the returned path as a folder.
    return dir + "/";
}

// Holds the resource path for one scope. The constructor saves the current path, points the paint
// manager at the prepared folder and flushes the image cache, so no image loaded from the old
// folder is reused. The destructor puts the saved path back and flushes again, so later code does
// not draw the gallery's images.
class ResourceScope {
public:
    ResourceScope() : saved(CPaintManagerUI::GetResourcePath())
    {
        CPaintManagerUI::SetResourcePath(prepareResources().toStdWString());
        CRenderEngine::FlushImageCache();
    }
    ~ResourceScope()
    {
        CPaintManagerUI::SetResourcePath(saved);
        CRenderEngine::FlushImageCache();
    }

private:
    std::wstring saved;
};

// True when the image has more than one colour (something was drawn).
bool drawn(const QImage& img)
{
    // A null image counts as nothing drawn; this is what saveShot returns when the PNG could not
    // be read back. Every third pixel in each direction is compared with the top-left pixel. A 520
    // x 60 shot therefore checks 174 x 20 points, and a single differing point is enough.
    if (img.isNull()) return false;
    QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first) return true;
    return false;
}

// The shot is written to the gallery output folder and read back from that file. If the write
// failed, the image comes back null, and drawn() rejects it.
QImage saveShot(HWND h, const std::string& name)
{
    std::string path = e1OutDir("e1_gallery") + "/" + name + ".png";
    SaveWindowImage(h, path);
    return QImage(QString::fromStdString(path));
}

// The sample window: title bar, toast, toolbar, search, form, pictures,
// and a waiting panel, all sized by the current DPI index.
class SampleWindow : public WindowBaseUI {
public:
    // Index 1 keeps the scale at 1.0. Any other index gets 1 + 0.25 x index, so index 4 gives 2.0,
    // which matches 192 / 96. px truncates toward zero, so px(760) is 1520 at index 4.
    void build(int index)
    {
        const double s = index == 1 ? 1.0 : 1.0 + 0.25 * (index);
        auto px = [s](int v) { return static_cast<int>(v * s); };
        // As in the harness, the "layout" container is looked up only after create has built the
        // window.
        create(L"QuillMere 示例", true, nullptr);
        resizeAndCenter(px(760), px(560));
        auto* layout = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
        // The hint-size table for this index supplies the title row, the icon, the window-button
        // and the action-button sizes, so those values do not go through px.
        const StrongHintSizes& sz = strongHintSizes(index);

        auto* title = new CHorizontalLayoutUI();
        title->SetFixedHeight(sz.titleRow);
        title->SetInset(MakeRect(16, 0, 0, 0));
        title->SetChildPadding(6);
        title->SetBkColor(0xFFF7F7F7);
        layout->Add(title);
        captionControl = title;
        auto* logo = addCenteredInColumn<CommonImage>(title, sz.titleIcon + 8, sz.titleIcon + 8);
        logo->SetFixedWidth(sz.titleIcon + 8);
        logo->setImage(L"png/3/logo.png");
        auto* caption = new CLabelUI();
        styleLabel(caption, 6, 0xFF1F1C1B, "left");
        caption->SetText(L"QuillMere 家庭存储");
        title->Add(caption);
        const int b = sz.closeButton;
        nonCaptionControls.insert(addCenteredInColumn<CommonMinWindowButton>(title, b, sz.titleRow));
        nonCaptionControls.insert(addCenteredInColumn<CommonMaxWindowButton>(title, b, sz.titleRow));
        nonCaptionControls.insert(addCenteredInColumn<CommonCloseWindowButton>(title, b, sz.titleRow));

        // The toast is made visible and given its text directly, without show(), so nothing is
        // posted to the engine and no timed hide ever follows.
        auto* toast = new WeakHintUI(0);
        layout->Add(toast);
        toast->label->SetText(L"正在上传，请稍候...");
        toast->SetVisible(true);

        auto* tools = new CHorizontalLayoutUI();
        tools->SetFixedHeight(px(44));
        tools->SetInset(MakeRect(px(12), px(6), px(12), px(6)));
        tools->SetChildPadding(px(8));
        layout->Add(tools);
        auto* upload = new CommonButton();
        tools->Add(upload);
        upload->setText(L"上传", 2, "center");
        // The first button is painted in its hover state and the second page button is selected
        // below, so the shot shows these states next to the normal ones.
        upload->PaintHover();
        auto* backup = new CommonButton();
        backup->style = 4;
        backup->SetFixedWidth(px(90));
        tools->Add(backup);
        backup->setText(L"立即备份", 2, "center");
        for (int i = 1; i <= 3; ++i) {
            auto* page = new CommonButton();
            page->style = 1;
            page->SetFixedWidth(px(32));
            tools->Add(page);
            page->setText(std::to_wstring(i), 5, "center");
            if (i == 2) page->select();
        }
        auto* icon = new CommonButton();
        icon->SetFixedWidth(px(32));
        tools->Add(icon);
        icon->setIcons(L"png/start_2.png", L"png/start_6.png", px(20), px(20));
        tools->Add(newSpacer());
        auto* search = new CommonSearchUI();
        search->SetFixedWidth(px(240));
        search->SetBkColor(0xFFFFFFFF);
        search->SetBorderSize(1);
        search->SetBorderColor(0xFFE6E6E6);
        search->SetBorderRound(MakeSize(px(4), px(4)));
        tools->Add(search);
        search->edit->placeholder->SetText(L"搜索文件");

        auto* body = new CHorizontalLayoutUI();
        body->SetInset(MakeRect(px(16), px(12), px(16), px(12)));
        body->SetChildPadding(px(16));
        layout->Add(body);

        auto* form = new CVerticalLayoutUI();
        form->SetFixedWidth(px(300));
        form->SetChildPadding(px(10));
        body->Add(form);
        // The empty entry stands for the second field: it takes the fallback placeholder and is
        // given a text, so one field shows its placeholder and the other shows typed content.
        for (const wchar_t* hint : {L"请输入手机号", L""}) {
            auto* edit = addCenteredInRow<CommonEdit>(form, px(300), px(36));
            edit->focusBkColor = 0xFFF8F8F8;
            edit->SetBkColor(0xFFF8F8F8);
            edit->placeholder->SetText(hint[0] ? hint : L"密码");
            if (!hint[0]) edit->setText(L"13800138000", L"left");
            edit->editor->SetTextPadding(MakeRect(px(8), 0, px(8), 0));
            edit->placeholder->SetTextPadding(MakeRect(px(8), 0, px(8), 0));
        }
        auto* remember = new CHorizontalLayoutUI();
        remember->SetFixedHeight(px(24));
        remember->SetChildPadding(px(6));
        form->Add(remember);
        auto* box = addCenteredInColumn<CommonCheckBox>(remember, px(16), px(16));
        box->setImages(L"png/checkbox_2_yes.png", L"png/checkbox_2_no.png");
        box->setChecked(true);
        auto* rememberText = new CLabelUI();
        styleLabelLeft(rememberText, 0xFF484848);
        rememberText->SetText(L"记住密码");
        remember->Add(rememberText);
        auto* actions = new CHorizontalLayoutUI();
        actions->SetFixedHeight(sz.button.cy);
        actions->SetChildPadding(px(10));
        form->Add(actions);
        auto* ok = addCenteredInColumn<CommonMainButton>(actions, sz.button.cx, sz.button.cy);
        ok->label->SetText(L"登录");
        auto* cancel = addCenteredInColumn<CommonSecondButton>(actions, sz.button.cx, sz.button.cy);
        cancel->label->SetText(L"取消");
        auto* pictures = new CHorizontalLayoutUI();
        pictures->SetFixedHeight(px(64));
        pictures->SetChildPadding(px(8));
        form->Add(pictures);
        // No code here writes this file, so the first avatar is given a path that has no image
        // behind it. The third avatar is set inactive.
        const std::wstring missing = QString::fromStdString(e1OutDir("e1_gallery") + "/vkp_missing.png").toStdWString();
        for (int i = 0; i < 3; ++i) {
            auto* avatar = new CommonProfileIcon();
            avatar->SetFixedWidth(px(64));
            pictures->Add(avatar);
            avatar->setImage(i == 0 ? missing : L"png/photo.png", px(56));
            if (i == 2) avatar->setActive(false);
        }
        auto* photo = addCenteredInColumn<CommonImage>(pictures, px(64), px(64));
        photo->SetFixedWidth(px(64));
        photo->setImage(L"png/photo.png");

        auto* waiting = new CommonWaitingUI();
        waiting->SetBorderSize(1);
        waiting->SetBorderColor(0xFFE6E6E6);
        body->Add(waiting);
        // The window is shown only after every control has been added.
        showAndActivate();
    }
};

}  // namespace

TEST(E1Gallery, WidgetsAndASampleWindowAtIndexOneAndFour)
{
    // The prepared resource folder serves both DPI passes and is restored when the test ends.
    qmtest::app();
    ResourceScope resources;
    QImage sample1, sample4;
    for (int dpi : {96, 192}) {
        // The override is set before the index is read, so the index follows the dpi. The file
        // header gives index 1 for 96 dpi and index 4 for 192 dpi, which makes the tags "_dpi1"
        // and "_dpi4".
        SetScreenDpiOverride(dpi, dpi);
        const int index = getDpiScaleIndex();
        const std::string tag = "_dpi" + std::to_string(index);

        // Each widget on its own.
        struct Item {
            const char* name;
            int w, h;
            std::function<void(CContainerUI*)> build;
        };
        // Each entry gives a file name, a host size at index 1 and a builder that fills the host's
        // root.
        const std::vector<Item> items = {
            {"buttons", 520, 60,
             [](CContainerUI* root) {
                 auto* row = new CHorizontalLayoutUI();
                 row->SetChildPadding(8);
                 row->SetInset(MakeRect(8, 10, 8, 10));
                 root->Add(row);
                 for (int style = 0; style <= 5; ++style) {
                     auto* b = new CommonButton();
                     b->style = style;
                     if (style != 0) b->SetFixedWidth(70);
                     row->Add(b);
                     b->setText(L"样式" + std::to_wstring(style), 2, "center");
                     if (style == 1) b->select();
                     if (style == 3) b->PaintHover();
                 }
             }},
            {"main_second_icon", 360, 60,
             [](CContainerUI* root) {
                 auto* row = new CHorizontalLayoutUI();
                 row->SetChildPadding(10);
                 row->SetInset(MakeRect(10, 10, 10, 10));
                 root->Add(row);
                 auto* m = new CommonMainButton();
                 m->label->SetText(L"确认");
                 m->SetFixedWidth(110);
                 row->Add(m);
                 auto* s = new CommonSecondButton();
                 s->label->SetText(L"取消");
                 s->SetFixedWidth(110);
                 row->Add(s);
                 auto* i = new CommonIconButton();
                 i->normalImage = L"png/delete_4.png";
                 i->hoverImage = L"png/delete_6.png";
                 i->pressedImage = L"png/delete_8.png";
                 i->PaintNormal();
                 i->SetFixedWidth(40);
                 row->Add(i);
             }},
            {"title_buttons_checkbox", 300, 60,
             [](CContainerUI* root) {
                 auto* row = new CHorizontalLayoutUI();
                 root->Add(row);
                 addCenteredInColumn<CommonMinWindowButton>(row, 50, 50);
                 auto* max = addCenteredInColumn<CommonMaxWindowButton>(row, 50, 50);
                 max->setMaximized(true);
                 auto* close = addCenteredInColumn<CommonCloseWindowButton>(row, 50, 50);
                 close->PaintHover();
                 auto* dark = addCenteredInColumn<CommonCloseWindowButton>(row, 50, 50);
                 cellOf(dark)->SetBkColor(0xFF202020);
                 auto* box = addCenteredInColumn<CommonCheckBox>(row, 20, 20);
                 box->setImages(L"png/checkbox_2_yes.png", L"png/checkbox_2_no.png");
                 box->setChecked(true);
             }},
            {"edit_search", 400, 90,
             [](CContainerUI* root) {
                 auto* column = new CVerticalLayoutUI();
                 column->SetInset(MakeRect(10, 10, 10, 10));
                 column->SetChildPadding(8);
                 root->Add(column);
                 auto* edit = addCenteredInColumn<CommonEdit>(column, 380, 30);
                 edit->placeholder->SetText(L"请输入名称");
                 auto* search = new CommonSearchUI();
                 search->SetFixedHeight(32);
                 search->SetBorderSize(1);
                 search->SetBorderColor(0xFFE6E6E6);
                 column->Add(search);
                 search->edit->setText(L"报告", L"left");
                 cellOf(search->clearButton)->SetVisible(true);
             }},
            {"images", 300, 80,
             [](CContainerUI* root) {
                 auto* row = new CHorizontalLayoutUI();
                 row->SetChildPadding(10);
                 root->Add(row);
                 auto* image = addCenteredInColumn<CommonImage>(row, 60, 60);
                 image->SetFixedWidth(60);
                 image->setImage(L"png/photo.png");
                 auto* icon = new CommonProfileIcon();
                 icon->SetFixedWidth(70);
                 row->Add(icon);
                 icon->setImage(L"png/photo.png", 60);
                 auto* veiled = new CommonProfileIcon();
                 veiled->SetFixedWidth(70);
                 row->Add(veiled);
                 veiled->setImage(L"/missing/vkh_device.png", 60);
                 veiled->setActive(false);
             }},
            {"spinner_waiting", 320, 200, [](CContainerUI* root) { root->Add(new CommonWaitingUI()); }},
            {"toast", 700, 60,
             [](CContainerUI* root) {
                 auto* column = new CVerticalLayoutUI();
                 root->Add(column);
                 auto* info = new WeakHintUI(0);
                 info->label->SetText(L"已复制到剪贴板");
                 info->SetVisible(true);
                 column->Add(info);
             }},
        };
        for (const Item& item : items) {
            // At any index other than 1 the host is twice the listed size. The host also takes the
            // dpi and sets the override itself.
            E1Host<> host(item.w * (index == 1 ? 1 : 2), item.h * (index == 1 ? 1 : 2), dpi);
            item.build(host.root);
            host.layout();
            // One paint runs the size hooks before the shot that is kept.
            host.paint();
            QImage img = saveShot(host.hwnd(), std::string("widget_") + item.name + tag);
            // On failure the widget name and the tag are printed, so the failing file can be
            // found.
            EXPECT_TRUE(drawn(img)) << item.name << tag;
        }

        // The hosts above restore the screen resolution when they go.
        SetScreenDpiOverride(dpi, dpi);
        // The confirm box is a window of its own.
        struct NoViews final : DeleteConfirmHost {
            HWND confirmOwner() override { return nullptr; }
            Json::Value selectedLabels() override { return Json::Value(Json::arrayValue); }
            Json::Value selectedFiles() override { return Json::Value(Json::arrayValue); }
            UiLocation shownPlace() override { return {}; }
            void showLabelPaneWaiting() override {}
            void showFilePaneWaiting() override {}
            void removeFiles(const RemoveFileRequest&) override {}
        };
        static NoViews noViews;
        StrongHintUI* box = StrongHintUI::getInstance();
        // If the box cannot be shown, the test stops here instead of measuring a window that is
        // not there.
        ASSERT_TRUE(box->showDeleteChoice(noViews, "vkh_box", L"请选择删除方式，彻底删除后无法恢复。"));
        box->GetPaintManager().UpdateLayout();
        // The box has its table's size at this index and this index's fonts,
        // also when a box was shown before at another index.
        RECT boxRect{};
        // The outer window size must equal the table's window4 size for this index, and font 2
        // must be 14 at index 1 and 22 at index 4. This holds even on the second pass, after the
        // box was already shown at index 1.
        GetWindowRect(box->GetHWND(), &boxRect);
        EXPECT_EQ(boxRect.right - boxRect.left, strongHintSizes(index).window4.cx) << tag;
        EXPECT_EQ(boxRect.bottom - boxRect.top, strongHintSizes(index).window4.cy) << tag;
        EXPECT_EQ(box->GetPaintManager().GetFontInfo(2).iSize, index == 1 ? 14 : 22) << tag;
        EXPECT_TRUE(drawn(saveShot(box->GetHWND(), "widget_confirm" + tag)));
        // The box is closed and the test waits until no current box remains, so the next pass
        // starts from a fresh one.
        SendMessageW(box->GetHWND(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(qmtest::waitFor([] { return StrongHintUI::current() == nullptr; }));

        // The sample window.
        auto* sample = new SampleWindow();
        sample->build(index);
        // The layout is brought up to date before the font check and the shots.
        sample->GetPaintManager().UpdateLayout();
        // The skin of the index gives the fonts.
        EXPECT_EQ(sample->GetPaintManager().GetFontInfo(2).iSize, index == 1 ? 14 : 22);
        // This first shot is overwritten by the next one under the same name. Only the second
        // shot, taken after the size hooks have run, is checked.
        saveShot(sample->GetHWND(), "sample_window" + tag);  // first paint runs the size hooks
        QImage shot = saveShot(sample->GetHWND(), "sample_window" + tag);
        EXPECT_TRUE(drawn(shot));
        (index == 1 ? sample1 : sample4) = shot;
        // The native window is destroyed and its events are processed before the object is
        // deleted.
        DestroyWindow(sample->GetHWND());
        QCoreApplication::processEvents();
        delete sample;
    }
    // The override is cleared, as the hosts do when they go, so later tests see the real screen.
    SetScreenDpiOverride(0, 0);
    // The sample is built at 760 px wide at index 1 and 1520 px at index 4, so the second shot
    // must be the wider one.
    EXPECT_GT(sample4.width(), sample1.width());
}
