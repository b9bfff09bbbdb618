// Skin files: a "Window" element (size, caption, sizebox, mininfo,
// maxinfo), "Font" elements (id, name, size, bold, underline, italic,
// default), "Default" elements (class-wide attributes) and one control tree.
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIWindow.h"

#include <QFile>
#include <QXmlStreamReader>

#include <map>
#include <vector>

CControlUI* CDialogBuilder::CreateControl(const std::wstring& n)
{
    if (n == L"Control") return new CControlUI();
    if (n == L"Container") return new CContainerUI();
    if (n == L"VerticalLayout") return new CVerticalLayoutUI();
    if (n == L"HorizontalLayout") return new CHorizontalLayoutUI();
    if (n == L"TileLayout") return new CTileLayoutUI();
    if (n == L"Label") return new CLabelUI();
    if (n == L"Text") return new CTextUI();
    if (n == L"Button") return new CButtonUI();
    if (n == L"Option") return new COptionUI();
    if (n == L"Edit") return new CEditUI();
    if (n == L"RichEdit") return new CRichEditUI();
    if (n == L"List") return new CListUI();
    if (n == L"ScrollBar") return new CScrollBarUI();
    return nullptr;
}

CControlUI* CDialogBuilder::Create(LPCTSTR file, CPaintManagerUI* manager, CControlUI* parent)
{
    m_error.clear();
    std::wstring path = file ? file : L"";
    // A path not starting with '/' is joined to the paint manager's resource path with no
    // separator added, so "main.xml" with resource path R opens R followed by "main.xml". A null
    // or empty name leaves the path empty, so the open fails and the error names no file.
    if (!path.empty() && path[0] != L'/') path = CPaintManagerUI::GetResourcePath() + path;
    QFile f(uiqt::ToQ(path));
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = L"cannot open skin file " + path;
        return nullptr;
    }
    return CreateFromText(f.readAll().toStdString(), manager, parent);
}

