#pragma once
// Reads a JSON answer as it arrives and keeps one page of a long list.
//
// A device asked for one page of a listing may answer every entry it has.
// This reader takes the answer in pieces as they come from the network and
// keeps its text except the entries of one array member of the top-level
// object beyond the first `keep`: those are checked for well-formed JSON
// and dropped, with the comma before them. What it keeps is the answer as
// the device would have sent it for the page, ready for the JSON parser, so
// memory stays that of one page however many entries the device sends.
//
// Every byte is checked, by the one rule for JSON from outside, which the
// general reader (ParseJsonText, JsonRead.h) applies too: RFC 8259's grammar
// strictly (no comments, no trailing or doubled commas, numbers only as
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, no raw control characters
// in strings, only the escapes it names, a \u escape of a surrogate only as a
// high and low pair, blanks only space, tab, LF and CR, nothing but blanks
// after the one value), at most kJsonNestingLimit levels; a number, as RFC
// 8259 lets a reader bound them, at most kMaxNumberBytes characters and
// within a double's range (what is smaller reads 0). Entries past the
// page are held to the same rule as the kept text. The answer's text ends at
// its first NUL byte, as a device answer read whole ends there when it is
// turned into text (what follows is not read). The kept text is bounded:
// beyond `keptLimit` bytes the answer is too large.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonPageReader {
public:
    enum class Status { Reading, Complete, Broken, TooLarge };
    static constexpr std::size_t kMaxNumberBytes = 1024;

    // `member`: the top-level member whose array holds the entries; `keep`:
    // how many of its entries are kept (0 or less: all); `keptLimit`: most
    // bytes kept (0: no bound).
    JsonPageReader(std::string member, std::int64_t keep, std::size_t keptLimit);

    // Whether `text`, whole, is one JSON text by the rule above; here a NUL
    // byte does not end the text but breaks it (no JSON text holds one).
    // What ParseJsonText accepts.
    static bool IsJsonText(std::string_view text);

    // Takes the next bytes of the text. Once it is no longer Reading the
    // status stays, and further bytes are not looked at.
    Status feed(const char* data, std::size_t size);
    // The text has ended: Complete when it was one whole JSON value.
    Status finish();
    Status status() const { return status_; }

    // The kept text (whole once Complete).
    const std::string& text() const { return kept_; }
    std::string takeText() { return std::move(kept_); }
    // Entries of the page member seen, and those of them dropped.
    std::int64_t entriesSeen() const { return entries_; }
    std::int64_t entriesDropped() const { return dropped_; }

private:
    // Where a number is, by the grammar's parts.
    enum class Num : unsigned char {
        Sign,       // after '-': a digit must come
        Zero,       // a leading 0: no digit may follow
        Int,        // digits of the integer part
        Point,      // after '.': a digit must come
        Fraction,   // digits after the point
        Exponent,   // after 'e' or 'E': a sign or a digit
        ExpSign,    // after the exponent's sign: a digit
        ExpDigits,  // digits of the exponent
    };
    enum class Expect : unsigned char {
        Value,        // a value (after ':' or ',' in an array, or at the start)
        ValueOrEnd,   // a value or ']' (just after '[')
        KeyOrEnd,     // a member name or '}' (just after '{')
        Key,          // a member name (after ',' in an object)
        Colon,
        CommaOrEnd,   // ',' or the close of the container, after a value
        String,       // inside a string (a name or a value)
        Number,
        Literal,      // inside true, false or null
        Trailing,     // after the whole value: blanks only
    };
    struct Frame {
        bool object;
        bool page;  // the page member's array
    };

    bool step(const char* data, std::size_t size, std::size_t& i);
    bool numberByte(char c);
    bool numberEnds() const;
    bool escapeDone();
    bool startValue(char c, std::size_t& i);
    bool endValue();
    bool stringBytes(const char* data, std::size_t size, std::size_t& i);
    void keyByte(char c);
    bool closeContainer(std::size_t& i);
    bool beginDrop(std::size_t at);
    void endDrop(std::size_t at);
    bool flushRun(std::size_t end);
    Status fail(Status s) { return status_ = s; }
    bool broken() {
        status_ = Status::Broken;
        return false;
    }

    const std::string member_;
    const std::int64_t keep_;
    const std::size_t keptLimit_;
    // The page reader keeps text and ends at a NUL; IsJsonText does neither.
    bool keepText_ = true;
    bool nulEnds_ = true;
    Status status_ = Status::Reading;
    Expect expect_ = Expect::Value;
    std::vector<Frame> stack_;
    std::string kept_;
    // Where the run of kept bytes in the current piece began (npos while
    // dropping).
    std::size_t runStart_ = 0;
    bool dropping_ = false;
    std::size_t dropDepth_ = 0;  // depth of the page array being cut
    const char* piece_ = nullptr;  // the piece being read
    // String state.
    bool inKey_ = false;
    bool escape_ = false;  // after a backslash
    int hexLeft_ = 0;      // hexadecimal digits of a \u escape still to come
    unsigned hexValue_ = 0;
    bool lowSurrogateNext_ = false;  // a high surrogate was read: \u and a low one follow
    Num num_ = Num::Int;
    std::string numText_;  // the number being read (at most kMaxNumberBytes)
    std::size_t numIntDigits_ = 0;
    // The rest of the literal being read.
    const char* literal_ = nullptr;
    // Member name of the top-level object being read, as far as it can
    // still equal `member_`.
    std::string key_;
    bool keyMatches_ = false;
    bool pageNext_ = false;      // the next value is the page member's
    std::int64_t pageCount_ = 0; // entries of the current page array
    std::int64_t entries_ = 0;
    std::int64_t dropped_ = 0;
};
