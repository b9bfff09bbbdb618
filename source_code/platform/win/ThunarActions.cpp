/*
 * Keeps one custom action of the program inside the file manager's uca.xml while leaving every
 * other byte of that file as it was. ActionScan reads the document once, checks that it is
 * well-formed enough, and records the byte ranges of the top-level <action> elements with their
 * trimmed <unique-id> text and where the root's closing tag sits. MergeThunarAction uses those
 * offsets to splice a copy: it replaces the first matching action, erases later duplicates, or
 * inserts before </actions>. merge reads the user's file (or the system's when creating one), runs
 * the splice and hands the result to WriteFileIfChanged with the file's current mode.
 */
#include "platform/win/ThunarActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/win/AppData.h"
#include "platform/win/FileManagerActions.h"
#include "platform/win/Registry.h"
#include "platform/win/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// Reads a document just well enough to know it is well-formed XML and where
// its top-level <action> elements lie: the prolog (declaration, comments,
// processing instructions, a document type with its internal subset), one
// root element, then comments, processing instructions and blanks. Only the
// five predefined entities and character references are taken in text; a
// document with any other is refused (so is one Thunar could not read).
class ActionScan {
public:
    // Byte range [begin, end) of one top-level <action>, from its '<' to just past its closing
    // '>', plus the trimmed text of its <unique-id>. hasId stays false when no such child was
    // seen, so an action with an empty id is still told apart from one with none.
    struct Action {
        std::size_t begin = 0, end = 0;
        std::string uniqueId;
        bool hasId = false;
    };

    // Keeps a reference to doc, not a copy: the scan must not outlive that string, and every
    // recorded offset indexes into it.
    explicit ActionScan(const std::string& doc) : d_(doc) {}

    // The order is fixed: an optional UTF-8 byte-order mark, the prolog, exactly one element that
    // must be <actions>, then trailing misc. Any bytes left after that, such as a second root or
    // stray text, make the run fail.
    bool run() {
        if (d_.compare(0, 3, "\xEF\xBB\xBF") == 0) p_ = 3;
        if (!misc(true)) return false;
        if (!at("<") || !element(0)) return false;
        if (!misc(false)) return false;
        return p_ == d_.size();
    }

