// How each file manager turns the command of a folder action and the chosen
// folder into a program's arguments, as its documentation states it, for
// the tests that run what the client wrote through these rules:
// - a desktop entry's Exec (the Desktop Entry Specification, which Dolphin's
//   service menus follow): the value's escapes undone, then arguments
//   separated by blanks, each plain (no reserved character) or quoted whole
//   in double quotes where only \" \` \$ \\ are escapes; %% is a %, %f a
//   field code that stands alone and becomes the folder as one argument;
// - a Nemo action (its sample.nemo_action): %F becomes the paths, each
//   enclosed in the Quote character when the key is given, otherwise passed
//   on "correctly ... even when Quote is not set" (shell-quoted); %% is a %;
//   the line is then split as GLib splits a command line;
// - a Thunar custom action: %f becomes the path in shell quotes, %% a %,
//   other % pairs nothing; the line is run by /bin/sh -c.
// GLib's own quoting and splitting are used (loaded from the library every
// GTK file manager runs on), not a copy of them.
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

namespace fmrules {

// GLib's g_shell_quote and g_shell_parse_argv.
class GLibShell {
public:
    GLibShell()
    {
        lib_ = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib_) return;
        quote_ = reinterpret_cast<Quote>(::dlsym(lib_, "g_shell_quote"));
        parse_ = reinterpret_cast<Parse>(::dlsym(lib_, "g_shell_parse_argv"));
        free_ = reinterpret_cast<Free>(::dlsym(lib_, "g_free"));
        freev_ = reinterpret_cast<Freev>(::dlsym(lib_, "g_strfreev"));
        errorFree_ = reinterpret_cast<Free>(::dlsym(lib_, "g_error_free"));
    }
    ~GLibShell()
    {
        if (lib_) ::dlclose(lib_);
    }
    GLibShell(const GLibShell&) = delete;
    GLibShell& operator=(const GLibShell&) = delete;

    bool loaded() const { return quote_ && parse_ && free_ && freev_ && errorFree_; }
    std::string quote(const std::string& text) const
    {
        char* q = quote_(text.c_str());
        std::string out = q ? q : "";
        free_(q);
        return out;
    }
    // nullopt when GLib refuses the line (an unclosed quote, say).
    std::optional<std::vector<std::string>> split(const std::string& line) const
    {
        int argc = 0;
        char** argv = nullptr;
        void* error = nullptr;
        if (!parse_(line.c_str(), &argc, &argv, &error)) {
            if (error) errorFree_(error);
            return std::nullopt;
        }
        std::vector<std::string> out(argv, argv + argc);
        freev_(argv);
        return out;
    }

private:
    using Quote = char* (*)(const char*);
    using Parse = int (*)(const char*, int*, char***, void**);
    using Free = void (*)(void*);
    using Freev = void (*)(char**);
    void* lib_ = nullptr;
    Quote quote_ = nullptr;
    Parse parse_ = nullptr;
    Free free_ = nullptr;
    Freev freev_ = nullptr;
    Free errorFree_ = nullptr;
};

// The value of `key` in group `group` of a key file, with the string
// escapes (\s \n \t \r \\) undone; nullopt when missing or when it holds an
// escape the format does not have.
inline std::optional<std::string> KeyFileValue(const std::string& text, const std::string& group,
                                               const std::string& key)
{
    std::string current;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        if (current != group || line.rfind(key + "=", 0) != 0) continue;
        std::string out;
        const std::string raw = line.substr(key.size() + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out.push_back(raw[i]);
                continue;
            }
            if (++i == raw.size()) return std::nullopt;
            switch (raw[i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default: return std::nullopt;
            }
        }
        return out;
    }
    return std::nullopt;
}

