#include "quillmerecommon/JsonPageReader.h"

#include "quillmerecommon/JsonRead.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number may be made of; which may come where, numberByte
// decides.
bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int jsonHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character an escape letter stands for, or 0 for a letter that is no
// escape ('u' is read apart).
char escaped(char c) {
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

}  // namespace

JsonPageReader::JsonPageReader(std::string member, std::int64_t keep, std::size_t keptLimit)
    : member_(std::move(member)), keep_(keep), keptLimit_(keptLimit) {}

bool JsonPageReader::IsJsonText(std::string_view text) {
    JsonPageReader reader(std::string(), 0, 0);
    reader.keepText_ = false;
    reader.nulEnds_ = false;
    reader.feed(text.data(), text.size());
    return reader.finish() == Status::Complete;
}

JsonPageReader::Status JsonPageReader::feed(const char* data, std::size_t size) {
    if (status_ != Status::Reading || size == 0) return status_;
    piece_ = data;
    runStart_ = 0;
    std::size_t i = 0;
    while (i < size && status_ == Status::Reading)
        if (!step(data, size, i)) break;
    if (status_ == Status::Reading && !dropping_) flushRun(size);
    piece_ = nullptr;
    return status_;
}

JsonPageReader::Status JsonPageReader::finish() {
    if (status_ != Status::Reading) return status_;
    if (expect_ == Expect::Number) {
        if (!numberEnds()) return fail(Status::Broken);
        endValue();
    }
    return fail(expect_ == Expect::Trailing ? Status::Complete : Status::Broken);
}

// The next byte of a number; false when the grammar has no place for it.
bool JsonPageReader::numberByte(char c) {
    if (numText_.size() >= kMaxNumberBytes) return false;
    numText_.push_back(c);
    switch (num_) {
    case Num::Sign:
        if (!isDigit(c)) return false;
        num_ = c == '0' ? Num::Zero : Num::Int;
        numIntDigits_ = 1;
        return true;
    case Num::Zero:
    case Num::Int:
        if (isDigit(c) && num_ == Num::Int) {
            ++numIntDigits_;
            return true;
        }
        if (c == '.') num_ = Num::Point;
        else if (c == 'e' || c == 'E') num_ = Num::Exponent;
        else return false;
        return true;
    case Num::Point:
        if (!isDigit(c)) return false;
        num_ = Num::Fraction;
        return true;
    case Num::Fraction:
        if (isDigit(c)) return true;
        if (c != 'e' && c != 'E') return false;
        num_ = Num::Exponent;
        return true;
    case Num::Exponent:
        if (c == '+' || c == '-') num_ = Num::ExpSign;
        else if (isDigit(c)) num_ = Num::ExpDigits;
        else return false;
        return true;
    case Num::ExpSign:
    case Num::ExpDigits:
        if (!isDigit(c)) return false;
        num_ = Num::ExpDigits;
        return true;
    }
    return false;
}

// Whether the number may end here: its grammar is complete and its value
// within a double's range. Only a number with an exponent or of more than
// 308 digits can lie beyond it; that one is read as the general reader
// reads it (a C++ stream in the classic locale).
bool JsonPageReader::numberEnds() const {
    if (num_ != Num::Zero && num_ != Num::Int && num_ != Num::Fraction && num_ != Num::ExpDigits) return false;
    const bool exponent = numText_.find_first_of("eE") != std::string::npos;
    if (!exponent && numIntDigits_ <= 308) return true;
    std::istringstream in(numText_);
    in.imbue(std::locale::classic());
    double value = 0;
    return static_cast<bool>(in >> value) && std::isfinite(value);
}

// One byte (or a run of a string) of the text at `i`; false when the text
// ended or broke there.
bool JsonPageReader::step(const char* data, std::size_t size, std::size_t& i) {
    const char c = data[i];
    if (c == '\0') {
        if (!nulEnds_) return broken();
        // The text ends here: what came before is the answer.
        if (!dropping_ && !flushRun(i)) return false;
        finish();
        return false;
    }
    switch (expect_) {
    case Expect::String:
        return stringBytes(data, size, i);
    case Expect::Number:
        if (isNumberByte(c)) {
            if (!numberByte(c)) return broken();
            ++i;
            return true;
        }
        if (!numberEnds()) return broken();
        return endValue();  // the byte is read again after the number
    case Expect::Literal:
        if (c != *literal_) return broken();
        ++i;
        if (*++literal_ == '\0') return endValue();
        return true;
    default:
        break;
    }
    if (isBlank(c)) {
        ++i;
        return true;
    }
    switch (expect_) {
    case Expect::Value:
        return startValue(c, i);
    case Expect::ValueOrEnd:
        if (c == ']') return closeContainer(i);
        return startValue(c, i);
    case Expect::KeyOrEnd:
        if (c == '}') return closeContainer(i);
        [[fallthrough]];
    case Expect::Key:
        if (c != '"') return broken();
        ++i;
        expect_ = Expect::String;
        inKey_ = true;
        key_.clear();
        keyMatches_ = stack_.size() == 1;
        return true;
    case Expect::Colon:
        if (c != ':') return broken();
        ++i;
        pageNext_ = keyMatches_ && key_ == member_;
        expect_ = Expect::Value;
        return true;
    case Expect::CommaOrEnd: {
        const Frame& top = stack_.back();
        if (c == (top.object ? '}' : ']')) return closeContainer(i);
        if (c != ',') return broken();
        // Entries past the page go, with the comma before each.
        if (top.page && !dropping_ && pageCount_ >= keep_ && !beginDrop(i)) return false;
        ++i;
        expect_ = top.object ? Expect::Key : Expect::Value;
        return true;
    }
    case Expect::Trailing:
    default:
        return broken();
    }
}