    const std::vector<Action>& actions() const { return actions_; }
    // Where the root's closing tag starts (npos: the root is <actions/>).
    std::size_t rootClose() const { return rootClose_; }
    std::size_t rootBegin() const { return rootBegin_; }
    std::size_t rootEnd() const { return rootEnd_; }

private:
    // True when the text at the read position starts with s; near the end, compare sees a shorter
    // substring and gives false.
    bool at(const char* s) const { return d_.compare(p_, std::char_traits<char>::length(s), s) == 0; }
    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void blanks() {
        while (p_ < d_.size() && blank(d_[p_])) ++p_;
    }
    // Every byte from 0x80 up counts as a name character, so multi-byte UTF-8 names pass without
    // being decoded; digits, '-' and '.' may only follow the first character.
    static bool nameStart(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool nameChar(unsigned char c) {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // Reads a name at the read position into out and moves past it; when no name starts there it
    // is false and the position is unchanged.
    bool name(std::string& out) {
        if (p_ >= d_.size() || !nameStart(static_cast<unsigned char>(d_[p_]))) return false;
        const std::size_t from = p_;
        while (p_ < d_.size() && nameChar(static_cast<unsigned char>(d_[p_]))) ++p_;
        out = d_.substr(from, p_ - from);
        return true;
    }
    // Skips to just after `end`; false when it never comes.
    bool skipPast(const char* end) {
        const std::size_t at = d_.find(end, p_);
        if (at == std::string::npos) return false;
        p_ = at + std::char_traits<char>::length(end);
        return true;
    }

    // A comment or a processing instruction at the place read, skipped:
    // false when one starts there and never ends (`skipped` says whether
    // one was there).
    bool commentOrInstruction(bool& skipped) {
        skipped = true;
        if (at("<!--")) {
            p_ += 4;
            return skipPast("-->");
        }
        if (at("<?")) {
            p_ += 2;
            return skipPast("?>");
        }
        skipped = false;
        return true;
    }

    // Blanks, comments and processing instructions (and, in the prolog, one
    // document type).
    bool misc(bool prolog) {
        // Only one <!DOCTYPE is taken, and only in the prolog. A second one, or one after the
        // root, is left in place for run or element, and both fail on it.
        bool doctypeSeen = false;
        for (;;) {
            blanks();
            bool skipped = false;
            if (!commentOrInstruction(skipped)) return false;
            if (skipped) continue;
            if (prolog && !doctypeSeen && at("<!DOCTYPE")) {
                doctypeSeen = true;
                if (!doctype()) return false;
            } else {
                return true;
            }
        }
    }

    // Called with the read position on the opening quote; moves to just past the next equal quote
    // character, and checks nothing inside.
    bool quoted() {
        const char q = d_[p_++];
        const std::size_t end = d_.find(q, p_);
        if (end == std::string::npos) return false;
        p_ = end + 1;
        return true;
    }

    // Entered at the nine characters of <!DOCTYPE. Quoted strings are skipped whole, so a '>' or
    // bracket inside them does not count. Inside the internal subset, comments are skipped and ']'
    // ends the subset; the '>' that ends the type is only taken outside it. Declarations in the
    // subset are not checked.
    bool doctype() {
        p_ += 9;
        bool subset = false;
        while (p_ < d_.size()) {
            const char c = d_[p_];
            if (c == '"' || c == '\'') {
                if (!quoted()) return false;
            } else if (subset && at("<!--")) {
                p_ += 4;
                if (!skipPast("-->")) return false;
            } else if (c == '[' && !subset) {
                subset = true;
                ++p_;
            } else if (c == ']' && subset) {
                subset = false;
                ++p_;
            } else if (c == '>' && !subset) {
                ++p_;
                return true;
            } else {
                ++p_;
            }
        }
        return false;
    }

    // A reference after '&' in text or an attribute value; its character
    // goes to `text` when given.
    bool reference(std::string* text) {
        // The ';' must come within ten characters after the '&': for '&#x1F600;' the reference
        // text '#x1F600' is seven characters long and passes.
        const std::size_t semi = d_.find(';', p_);
        if (semi == std::string::npos || semi - p_ > 10) return false;
        const std::string ref = d_.substr(p_, semi - p_);
        p_ = semi + 1;
        static const struct {
            const char* name;
            char c;
        } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& n : named)
            if (ref == n.name) {
                if (text) text->push_back(n.c);
                return true;
            }
        // Anything other than the five named entities must be a character reference: '#' with
        // decimal digits, or '#x' (lowercase x only) with hex digits.
        if (ref.size() < 2 || ref[0] != '#') return false;
        const bool hex = ref[1] == 'x';
        const std::string digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        for (char c : digits)
            if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
                return false;
        const unsigned long code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
        // Code 0 and values above 0x10FFFF are refused, so '&#0;' and '&#x110000;' both fail.
        if (code == 0 || code > 0x10FFFF) return false;
        if (text) {
            // Only the ids are read; other characters keep their place.
            if (code < 0x80)
                text->push_back(static_cast<char>(code));
            else
                text->push_back('\x01');
        }
        return true;
    }

    // Reads attributes up to '>' or '/>' and reports in empty which of the two it was. Each
    // attribute needs '=' and a quoted value; a value may not hold '<', and its references are
    // checked but not kept.
    bool attributes(bool& empty) {
        for (;;) {
            const std::size_t before = p_;
            blanks();
            if (at("/>")) {
                p_ += 2;
                empty = true;
                return true;
            }
            if (at(">")) {
                ++p_;
                empty = false;
                return true;
            }
            std::string attr;
            // p_ == before means no blank came between this name and the tag name or the previous
            // value, as in <a b='1'c='2'>, which is refused.
            if (p_ == before || !name(attr)) return false;
            blanks();
            if (!at("=")) return false;
            ++p_;
            blanks();
            if (p_ >= d_.size() || (d_[p_] != '"' && d_[p_] != '\'')) return false;
            const char q = d_[p_++];
            while (p_ < d_.size() && d_[p_] != q) {
                if (d_[p_] == '<') return false;
                if (d_[p_] == '&') {
                    ++p_;
                    if (!reference(nullptr)) return false;
                } else {
                    ++p_;
                }
            }
            if (p_ >= d_.size()) return false;
            ++p_;
        }
    }

    // The element at '<'. `depth` 0 is the root, which must be <actions>.
    bool element(int depth) {
        // Caps recursion at 200 levels, so a deeply nested document fails instead of using up the
        // stack.
        if (++nesting_ > 200) return false;
        const std::size_t begin = p_;
        ++p_;
        std::string tag;
        if (!name(tag)) return false;
        if (depth == 0 && tag != "actions") return false;
        bool empty = false;
        if (!attributes(empty)) return false;
        // Only a direct child of the root named action is recorded, and only a unique-id directly
        // inside such an action counts as its id; deeper ones are read for well-formedness and
        // otherwise ignored.
        const bool isAction = depth == 1 && tag == "action";
        const bool isId = depth == 2 && inAction_ && tag == "unique-id";
        if (isAction) {
            inAction_ = true;
            current_ = Action{};
            current_.begin = begin;
        }
        if (depth == 0) rootBegin_ = begin;
        std::string text;
        if (!empty) {
            for (;;) {
                if (p_ >= d_.size()) return false;
                if (at("</")) {
                    // rootClose_ is the offset of the '<' of '</actions>', so an insert there
                    // lands just before the closing tag.
                    if (depth == 0) rootClose_ = p_;
                    p_ += 2;
                    std::string closing;
                    // The closing name must equal the opening one, so mismatched nesting such as
                    // <a><b></a> is refused.
                    if (!name(closing) || closing != tag) return false;
                    blanks();
                    if (!at(">")) return false;
                    ++p_;
                    break;
                }
                bool skipped = false;
                if (!commentOrInstruction(skipped)) return false;
                if (skipped) continue;
                // CDATA content goes into text as it stands, without reading references.
                if (at("<![CDATA[")) {
                    p_ += 9;
                    const std::size_t end = d_.find("]]>", p_);
                    if (end == std::string::npos) return false;
                    text.append(d_, p_, end - p_);
                    p_ = end + 3;
                } else if (at("<")) {
                    if (!element(depth + 1)) return false;
                } else if (d_[p_] == '&') {
                    ++p_;
                    if (!reference(&text)) return false;
                } else {
                    // Plain characters are collected into text for every element; only the
                    // unique-id's text is used afterwards.
                    text.push_back(d_[p_++]);
                }
            }
        } else if (depth == 0) {
            // A self-closing root has no closing tag to insert before; MergeThunarAction then
            // rewrites the whole root tag.
            rootClose_ = std::string::npos;
        }
        // Leading and trailing blanks are trimmed, so '<unique-id> x </unique-id>' gives 'x'. When
        // an action has several unique-id children, the last one read sets the id.
        if (isId) {
            std::size_t from = 0, to = text.size();
            while (from < to && blank(text[from])) ++from;
            while (to > from && blank(text[to - 1])) --to;
            current_.uniqueId = text.substr(from, to - from);
            current_.hasId = true;
        }
        if (isAction) {
            inAction_ = false;
            // end is just past the action's closing '>', so [begin, end) covers the whole element
            // with all of its content.
            current_.end = p_;
            actions_.push_back(current_);
        }
        if (depth == 0) rootEnd_ = p_;
        --nesting_;
        return true;
    }

    const std::string& d_;
    std::size_t p_ = 0;
    int nesting_ = 0;
    // inAction_ and current_ describe the one action being read. One slot is enough because a
    // depth-1 <action> cannot lie inside another.
    bool inAction_ = false;
    Action current_;
    std::vector<Action> actions_;
    // rootClose_ starts at npos and stays there only for a self-closing root.
    std::size_t rootBegin_ = 0, rootEnd_ = 0, rootClose_ = std::string::npos;
};

// Escapes &, < and > for element text and leaves quotes alone; in this file it is used only for
// text between tags.
std::string xmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.push_back(c);
    }
    return out;
}

