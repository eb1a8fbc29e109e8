#include "page_contract.h"

#include <algorithm>

namespace vm::test {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isQuote(char c) {
  return c == '"' || c == '\'' || c == '`';
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

std::string trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The index just past the string literal that starts at `i`.
size_t skipString(std::string_view s, size_t i) {
  const char quote = s[i];
  for (++i; i < s.size() && s[i] != quote;) i += s[i] == '\\' ? 2 : 1;
  return std::min(i + 1, s.size());
}

// The source with comments blanked out; string literals stay as they are.
std::string withoutComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (isQuote(s[i])) {
      const size_t end = skipString(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else if (s.substr(i, 2) == "//") {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.substr(i, 2) == "/*") {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      out += ' ';
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Calls visit(i, depth) for each character outside string literals, with its bracket depth
// (brackets, braces, parentheses, angle brackets; the `>` of an arrow `=>` closes nothing).
// An opening bracket and its partner both have the depth of what surrounds them. Stops when
// visit returns false.
template <class Visit>
void scan(std::string_view s, Visit visit) {
  int depth = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (isQuote(c)) {
      i = skipString(s, i);
      continue;
    }
    if (c == ']' || c == '}' || c == ')' || (c == '>' && (i == 0 || s[i - 1] != '='))) --depth;
    if (!visit(i, depth)) return;
    if (c == '[' || c == '{' || c == '(' || c == '<') ++depth;
    ++i;
  }
}

size_t findTopLevel(std::string_view s, char wanted) {
  size_t found = std::string_view::npos;
  scan(s, [&](size_t i, int depth) {
    if (depth != 0 || s[i] != wanted) return true;
    found = i;
    return false;
  });
  return found;
}

// Pieces between top-level `separator`s, trimmed; empty ones (a trailing separator) drop.
std::vector<std::string> splitTopLevel(std::string_view s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  scan(s, [&](size_t i, int depth) {
    if (depth == 0 && s[i] == separator) {
      parts.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
    return true;
  });
  parts.push_back(trim(s.substr(start)));
  std::erase_if(parts, [](const std::string& p) { return p.empty(); });
  return parts;
}

// For `s` that starts with an opening bracket: the text up to its partner, and whether the
// partner is the last character of `s`. nullopt when the bracket is never closed.
struct Enclosed {
  std::string_view inner;
  bool whole = false;
};
std::optional<Enclosed> enclosed(std::string_view s) {
  std::optional<Enclosed> out;
  scan(s, [&](size_t i, int depth) {
    if (i == 0 || depth != 0) return true;
    out = Enclosed{s.substr(1, i - 1), i + 1 == s.size()};
    return false;
  });
  return out;
}

}  // namespace

std::optional<std::vector<InterfaceMember>> readInterface(std::string_view source,
                                                          std::string_view name) {
  const std::string text = withoutComments(source);
  const std::string word = "interface " + std::string(name);
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t after = at + word.size();
    if ((at > 0 && isIdentifierChar(text[at - 1])) ||
        (after < text.size() && isIdentifierChar(text[after])))
      continue;
    // A generic or extending interface of that name is not the one the contract means.
    const size_t open = text.find('{', after);
    if (open == std::string::npos ||
        !trim(std::string_view(text).substr(after, open - after)).empty())
      continue;
    const auto body = enclosed(std::string_view(text).substr(open));
    if (!body) return std::nullopt;
    std::vector<InterfaceMember> members;
    for (const std::string& member : splitTopLevel(body->inner, ';')) {
      const size_t colon = findTopLevel(member, ':');
      if (colon == std::string::npos) continue;
      std::string key = trim(std::string_view(member).substr(0, colon));
      if (key.size() >= 2 && isQuote(key.front()) && key.back() == key.front())
        key = key.substr(1, key.size() - 2);
      members.push_back({std::move(key), trim(std::string_view(member).substr(colon + 1))});
    }
    return members;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> typeArguments(std::string_view type,
                                                      std::string_view generic) {
  const std::string t = trim(type);
  if (!t.starts_with(generic) || t.size() <= generic.size() || t[generic.size()] != '<')
    return std::nullopt;
  const auto inner = enclosed(std::string_view(t).substr(generic.size()));
  if (!inner || !inner->whole) return std::nullopt;
  return splitTopLevel(inner->inner, ',');
}

std::optional<std::vector<TupleElement>> tupleElements(std::string_view type) {
  const std::string t = trim(type);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto inner = enclosed(t);
  if (!inner || !inner->whole) return std::nullopt;
  std::vector<TupleElement> elements;
  for (const std::string& piece : splitTopLevel(inner->inner, ',')) {
    TupleElement e;
    std::string_view rest = piece;
    if (rest.starts_with("...")) e.rest = true, rest.remove_prefix(3);
    const size_t colon = findTopLevel(rest, ':');
    if (colon != std::string_view::npos) {
      e.name = trim(rest.substr(0, colon));
      rest.remove_prefix(colon + 1);
      if (e.name.ends_with('?')) e.optional = true, e.name.pop_back();
    }
    e.type = trim(rest);
    if (e.name.empty() && e.type.ends_with('?')) e.optional = true, e.type.pop_back();
    elements.push_back(std::move(e));
  }
  return elements;
}

}  // namespace vm::test
