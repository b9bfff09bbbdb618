/*
 * Finds the previous or next playlist entry around the current key and removes queries from
 * location text. stepPlaylist runs one walk forward or over reverse iterators.
 * StripLocationQueries copies text character by character and skips each "?" that sits inside a
 * word, up to the word's end.
 */
#include "mediaplayer/videoplayer/PlayerPlaylist.h"

#include <cctype>

namespace {

// Example with keys A,B,C forward: current B gives candidate C and target C. Current C is found at
// index 3 == n, so target stays C and candidate is C. A missing key gives the last entry as
// candidate and an empty target.
template <class It>
PlaylistStep walk(It begin, It end, const std::wstring& currentKey)
{
    PlaylistStep step;
    const long n = static_cast<long>(std::distance(begin, end));
    bool found = false;
    long index = 0;
    for (It it = begin; it != end; ++it) {
        ++index;
        step.candidate = *it;
        if (found) {
            step.targetKey = it->key;
            return step;
        }
        if (it->key == currentKey) {
            found = true;
            if (index == n) step.targetKey = it->key;
        }
    }
    return step;
}

// Word ends are whitespace, quotes, backquote and angle brackets, so a URL quoted or bracketed in
// a log line stops there.
bool endsWord(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>'; }

}  // namespace

PlaylistStep stepPlaylist(const std::list<PlaylistEntry>& list, const std::wstring& currentKey, bool forward)
{
    return forward ? walk(list.begin(), list.end(), currentKey) : walk(list.rbegin(), list.rend(), currentKey);
}

std::string StripLocationQueries(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "?" at the start or after a word end is kept as text. For example "a.mp4?t=1 x"
        // becomes "a.mp4 x".
        if (c == '?' && i > 0 && !endsWord(text[i - 1])) {
            // Drop the query up to the end of the word.
            while (i + 1 < text.size() && !endsWord(text[i + 1])) ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}