// Prefixes the client's id with a fixed tag, so its action's unique-id stands apart from the
// user's own. Publishing and removing both go through it, so both look for the same element.
std::string uniqueIdOf(const std::string& id) { return "quillmere-" + id; }

// The system's actions, which Thunar shows while the user has no file.
std::string systemActions() {
    // Tries the folders in XDG_CONFIG_DIRS in order (colon-separated, /etc/xdg when unset or
    // empty) and returns the first uca.xml that reads and scans as well-formed. Passing an empty
    // uniqueId makes MergeThunarAction only check the document. Relative and empty entries are
    // skipped: '/a::b:/c' tries /a, then /c.
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = (dirs && *dirs) ? dirs : "/etc/xdg";
    // start <= size lets the last entry, which has no ':' after it, be read; start then becomes
    // size+1 and the loop ends.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start && list[start] == '/') {
            std::string text;
            if (ReadWholeFile(fs::path(list.substr(start, end - start)) / "Thunar" / "uca.xml", text) &&
                MergeThunarAction(text, std::string(), std::string()))
                return text;
        }
        start = end + 1;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

// The file written: the user's, or what it links to (a link the user keeps
// stays a link).
fs::path writtenFile() {
    // When the user's file is a symbolic link, its resolved target is written instead, so the
    // rename replaces the target and the link itself stays; a link that cannot be resolved is
    // written as its own path.
    const fs::path file = ThunarActionsFile();
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        const fs::path target = fs::canonical(file, ec);
        if (!ec) return target;
    }
    return file;
}

