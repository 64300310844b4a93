// A small JSON reader for the fixture files' expected values (tests only). Numbers keep their
// text so that big integers and decimals compare exactly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrastor::test {

// A JSON value tree with a recursive-descent parser that builds it. Json holds one value: its
// kind, plus whichever of boolean, text, items or members that kind uses. Objects keep members in
// file order as a vector of pairs, and lookups are linear. JsonParser walks the text by one index,
// and Value dispatches on the first non-blank character. It keeps only a reference to the text, so
// the string must outlive Parse.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // number text or string value (UTF-8)
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Returns the first member with the key, so a duplicated key resolves to its first occurrence;
  // null if absent.
  const Json* Find(const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
  // Unlike Find, a missing key throws instead of returning null.
  const Json& operator[](const std::string& key) const {
    const Json* v = Find(key);
    if (!v) throw std::runtime_error("JSON key missing: " + key);
    return *v;
  }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}
  // The whole text must be one value; anything but whitespace after it fails.
  Json Parse() {
    Json v = Value();
    Skip();
    if (i_ != s_.size()) Fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(i_));
  }
  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool Eat(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }
  // Encodes one code point as UTF-8: 0xE9 gives the two bytes C3 A9.
  static void Utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  uint32_t Hex4() {
    if (i_ + 4 > s_.size()) Fail("short \\u escape");
    uint32_t v = static_cast<uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
    i_ += 4;
    return v;
  }
  std::string String() {
    std::string out;
    ++i_;  // opening quote
    while (true) {
      if (i_ >= s_.size()) Fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && Eat("\\u")) cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          Utf8(out, cp);
          break;
        }
        default: out += e;
      }
    }
  }
  Json Value() {
    Skip();
    if (i_ >= s_.size()) Fail("unexpected end");
    Json v;
    char c = s_[i_];
    if (c == '{') {
      v.kind = Json::kObject;
      ++i_;
      Skip();
      // An empty object returns at once, before the member loop, which always reads a key.
      if (s_[i_] == '}') { ++i_; return v; }
      while (true) {
        Skip();
        std::string key = String();
        Skip();
        if (s_[i_++] != ':') Fail("':' expected");
        v.members.emplace_back(key, Value());
        Skip();
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_++] == '}') return v;
        Fail("'}' expected");
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++i_;
      Skip();
      if (s_[i_] == ']') { ++i_; return v; }
      while (true) {
        v.items.push_back(Value());
        Skip();
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_++] == ']') return v;
        Fail("']' expected");
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
      return v;
    }
    if (Eat("null")) return v;
    if (Eat("true")) { v.kind = Json::kBool; v.boolean = true; return v; }
    if (Eat("false")) { v.kind = Json::kBool; return v; }
    // Any run of sign, digit, point and exponent characters is taken as the number's text without
    // further checks.
    v.kind = Json::kNumber;
    size_t start = i_;
    while (i_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos) ++i_;
    if (start == i_) Fail("value expected");
    v.text = s_.substr(start, i_ - start);
    return v;
  }

  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace veltrastor::test
