#pragma once
// Reads the page's contract (TypeScript interfaces) far enough to compare it with the
// backend: the members of a named interface and the elements of a tuple type.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::test {

struct InterfaceMember {
  std::string key;   // quotes removed
  std::string type;  // as written, comments removed, ends trimmed
};

// The members of `interface <name> { ... }` in `source`; nullopt when no such interface exists.
std::optional<std::vector<InterfaceMember>> readInterface(std::string_view source,
                                                          std::string_view name);

// The type arguments of a generic type such as `Method<[a: string], number>`; nullopt when
// `type` is not an application of `generic`.
std::optional<std::vector<std::string>> typeArguments(std::string_view type,
                                                      std::string_view generic);

struct TupleElement {
  std::string name;  // empty when the element has no label
  std::string type;
  bool optional = false;  // `name?: T` or `T?`
  bool rest = false;      // `...name: T[]`
};

// The elements of a tuple type such as `[title: string, extras: string[]]`; nullopt when
// `type` is not a tuple.
std::optional<std::vector<TupleElement>> tupleElements(std::string_view type);

}  // namespace vm::test
