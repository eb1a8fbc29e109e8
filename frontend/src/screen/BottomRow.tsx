import { EntryColumn } from "./EntryColumn";
import { PauseColumn } from "./PauseColumn";
import { ProgressColumn } from "./ProgressColumn";
import "./BottomRow.css";

export function BottomRow() {
  return (
    <div className="app-game-bottom">
      <ProgressColumn />
      <PauseColumn />
      <EntryColumn />
    </div>
  );
}
