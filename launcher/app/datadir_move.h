#pragma once
// A data folder move in progress. It is recorded before the move writes anything and the record
// goes once the move is done, so a launcher killed on the way finds it at its next start, where
// preference.json tells how far the move came: while it names the old folder, the old
// installation is whole and what the move wrote into the new folder goes again (all but what
// was there before); once it names the new folder, the old one is emptied as the move's last
// step empties it.
//
// The record lies beside the executable: the start reads preference.json there before it knows
// the data folder, and from either data folder the other could not be found.
#include <cstddef>
#include <string>
#include <vector>

#include "launcher/base/json.h"
#include "launcher/base/result.h"

namespace vm {

inline constexpr const char* kDataMoveRecordName = "datadir-move.json";

struct DataMoveRecord {
  std::string From;  // the data folder the installation leaves
  std::string To;    // the data folder it moves to
  // What the move writes into `To` that was there before, relative to it, "/" between the
  // parts, sorted: files the copy overwrites and folders it writes into.
  std::vector<std::string> Existed;
};

// A move from one folder to the other would copy a tree into itself, or remove the copy with
// the original, when one game folder lies inside the other.
Result<void> checkMovable(const std::string& from, const std::string& to);

// The record of a move from `from` to `to`, taken before it writes anything.
Result<DataMoveRecord> recordDataMove(const std::string& from, const std::string& to);
std::string dataMoveRecordPath(const std::string& exePath);
// Written as preference.json is: a temporary file, flushed, renamed into place.
Result<void> writeDataMoveRecord(const std::string& exePath, const DataMoveRecord& record);
// The record, or why it is damaged: not one that a move writes.
Result<DataMoveRecord> readDataMoveRecord(const std::string& exePath);
void removeDataMoveRecord(const std::string& exePath);

// Removes from `To` the files of `From`'s installation that were not there before, and the
// folders this empties that were not there either; `From` is whole while preference.json names
// it. Answers the number of files removed.
Result<size_t> undoDataMove(const DataMoveRecord& record);

// What the last step of a move removes from the old folder, as far as the new one holds
// copies (a file of the same size at the same place): nothing else goes.
struct MovedFiles {
  std::vector<std::string> game;  // below "game", relative to it, "/" between the parts
  bool hasGame = false;           // `From` has a game folder
  // Folders below "game" that the new game folder has too: a move cut short may have emptied
  // them of their files already, and they go when they are empty.
  std::vector<std::string> gameFolders;
  bool manifest = false;
  bool journal = false;
  size_t count() const { return game.size() + manifest + journal; }
};
Result<MovedFiles> movedFiles(const DataMoveRecord& record);

}  // namespace vm

template <>
struct vm::json::Schema<vm::DataMoveRecord> {
  static constexpr auto fields =
      std::make_tuple(field("from", &DataMoveRecord::From), field("to", &DataMoveRecord::To),
                      field("existed", &DataMoveRecord::Existed));
};
