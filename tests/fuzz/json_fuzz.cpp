// The JSON binding on any text, with a record holding every kind of field it binds: a failed
// read changes nothing, a strict read that succeeds agrees with a lenient one, and what was read
// is written so that it reads back the same.
#include "launcher/base/json.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Item {
  std::string Text;
  uint32_t Crc = 0;
};

struct Record {
  std::string Name = "unset";
  bool Flag = false;
  int64_t Count = -1;
  uint32_t Crc = 7;
  std::optional<int64_t> Maybe;
  std::vector<Item> Items;
  vm::json::List<std::string> Tags;
  std::map<std::string, Item> ByKey;
  Item Nested;
};

}  // namespace

template <>
struct vm::json::Schema<Item> {
  static constexpr auto fields =
      std::make_tuple(field("text", &Item::Text), field("cRC", &Item::Crc));
};

template <>
struct vm::json::Schema<Record> {
  static constexpr auto fields = std::make_tuple(
      field("name", &Record::Name), field("flag", &Record::Flag), field("count", &Record::Count),
      field("cRC", &Record::Crc), field("maybe", &Record::Maybe), field("items", &Record::Items),
      field("tags", &Record::Tags), field("byKey", &Record::ByKey),
      field("nested", &Record::Nested));
};

using vm::fuzz::check;
namespace json = vm::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vm::fuzz::textOf(data, size);
  const std::string initial = json::write(Record{});

  Record lenient, strict, first;
  const bool lenientOk = json::readInto(text, lenient, json::Mode::Lenient).ok();
  const bool strictOk = json::readInto(text, strict, json::Mode::Strict).ok();
  (void)json::readFirstValueInto(text, first, json::Mode::Lenient);
  if (!lenientOk)
    check(json::write(lenient) == initial, "a failed lenient read changed the record");
  if (!strictOk) check(json::write(strict) == initial, "a failed strict read changed the record");
  if (strictOk) {
    check(lenientOk, "a strict read succeeded where a lenient one failed");
    check(json::write(strict) == json::write(lenient), "strict and lenient reads disagree");
  }
  if (lenientOk) {
    const std::string written = json::write(lenient);
    Record back;
    check(json::readInto(written, back, json::Mode::Strict).ok(), "written text does not read");
    check(json::write(back) == written, "written text reads back differently");
  }
  return 0;
}