// The freedesktop Desktop Entry Exec rule, strictly: nullopt for a line
// those rules do not allow (a reserved character outside quotes, an
// escape it does not name, a field code inside quotes or beside other text,
// an unknown field code).
inline std::optional<std::vector<std::string>> DesktopExecArgv(const std::string& exec, const std::string& file)
{
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (exec[i] == '"') {
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == exec.size()) return std::nullopt;
                    const char e = exec[i++];
                    if (e != '"' && e != '`' && e != '$' && e != '\\') return std::nullopt;
                    arg.push_back(e);
                } else if (c == '"' || c == '`' || c == '$') {
                    return std::nullopt;
                } else {
                    arg.push_back(c);
                }
            }
            if (!closed || (i < exec.size() && exec[i] != ' ')) return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != ' ') {
                if (reserved.find(exec[i]) != std::string::npos) return std::nullopt;
                arg.push_back(exec[i++]);
            }
            if (arg == "%f") {
                out.push_back(file);
                continue;
            }
        }
        // %% is a %; any other field code here is not allowed.
        std::string plain;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            if (arg[k] != '%') {
                plain.push_back(arg[k]);
                continue;
            }
            if (k + 1 < arg.size() && arg[k + 1] == '%') {
                plain.push_back('%');
                ++k;
            } else {
                return std::nullopt;
            }
        }
        out.push_back(plain);
    }
    return out;
}

// A Nemo action's Exec with its Quote key ("" none): the command line Nemo
// hands to GLib to split.
inline std::optional<std::string> NemoCommandLine(const GLibShell& glib, const std::string& exec,
                                                  const std::string& quote, const std::string& path)
{
    std::string enclosed;
    if (quote.empty())
        enclosed = glib.quote(path);
    else if (quote == "double")
        enclosed = "\"" + path + "\"";
    else if (quote == "single")
        enclosed = "'" + path + "'";
    else if (quote == "backtick")
        enclosed = "`" + path + "`";
    else
        return std::nullopt;
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line.push_back(exec[i]);
            continue;
        }
        const char token = exec[++i];
        if (token == '%')
            line.push_back('%');
        else if (token == 'F' || token == 'f')
            line += token == 'F' ? enclosed : glib.quote(path);
        else
            return std::nullopt;  // a token the action was not meant to use
    }
    return line;
}

// A Thunar custom action's command for one chosen path: what /bin/sh -c
// is given.
inline std::string ThunarShellLine(const GLibShell& glib, const std::string& command, const std::string& path)
{
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] != '%' || i + 1 == command.size()) {
            line.push_back(command[i]);
            continue;
        }
        const char token = command[++i];
        if (token == '%') line.push_back('%');
        if (token == 'f' || token == 'F') line += glib.quote(path);
    }
    return line;
}

// The text of the first <tag> element inside `xml` that also holds
// `within` (the predefined entities and character references decoded).
inline std::optional<std::string> XmlElementText(const std::string& xml, const std::string& within,
                                                 const std::string& tag)
{
    const std::size_t anchor = xml.find(within);
    if (anchor == std::string::npos) return std::nullopt;
    const std::size_t open = xml.rfind("<action>", anchor);
    if (open == std::string::npos) return std::nullopt;
    const std::size_t from = xml.find("<" + tag + ">", open);
    const std::size_t to = xml.find("</" + tag + ">", from);
    if (from == std::string::npos || to == std::string::npos) return std::nullopt;
    const std::string raw = xml.substr(from + tag.size() + 2, to - from - tag.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out.push_back(raw[i]);
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string::npos) return std::nullopt;
        const std::string ref = raw.substr(i + 1, semi - i - 1);
        i = semi;
        if (ref == "amp") out.push_back('&');
        else if (ref == "lt") out.push_back('<');
        else if (ref == "gt") out.push_back('>');
        else if (ref == "quot") out.push_back('"');
        else if (ref == "apos") out.push_back('\'');
        else if (ref.size() > 1 && ref[0] == '#') out.push_back(static_cast<char>(std::stoi(ref.substr(1))));
        else return std::nullopt;
    }
    return out;
}

}  // namespace fmrules
