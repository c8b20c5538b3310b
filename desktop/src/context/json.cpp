/*
 * Holds a JSON value as a variant, reads JSON text with a recursive-descent parser and writes it
 * back in compact form. parse builds a Parser whose document() calls value(), which picks
 * object(), array(), string() or number() from the next character. Each of these advances the
 * shared cursor pos_ past what it read. Depth is passed down as an argument, and every error
 * throws ParseError with the byte offset. write_to walks a Value tree recursively and uses quote
 * for strings and member names.
 */
#include "json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace veltrim::json {

// Each typed accessor returns the held alternative only when it is exactly that kind, with no
// conversion, so null fails every accessor.
bool Value::as_bool() const {
    if (auto* b = std::get_if<bool>(&data_)) return *b;
    throw std::runtime_error("expected a boolean");
}
double Value::as_number() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    throw std::runtime_error("expected a number");
}
const std::string& Value::as_string() const {
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    throw std::runtime_error("expected a string");
}
const Array& Value::as_array() const {
    if (auto* a = std::get_if<Array>(&data_)) return *a;
    throw std::runtime_error("expected an array");
}
const Object& Value::as_object() const {
    if (auto* o = std::get_if<Object>(&data_)) return *o;
    throw std::runtime_error("expected an object");
}
// Scans members in stored order and returns the first match, so when a key repeats (the parser
// keeps both) the earlier member wins.
const Value* Value::find(std::string_view key) const {
    auto* o = std::get_if<Object>(&data_);
    if (!o) return nullptr;
    for (auto& [k, v] : *o)
        if (k == key) return &v;
    return nullptr;
}

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Value document() {
        Value v = value(0);
        skip_space();
        if (pos_ != s_.size()) fail("unexpected text after the value");
        return v;
    }

private:
    // value() fails once depth exceeds this. 257 nested empty arrays (depths 0 to 256) parse, but
    // a 258th level is rejected.
    static constexpr int kMaxDepth = 256;
    std::string_view s_;
    size_t pos_ = 0;

    // The offset is the byte index pos_ held when the error was found, not a line or column.
    [[noreturn]] void fail(const char* what) const {
        throw ParseError(std::string("invalid JSON at offset ") + std::to_string(pos_) + ": " + what);
    }
    // Only the four JSON white-space characters are skipped; a form feed, for one, stays for the
    // caller to reject.
    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // substr clamps at the end, so a short remainder simply fails to match. No word boundary is
    // checked, so in "truex" the "x" is left for the caller's separator or end check.
    bool take(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // The literals are tried with take() at the cursor, so "nul" matches none of them and ends in
    // the unexpected-character error.
    Value value(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        skip_space();
        if (pos_ >= s_.size()) fail("unexpected end");
        char c = s_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return Value(string());
        if (take("true")) return Value(true);
        if (take("false")) return Value(false);
        if (take("null")) return Value(nullptr);
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("unexpected character");
    }

    // Expects the cursor on '{'. After a comma the loop demands another name, so {"a":1,} fails
    // with the member-name message.
    Value object(int depth) {
        ++pos_;
        Object members;
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return Value(std::move(members));
        }
        for (;;) {
            skip_space();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a member name");
            std::string key = string();
            skip_space();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected ':'");
            ++pos_;
            members.emplace_back(std::move(key), value(depth + 1));
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return Value(std::move(members));
            }
            fail("expected ',' or '}'");
        }
    }

    // Expects the cursor on '['. In "[1,]" the ']' reaches value(), which rejects it as an
    // unexpected character.
    Value array(int depth) {
        ++pos_;
        Array items;
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return Value(std::move(items));
        }
        for (;;) {
            items.push_back(value(depth + 1));
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return Value(std::move(items));
            }
            fail("expected ',' or ']'");
        }
    }

    // Checks the JSON number grammar by hand before std::from_chars, which would also accept forms
    // such as "01" or "-inf". "-0.5e+3" is scanned whole and converts to -500.
    Value number() {
        size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        auto digits = [&] {
            size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        // A leading zero stands alone: in "012" only "0" is taken, and the caller rejects the "12"
        // left behind.
        if (pos_ < s_.size() && s_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            fail("expected a digit");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) fail("expected a digit after '.'");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("expected an exponent");
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, d);
        // ec is set when the value cannot be represented, as with "1e400".
        if (ec != std::errc() || ptr != s_.data() + pos_) fail("number out of range");
        return Value(d);
    }

    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else fail("bad \\u escape");
        }
        return v;
    }

    // Encodes a code point as UTF-8 in one to four bytes. U+00E9 takes the two-byte branch: 0xC0|3
    // = 0xC3, then 0x80|0x29 = 0xA9.
    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Expects the cursor on the opening quote and returns the text without quotes. Bytes from 0x20
    // up, UTF-8 included, are copied byte for byte.
    std::string string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated string");
            char c = s_[pos_++];
            if (c == '"') return out;
            // A raw tab or newline inside a string must be escaped in JSON, so it is rejected
            // here.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated escape");
            char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!take("\\u")) fail("lone surrogate");
                        unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("lone surrogate");
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }
};

// Writes no white space and keeps object members in stored order; the final else handles objects,
// the only kind left.
void write_to(std::string& out, const Value& v) {
    if (v.is_null()) {
        out += "null";
    } else if (v.is_bool()) {
        out += v.as_bool() ? "true" : "false";
    } else if (v.is_number()) {
        double d = v.as_number();
        if (!std::isfinite(d)) {
            out += "null";
        } else {
            char buf[32];
            // to_chars with no format writes the shortest text that reads back to the same double:
            // 0.1 becomes "0.1" and 1e21 becomes "1e+21".
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
            out.append(buf, ptr);
        }
    } else if (v.is_string()) {
        out += quote(v.as_string());
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (auto& item : v.as_array()) {
            if (!first) out += ',';
            first = false;
            write_to(out, item);
        }
        out += ']';
    } else {
        out += '{';
        bool first = true;
        for (auto& [k, item] : v.as_object()) {
            if (!first) out += ',';
            first = false;
            out += quote(k);
            out += ':';
            write_to(out, item);
        }
        out += '}';
    }
}

}  // namespace

Value parse(std::string_view text) { return Parser(text).document(); }

std::string write(const Value& value) {
    std::string out;
    write_to(out, value);
    return out;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace veltrim::json
