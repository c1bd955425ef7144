#include "fixed_fields.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tables {

namespace {

// No number glowtab writes is longer (a 64-bit integer has at most 20
// characters, a significant-digit number fewer).
constexpr std::size_t kLongestNumber = 24;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at`; returns the position after them.
std::size_t skipDigits(std::string_view s, std::size_t at) {
  while (at < s.size() && isDigit(s[at])) ++at;
  return at;
}

// A run of digits without a leading zero (a lone "0" is fine).
bool isPlainDigits(std::string_view s) {
  if (s.empty() || skipDigits(s, 0) != s.size()) return false;
  return s.size() == 1 || s[0] != '0';
}

bool isReal(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s == "NaN" || s == "Inf") return true;
  const std::size_t point = s.find('.');
  const std::size_t e = s.find('E');
  const std::size_t intEnd = std::min(point, e);
  if (!isPlainDigits(s.substr(0, intEnd))) return false;
  if (point != std::string_view::npos && point < e) {
    const std::string_view decimals = s.substr(point + 1, e == std::string_view::npos ? e : e - point - 1);
    if (decimals.empty() || skipDigits(decimals, 0) != decimals.size()) return false;
  }
  if (e != std::string_view::npos) {
    std::string_view exponent = s.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '-') exponent.remove_prefix(1);
    if (!isPlainDigits(exponent)) return false;
  }
  return true;
}

// Matches layout items from `item` on against the line from `pos`; `failed`
// remembers (item, position) pairs already known not to fit, so a line that
// fits no way is given up in time proportional to its length times the layout.
class Matcher {
 public:
  Matcher(std::string_view line, const Layout& layout)
      : line_(line), layout_(layout), failed_((layout.size() + 1) * (line.size() + 1), 0) {}

  bool match(std::size_t item, std::size_t pos) {
    if (item == layout_.size()) return pos == line_.size();
    char& known = failed_[item * (line_.size() + 1) + pos];
    if (known) return false;
    const LayoutItem& it = layout_[item];
    bool ok = false;
    switch (it.kind) {
      case LayoutItem::Text:
        ok = line_.substr(pos).starts_with(it.text) && match(item + 1, pos + it.text.size());
        break;
      case LayoutItem::Right:
        ok = matchRight(item, pos);
        break;
      case LayoutItem::Left:
        ok = matchLeft(item, pos);
        break;
    }
    if (!ok) known = 1;
    return ok;
  }

  std::vector<std::string> fields;

 private:
  bool take(std::size_t item, std::size_t next, std::string_view number) {
    fields.emplace_back(number);
    if (match(item + 1, next)) return true;
    fields.pop_back();
    return false;
  }

  // Blanks, then the number, filling exactly `width` columns; or, when the
  // number is longer, the number alone in as many columns as it needs.
  bool matchRight(std::size_t item, std::size_t pos) {
    const LayoutItem& it = layout_[item];
    const std::size_t width = static_cast<std::size_t>(it.width);
    if (pos + width > line_.size()) return false;
    const std::string_view slot = line_.substr(pos, width);
    const std::size_t start = slot.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    if (isNumber(slot.substr(start), it.number) && take(item, pos + width, slot.substr(start)))
      return true;
    if (start != 0 || !it.widens) return false;
    const std::size_t last = std::min(line_.size(), pos + kLongestNumber);
    for (std::size_t end = pos + width + 1; end <= last && line_[end - 1] != ' '; ++end) {
      const std::string_view number = line_.substr(pos, end - pos);
      if (isNumber(number, it.number) && take(item, end, number)) return true;
    }
    return false;
  }

  // A sign place (a blank, or the number's own minus sign), the number, and
  // blanks up to `width` columns; a longer number takes the columns it needs.
  // Blanks cut short by the end of the line are accepted. A mantissa that
  // rounds up to two digits ("10.00E-4") is cut to its field's width by
  // glowtab and so loses the sign place.
  bool matchLeft(std::size_t item, std::size_t pos) {
    const LayoutItem& it = layout_[item];
    if (pos >= line_.size()) return false;
    std::size_t start = pos;
    if (line_[pos] == ' ') ++start;
    else if (line_[pos] != '-' && !line_.substr(pos).starts_with("10.")) return false;
    std::size_t run = start;
    while (run < line_.size() && run < start + kLongestNumber && line_[run] != ' ') ++run;
    for (std::size_t end = run; end > start; --end) {
      const std::string_view number = line_.substr(start, end - start);
      if (!isNumber(number, it.number)) continue;
      const std::size_t fieldEnd =
          std::min(std::max(pos + static_cast<std::size_t>(it.width), end), line_.size());
      if (line_.substr(end, fieldEnd - end).find_first_not_of(' ') != std::string_view::npos)
        continue;
      if (take(item, fieldEnd, number)) return true;
    }
    return false;
  }

  std::string_view line_;
  const Layout& layout_;
  std::vector<char> failed_;  // 1 where (item, position) does not fit
};

}  // namespace

LayoutItem text(std::string characters) {
  return {LayoutItem::Text, static_cast<int>(characters.size()), Number::Integer, std::move(characters), true};
}
LayoutItem right(int width, Number number) { return {LayoutItem::Right, width, number, "", true}; }
LayoutItem fitted(int width) { return {LayoutItem::Right, width, Number::Integer, "", false}; }
LayoutItem left(int width, Number number) { return {LayoutItem::Left, width, number, "", true}; }

Layout operator+(Layout a, const Layout& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool isNumber(std::string_view s, Number number) {
  if (number == Number::Real) return isReal(s);
  if (!s.empty() && s[0] == '-') {
    s.remove_prefix(1);
    if (s == "0") return false;
  }
  return isPlainDigits(s);
}

std::optional<std::vector<std::string>> readFields(std::string_view line, const Layout& layout) {
  Matcher m(line, layout);
  if (!m.match(0, 0)) return std::nullopt;
  return std::move(m.fields);
}

}  // namespace tables