// Failed when the existing file cannot be read or written. Unchanged when there is no file and
// createWhenMissing is false, or when the merge changes nothing. Malformed when the text is not a
// list of actions, and the file is then left untouched. Otherwise the result is Written.
ThunarActionWrite merge(const std::string& uniqueId, const std::string& element, bool createWhenMissing) {
    const fs::path file = writtenFile();
    std::string before;
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (exists) {
        if (!ReadWholeFile(file, before)) return ThunarActionWrite::Failed;
    } else {
        if (!createWhenMissing) return ThunarActionWrite::Unchanged;
        before = systemActions();
    }
    const std::optional<std::string> after = MergeThunarAction(before, uniqueId, element);
    if (!after) return ThunarActionWrite::Malformed;
    // Only an existing file may count as unchanged: a new file built from the system list is
    // written even when the merge leaves that text the same.
    if (exists && *after == before) return ThunarActionWrite::Unchanged;
    // The file keeps its mode (0600, as Thunar makes it, for a new one).
    struct stat st {};
    // When stat fails the file does not exist yet, and the mode falls back to 0600.
    const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    return WriteFileIfChanged(file, *after, mode) ? ThunarActionWrite::Written : ThunarActionWrite::Failed;
}

}  // namespace

fs::path ThunarActionsFile() { return GetXdgConfigHome() / "Thunar" / "uca.xml"; }

// Each text field goes through xmlText, and the unique-id is the prefixed id, which is how
// MergeThunarAction finds this element later. No newline follows </action>; the merge adds one
// when it inserts.
std::string ThunarActionElement(const FolderAction& a) {
    // Thunar turns %% into % and puts %f in shell quotes; the quoted
    // program's own % are written doubled.
    const std::string command = QuoteDesktopExecArg(a.program) + " -- %f";
    std::string t = "<action>\n";
    t += "\t<icon>" + xmlText(a.icon) + "</icon>\n";
    t += "\t<name>" + xmlText(a.name) + "</name>\n";
    t += "\t<submenu></submenu>\n";
    t += "\t<unique-id>" + xmlText(uniqueIdOf(a.id)) + "</unique-id>\n";
    t += "\t<command>" + xmlText(command) + "</command>\n";
    t += "\t<description>" + xmlText(a.name) + "</description>\n";
    t += "\t<range>1</range>\n";
    t += "\t<patterns>*</patterns>\n";
    t += "\t<directories/>\n";
    t += "</action>";
    return t;
}

// The scan doubles as the well-formedness check, so an empty uniqueId returns the document
// unchanged once it scans; systemActions relies on that.
std::optional<std::string> MergeThunarAction(const std::string& document, const std::string& uniqueId,
                                             const std::string& element) {
    ActionScan scan(document);
    if (!scan.run()) return std::nullopt;
    if (uniqueId.empty()) return document;
    std::string out = document;
    bool placed = false;
    // From the last to the first, so earlier offsets stay true.
    const std::vector<ActionScan::Action>& actions = scan.actions();
    // first is the index of the earliest action with this id, or actions.size() when there is
    // none.
    std::size_t first = actions.size();
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].hasId && actions[i].uniqueId == uniqueId) {
            first = i;
            break;
        }
    // Walking backwards keeps earlier offsets valid: with matches at 100 and 300, the erase at 300
    // happens first, and the replace at 100 still points at the right bytes.
    for (std::size_t i = actions.size(); i-- > 0;) {
        const ActionScan::Action& a = actions[i];
        if (!a.hasId || a.uniqueId != uniqueId) continue;
        // Only the earliest match is replaced. Every other match, and every match when element is
        // empty, is erased.
        if (i == first && !element.empty()) {
            out.replace(a.begin, a.end - a.begin, element);
            placed = true;
        } else {
            // Ours, with the line break written after it.
            std::size_t end = a.end;
            // One '\n' right after the erased element is removed too, so no blank line is left
            // behind.
            if (end < out.size() && out[end] == '\n') ++end;
            out.erase(a.begin, end - a.begin);
        }
    }
    // placed stays false with a non-empty element only when no action had the id; the element is
    // then added.
    if (placed || element.empty()) return out;
    // For a self-closing root, the whole tag is replaced by an open and close pair around the
    // element: '<actions/>' becomes '<actions>', a newline, the element, a newline and
    // '</actions>'.
    if (scan.rootClose() == std::string::npos) {
        out.replace(scan.rootBegin(), scan.rootEnd() - scan.rootBegin(), "<actions>\n" + element + "\n</actions>");
        return out;
    }
    // Otherwise the element goes just before </actions>, with a newline after it so the closing
    // tag starts its own line.
    out.insert(scan.rootClose(), element + "\n");
    return out;
}

ThunarActionWrite PublishThunarAction(const FolderAction& action) {
    return merge(uniqueIdOf(action.id), ThunarActionElement(action), true);
}

// Passes createWhenMissing false, so removing from a user who has no file leaves the system's list
// alone and reports Unchanged.
ThunarActionWrite RemoveThunarAction(const std::string& id) { return merge(uniqueIdOf(id), std::string(), false); }