CControlUI* CDialogBuilder::CreateFromText(const std::string& xmlUtf8, CPaintManagerUI* manager, CControlUI* parent)
{
    m_error.clear();
    QXmlStreamReader xml(QByteArray::fromStdString(xmlUtf8));
    // Class-wide attributes from "Default" elements, keyed by element name. Repeated Default
    // elements for one name append to the list, and they reach only controls that open after them.
    std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> defaults;
    std::vector<CControlUI*> stack;  // open control elements (null = skipped)
    CControlUI* root = nullptr;
    int skipDepth = 0;

    // Every failure goes through fail, which discards the partial tree. A root that was added
    // under `parent` is handed back to the parent container's Remove, and any other root is
    // deleted here. Window sizes and fonts already given to the manager stay set.
    auto fail = [&](const std::wstring& why) -> CControlUI* {
        m_error = why;
        if (root && (!parent || root->GetParent() != parent)) delete root;
        else if (root && parent) {
            if (auto* c = static_cast<CContainerUI*>(parent->GetInterface(L"Container"))) c->Remove(root);
        }
        return nullptr;
    };

    while (!xml.atEnd()) {
        QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            std::wstring name = xml.name().toString().toStdWString();
            QXmlStreamAttributes attrs = xml.attributes();
            // Inside a Font or Default element every nested element is ignored. skipDepth is set
            // to 1 on their start tag, so <Font><b/></Font> takes it 1, 2, 1, 0, and the Font's
            // own end tag never touches the stack.
            if (skipDepth > 0) {
                ++skipDepth;
                continue;
            }
            if (name == L"Window") {
                if (manager) {
                    for (const auto& a : attrs) {
                        std::wstring an = a.name().toString().toStdWString();
                        std::wstring av = a.value().toString().toStdWString();
                        if (an == L"size") {
                            SIZE s = uiattr::ParseSize(av.c_str());
                            manager->SetInitSize(static_cast<int>(s.cx), static_cast<int>(s.cy));
                        } else if (an == L"caption") manager->SetCaptionRect(uiattr::ParseRect(av.c_str()));
                        else if (an == L"sizebox") manager->SetSizeBox(uiattr::ParseRect(av.c_str()));
                        else if (an == L"mininfo") {
                            SIZE s = uiattr::ParseSize(av.c_str());
                            manager->SetMinInfo(static_cast<int>(s.cx), static_cast<int>(s.cy));
                        } else if (an == L"maxinfo") {
                            SIZE s = uiattr::ParseSize(av.c_str());
                            manager->SetMaxInfo(static_cast<int>(s.cx), static_cast<int>(s.cy));
                        }
                    }
                }
                // The null entry makes a control directly inside Window the root, since the owner
                // search passes over null entries; Window's end tag pops it like a control's.
                stack.push_back(nullptr);
                continue;
            }
            if (name == L"Font") {
                TFontInfo fi;
                int id = -1;
                bool isDefault = false;
                for (const auto& a : attrs) {
                    std::wstring an = a.name().toString().toStdWString();
                    std::wstring av = a.value().toString().toStdWString();
                    if (an == L"id") id = uiattr::ParseInt(av.c_str());
                    else if (an == L"name") fi.sFontName = av;
                    else if (an == L"size") fi.iSize = uiattr::ParseInt(av.c_str());
                    else if (an == L"bold") fi.bBold = uiattr::ParseBool(av.c_str());
                    else if (an == L"underline") fi.bUnderline = uiattr::ParseBool(av.c_str());
                    else if (an == L"italic") fi.bItalic = uiattr::ParseBool(av.c_str());
                    else if (an == L"default") isDefault = uiattr::ParseBool(av.c_str());
                }
                // A font without an id is used only as the manager's default font, and only when
                // default is true; otherwise it is dropped.
                if (manager) {
                    if (id >= 0) manager->AddFont(id, fi, isDefault);
                    else if (isDefault) manager->SetDefaultFont(fi);
                }
                skipDepth = 1;
                continue;
            }
            if (name == L"Default") {
                std::wstring cls, value;
                for (const auto& a : attrs) {
                    if (a.name() == QLatin1String("name")) cls = a.value().toString().toStdWString();
                    else if (a.name() == QLatin1String("value")) value = a.value().toString().toStdWString();
                }
                // value is itself a list of attributes: parse it as one.
                QXmlStreamReader inner(QStringLiteral("<x %1/>").arg(uiqt::ToQ(value)));
                // An attribute list that does not parse ends this reader with an error that is
                // never checked, so the build goes on without those defaults.
                while (!inner.atEnd()) {
                    if (inner.readNext() == QXmlStreamReader::StartElement) {
                        for (const auto& a : inner.attributes())
                            defaults[cls].emplace_back(a.name().toString().toStdWString(), a.value().toString().toStdWString());
                    }
                }
                skipDepth = 1;
                continue;
            }
            // The stack holds every open Window and control element, so under a Window wrapper its
            // null entry counts too and controls nest at most 199 deep. The check runs before the
            // control is created.
            if (stack.size() >= static_cast<size_t>(kMaxDepth))
                return fail(L"the skin nests controls deeper than " + std::to_wstring(kMaxDepth) + L" levels");
            CControlUI* control = CreateControl(name);
            if (!control) return fail(L"unknown control element " + name);
            // Class defaults are set first and the element's own attributes after, so an attribute
            // given in both is set last from the element.
            auto dit = defaults.find(name);
            if (dit != defaults.end())
                for (const auto& kv : dit->second) control->SetAttribute(kv.first.c_str(), kv.second.c_str());
            for (const auto& a : attrs) {
                std::wstring an = a.name().toString().toStdWString();
                std::wstring av = a.value().toString().toStdWString();
                control->SetAttribute(an.c_str(), av.c_str());
            }
            // The owner is the nearest open control. With none open, the new control becomes the
            // root, and a second top-level control is refused.
            CControlUI* owner = nullptr;
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (*it) { owner = *it; break; }
            if (!owner && root) {
                delete control;
                return fail(L"a skin holds one root control");
            }
            if (!owner) {
                root = control;
                // With a parent, the root is added to it at once, so the returned tree already
                // hangs under it. A parent that is not a container is refused before anything is
                // added.
                if (parent) {
                    auto* pc = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
                    if (!pc) {
                        delete control;
                        root = nullptr;
                        return fail(L"the parent is not a container");
                    }
                    pc->Add(control);
                }
            } else {
                auto* oc = static_cast<CContainerUI*>(owner->GetInterface(L"Container"));
                // A child inside a control that is not a container fails the whole build.
                if (!oc) {
                    delete control;
                    return fail(L"control " + name + L" inside a control that holds no children");
                }
                oc->Add(control);
            }
            // The control is pushed only once it is attached, so its end tag pops it and the
            // siblings that follow find the same owner.
            stack.push_back(control);
        } else if (t == QXmlStreamReader::EndElement) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            if (!stack.empty()) stack.pop_back();
        }
    }
    // A parse error, such as an unclosed tag, ends the loop with hasError set, and the controls
    // built so far are discarded.
    if (xml.hasError()) return fail(L"malformed skin: " + xml.errorString().toStdWString());
    // An empty skin, or one with only Window, Font and Default elements, gives no tree. Nothing
    // was attached to the parent, so there is nothing to undo.
    if (!root) {
        m_error = L"the skin holds no control";
        return nullptr;
    }
    return root;
}
