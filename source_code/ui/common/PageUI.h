// PageUI: the page bar under the browse lists and the transfer list: a count
// text, page buttons (all pages up to 7, else the first and last page with a
// window of three and "..." gaps), arrows and a jump box. Every click is one
// call of onPage with the row offset of the wanted page; the owner loads it
// and then calls setPaging with the new position.
#pragma once

#include "ui/common/CommonContainer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CommonButton;
class CommonEdit;

class PageUI : public CommonContainer {
public:
    PageUI();
    ~PageUI() override;

    CLabelUI* countLabel = nullptr;
    CommonButton* prevButton = nullptr;
    CommonButton* nextButton = nullptr;
    CommonButton* firstPageButton = nullptr;
    std::vector<CommonButton*> numberButtons;  // "2".."6"
    std::vector<CommonButton*> windowButtons;  // left, middle, right
    CommonButton* lastPageButton = nullptr;
    CLabelUI* leftEllipsis = nullptr;
    CLabelUI* rightEllipsis = nullptr;
    CLabelUI* jumpLabel = nullptr;
    CommonEdit* jumpEdit = nullptr;
    CLabelUI* pageUnitLabel = nullptr;
    int32_t pageCount = 0;
    int32_t currentPage = 0;
    int32_t pageSize = 0;
    std::map<CommonButton*, int32_t> pageOfButton;
    void (*onPage)(int64_t offset, void* context) = nullptr;
    void* onPageContext = nullptr;

    struct ButtonContext {
        PageUI* pager;
        CommonButton* button;
    };
    std::vector<ButtonContext*> buttonContexts;

    // False when nothing changed; otherwise stores the position and hides
    // and unselects every part but the count text.
    bool setPaging(int64_t total, int64_t offset, int32_t size);
    // All pages (at most 7); false and nothing done for more.
    bool layoutFew();
    // More than 7 pages; false and nothing done for fewer.
    bool layoutWindowed();

    static void onPrev(void* context);
    static void onNext(void* context);
    static void onPageButton(void* context);
    static void onJump(const std::wstring& text, void* context, bool changed);

    // Every page button in bar order (arrows included).
    std::vector<CommonButton*> allButtons() const;

private:
    CommonButton* addPageButton(CHorizontalLayoutUI* bar, int side, int maxWidth);
    void showButton(CommonButton* button, int32_t page);
    void setButtonText(CommonButton* button, const std::wstring& text, bool fitColumn);
    void report(int64_t offset);
};
