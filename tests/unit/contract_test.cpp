// The page's contract (frontend/src/bridge/contract.ts) held against the backend: the App's
// bound methods with their argument counts, the shell's operations, and the event names.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "launcher/app/bindings.h"
#include "launcher/app/events.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/page_operation.h"
#include "page_contract.h"
#include "test_app.h"

namespace vm::test {
namespace {

// Reads the page's TypeScript contract as text and compares it, in both directions, with what the
// C++ side offers, so a name or argument count changed on one side alone makes a test fail. The
// source goes through readInterface for the members of one interface, then typeArguments and
// tupleElements split a method's type into its argument list. Names that isShellOperation accepts
// take a separate route: they are decoded from sample JSON, while the rest are matched with the
// table from makeBindings. The last test feeds the same readers a made-up source, since a reader
// that miscounts would make the other results meaningless.
const char* const kContract = "frontend/src/bridge/contract.ts";

std::string contractSource() {
  return readFile(fs::path(LAUNCHER_SOURCE_DIR) / kContract);
}

std::vector<InterfaceMember> contractInterface(const std::string& name) {
  auto members = readInterface(contractSource(), name);
  // A missing interface and an empty one are both recorded as failures, but the caller still gets
  // a list, an empty one. Loops over it then run zero times, which is why the tests also check
  // that they saw something.
  if (!members || members->empty())
    ADD_FAILURE() << kContract << " has no interface " << name << " with members";
  return members.value_or(std::vector<InterfaceMember>{});
}

// interface Methods: each name with the argument list of its `Method<[...], Result>`.
std::map<std::string, std::vector<TupleElement>> contractMethods() {
  std::map<std::string, std::vector<TupleElement>> out;
  for (const auto& m : contractInterface("Methods")) {
    const auto generic = typeArguments(m.type, "Method");
    // The type must have exactly two arguments, the tuple and the result; for Method<[a: string],
    // null> the first one, [a: string], is what gets split.
    const auto args = generic && generic->size() == 2 ? tupleElements((*generic)[0]) : std::nullopt;
    if (!args) {
      ADD_FAILURE() << kContract << ": " << m.key
                    << " is not Method<[arguments], result>: " << m.type;
      // A malformed member is left out and the loop goes on, so one run reports all of them.
      continue;
    }
    for (const auto& a : *args)
      if (a.optional || a.rest)
        ADD_FAILURE() << kContract << ": " << m.key << " has an optional or rest argument ("
                      << a.name << "); a call carries exactly the arguments the method takes";
    // Stored even when an argument was reported above, so the count comparison still covers this
    // method.
    out[m.key] = *args;
  }
  return out;
}

std::set<std::string> contractKeys(const std::string& interface) {
  std::set<std::string> keys;
  for (const auto& m : contractInterface(interface)) keys.insert(m.key);
  return keys;
}

// Checks both directions one name at a time, so a failure says which name is missing and on which
// side. Names can be whatever std::begin and std::end accept, such as a vector or a constant
// array; a name repeated in it collapses in the set and is not reported.
template <class Names>
void expectSameNames(const std::set<std::string>& page, const Names& backend,
                     const std::string& pageWhere, const std::string& backendWhere) {
  std::set<std::string> ours(std::begin(backend), std::end(backend));
  for (const auto& name : page)
    if (!ours.count(name))
      ADD_FAILURE() << pageWhere << " lists \"" << name << "\", which " << backendWhere
                    << " does not";
  for (const auto& name : ours)
    if (!page.count(name))
      ADD_FAILURE() << backendWhere << " has \"" << name << "\", which " << pageWhere
                    << " does not list";
}

TEST(Contract, PageAndMethodTableAgreeOnNamesAndArgumentCounts) {
  TempDir dir;
  auto t = makeTestApp(dir);
  auto table = makeBindings(*t.app);

  std::set<std::string> pageNames;
  for (const auto& [name, args] : contractMethods()) {
    // Shell operations are not in the method table; keeping them would report each as missing from
    // the backend.
    if (shell::isShellOperation(name)) continue;
    pageNames.insert(name);
    // A name the table lacks has no arity. It is passed over here because expectSameNames reports
    // it below.
    if (const auto arity = table->arity(name)) {
      EXPECT_EQ(args.size(), *arity)
          << name << " takes " << *arity << " arguments in launcher/app/bindings.cpp, "
          << args.size() << " in " << kContract;
    }
  }
  // Stops here when nothing was read, instead of adding one failure for each method of the table.
  ASSERT_FALSE(pageNames.empty());
  expectSameNames(pageNames, table->names(), std::string(kContract) + " interface Methods",
                  "the method table (launcher/app/bindings.cpp)");
}

// The shell's operations have no table to list; each one the page declares must decode with
// arguments of the declared types, and refuse one argument more.
TEST(Contract, EveryShellOperationOfThePageDecodesWithItsDeclaredArguments) {
  int operations = 0;
  for (const auto& [name, args] : contractMethods()) {
    if (!shell::isShellOperation(name)) continue;
    ++operations;
    std::string json = "[";
    for (const auto& a : args) {
      if (json.size() > 1) json += ',';
      if (a.type == "number") {
        json += "1";
      } else if (a.type == "string") {
        json += "\"https://contract.example/\"";  // the one text an operation takes is an address
      } else {
        ADD_FAILURE() << name << ": no sample value for an argument of type " << a.type;
      }
    }
    const auto decoded = shell::decodePageOperation(name, json + "]");
    if (!decoded.ok()) {
      ADD_FAILURE() << name << json << "] as " << kContract
                    << " declares it: " << decoded.error().message;
      // If the declared call is refused, a refusal of the longer one would prove nothing.
      continue;
    }
    // With no declared arguments the prefix is a lone bracket, so the extra value takes no comma:
    // [1] and not [,1].
    EXPECT_FALSE(shell::decodePageOperation(name, json + (args.empty() ? "1]" : ",1]")).ok())
        << name << " accepts one argument more than " << kContract << " declares";
  }
  // Without this the test would pass if no declared name counted as a shell operation.
  EXPECT_GT(operations, 0);
}

TEST(Contract, PageAndBackendAgreeOnEventNames) {
  expectSameNames(contractKeys("Events"), events::kAll,
                  std::string(kContract) + " interface Events", "launcher/app/events.h");
  expectSameNames(contractKeys("ShellEvents"), shell::kShellEvents,
                  std::string(kContract) + " interface ShellEvents",
                  "launcher/shell/bridge_protocol.h");
}

// The reader must not miscount what prettier writes: labels, arguments spread over lines with
// a trailing comma, nested generics, object and function types, comments, quoted keys.
TEST(Contract, ReaderTakesInterfacesAsPrettierWritesThem) {
  // The decoys come first: a generic interface whose name is the start of "Methods", then a
  // comment that holds a whole interface Methods. A search for plain text would stop at one of
  // them, and a brace count that includes comments would go wrong at the brace inside the real
  // interface.
  const std::string source = R"ts(
interface Method<A extends unknown[], R> { args: A; result: R; }
/** Not this one: interface Methods { Wrong: 1 } */
export interface Methods {
  // A comment { with a brace
  Plain: Method<[], null>;
  Spread: Method<
    [
      first: string,
      second: Record<string, number[]>,
      third: { a: number; b: [string, string] },
      fourth: (x: number) => void,
    ],
    number
  >;
  "Shell.Odd": Method<[width: number, height?: number], null>;
  Rest: Method<[...items: string[]], null>;
}
export interface Events {
  "shell:reload": null;
  'quoted': { title: string };
}
)ts";
  const auto methods = readInterface(source, "Methods");
  ASSERT_TRUE(methods.has_value());
  std::map<std::string, std::vector<TupleElement>> args;
  for (const auto& m : *methods) {
    const auto generic = typeArguments(m.type, "Method");
    // Fatal, because the next lines dereference the result.
    ASSERT_TRUE(generic && generic->size() == 2) << m.key << ": " << m.type;
    const auto elements = tupleElements((*generic)[0]);
    ASSERT_TRUE(elements) << m.key;
    args[m.key] = *elements;
  }
  // Checked before the lookups below, since operator[] on the map inserts an empty list for a
  // missing key, and a lost Plain would then look like a method without arguments.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_TRUE(args["Plain"].empty());
  // Four, although the text has more commas: those inside the angle brackets, the object and the
  // inner tuple do not separate arguments, and the trailing one adds no fifth.
  ASSERT_EQ(args["Spread"].size(), 4u);
  EXPECT_EQ(args["Spread"][1].name, "second");
  EXPECT_EQ(args["Spread"][1].type, "Record<string, number[]>");
  EXPECT_EQ(args["Spread"][3].type, "(x: number) => void");
  ASSERT_EQ(args["Shell.Odd"].size(), 2u);
  EXPECT_FALSE(args["Shell.Odd"][0].optional);
  EXPECT_TRUE(args["Shell.Odd"][1].optional);
  ASSERT_EQ(args["Rest"].size(), 1u);
  EXPECT_TRUE(args["Rest"][0].rest);

  const auto events = readInterface(source, "Events");
  ASSERT_TRUE(events.has_value());
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].key, "shell:reload");
  // The quotes are not part of the key, whether single or double, so keys compare equal to the
  // backend's bare names.
  EXPECT_EQ((*events)[1].key, "quoted");
  EXPECT_EQ((*events)[1].type, "{ title: string }");
  EXPECT_FALSE(readInterface(source, "Method").has_value());  // generic: not a contract list
  EXPECT_FALSE(readInterface(source, "Missing").has_value());
}

}  // namespace
}  // namespace vm::test