bool JsonPageReader::startValue(char c, std::size_t& i) {
    const bool page = pageNext_;
    pageNext_ = false;
    if (!stack_.empty() && stack_.back().page) {
        ++pageCount_;
        ++entries_;
        if (dropping_) ++dropped_;
    }
    ++i;
    switch (c) {
    case '{':
    case '[':
        if (stack_.size() >= kJsonNestingLimit) return broken();
        stack_.push_back(Frame{c == '{', c == '[' && page && keep_ > 0});
        if (stack_.back().page) pageCount_ = 0;
        expect_ = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
        return true;
    case '"':
        expect_ = Expect::String;
        inKey_ = false;
        return true;
    case 't':
        literal_ = "true" + 1;
        break;
    case 'f':
        literal_ = "false" + 1;
        break;
    case 'n':
        literal_ = "null" + 1;
        break;
    default:
        if (c == '-' || isDigit(c)) {
            num_ = c == '-' ? Num::Sign : c == '0' ? Num::Zero : Num::Int;
            numText_.assign(1, c);
            numIntDigits_ = c == '-' ? 0 : 1;
            expect_ = Expect::Number;
            return true;
        }
        return broken();
    }
    expect_ = Expect::Literal;
    return true;
}

bool JsonPageReader::endValue() {
    expect_ = stack_.empty() ? Expect::Trailing : Expect::CommaOrEnd;
    return true;
}

bool JsonPageReader::closeContainer(std::size_t& i) {
    // The close of a cut page array is kept.
    if (stack_.back().page && dropping_) endDrop(i);
    stack_.pop_back();
    ++i;
    return endValue();
}

// A \u escape's four digits were read: a surrogate only as a high one
// followed at once by a low one.
bool JsonPageReader::escapeDone() {
    const bool high = hexValue_ >= 0xD800 && hexValue_ <= 0xDBFF;
    const bool low = hexValue_ >= 0xDC00 && hexValue_ <= 0xDFFF;
    if (lowSurrogateNext_ != low || (high && lowSurrogateNext_)) return broken();
    lowSurrogateNext_ = high;
    if (inKey_) keyByte(hexValue_ < 0x80 ? static_cast<char>(hexValue_) : '\0');
    return true;
}

bool JsonPageReader::stringBytes(const char* data, std::size_t size, std::size_t& i) {
    while (i < size) {
        const char c = data[i];
        if (c == '\0' && nulEnds_) return true;  // the text ends here (see step)
        if (hexLeft_ > 0) {
            const int h = jsonHexDigit(c);
            if (h < 0) return broken();
            hexValue_ = hexValue_ * 16 + static_cast<unsigned>(h);
            ++i;
            if (--hexLeft_ == 0 && !escapeDone()) return false;
            continue;
        }
        if (escape_) {
            escape_ = false;
            ++i;
            if (c == 'u') {
                hexLeft_ = 4;
                hexValue_ = 0;
                continue;
            }
            const char e = escaped(c);
            if (!e || lowSurrogateNext_) return broken();
            if (inKey_) keyByte(e);
            continue;
        }
        // Control characters are written as escapes, never raw; after a high
        // surrogate the low one's escape comes at once.
        if (static_cast<unsigned char>(c) < 0x20) return broken();
        if (lowSurrogateNext_ && c != '\\') return broken();
        if (c == '"') {
            ++i;
            if (inKey_) {
                inKey_ = false;
                expect_ = Expect::Colon;
                return true;
            }
            return endValue();
        }
        if (c == '\\') {
            escape_ = true;
            ++i;
            continue;
        }
        if (inKey_) {
            keyByte(c);
            ++i;
            continue;
        }
        // The plain run of a value's text.
        const char* p = data + i;
        const char* end = data + size;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        i = static_cast<std::size_t>(p - data);
    }
    return true;
}

// A byte of a top-level member name; `\0` stands for a character no member
// name we look for holds.
void JsonPageReader::keyByte(char c) {
    if (!keyMatches_) return;
    if (c == '\0' || key_.size() >= member_.size())
        keyMatches_ = false;
    else
        key_.push_back(c);
}

bool JsonPageReader::beginDrop(std::size_t at) {
    if (!flushRun(at)) return false;
    dropping_ = true;
    return true;
}

void JsonPageReader::endDrop(std::size_t at) {
    dropping_ = false;
    runStart_ = at;
}

// Keeps the bytes of the current piece from the run's start to `end`.
bool JsonPageReader::flushRun(std::size_t end) {
    if (end > runStart_ && keepText_) {
        if (keptLimit_ > 0 && kept_.size() + (end - runStart_) > keptLimit_) {
            fail(Status::TooLarge);
            return false;
        }
        kept_.append(piece_ + runStart_, end - runStart_);
    }
    runStart_ = end;
    return true;
}
