/*
 * Builds the table through which the page reaches the App: each entry pairs a name string with the
 * App method that answers it.
 */
#include "launcher/app/bindings.h"

namespace vm {

std::unique_ptr<MethodTable> makeBindings(App& app) {
  auto t = std::make_unique<MethodTable>();
  // The string is what the page calls by, apart from the C++ name: a renamed method keeps working
  // while its string stays, but a changed string breaks the page's calls.
  t->bind("ChangeDataDir", app, &App::ChangeDataDir);
  t->bind("CheckGameUpdate", app, &App::CheckGameUpdate);
  t->bind("ClearData", app, &App::ClearData);
  t->bind("ExploreDataDir", app, &App::ExploreDataDir);
  t->bind("GameRunCheck", app, &App::GameRunCheck);
  t->bind("GetChangeLogs", app, &App::GetChangeLogs);
  t->bind("GetConfig", app, &App::GetConfig);
  t->bind("GetPreference", app, &App::GetPreference);
  t->bind("PauseOrResumeUpdateGame", app, &App::PauseOrResumeUpdateGame);
  t->bind("PostHeronEvent", app, &App::PostHeronEvent);
  t->bind("SetEnableSpeedLimit", app, &App::SetEnableSpeedLimit);
  t->bind("SetLanguage", app, &App::SetLanguage);
  t->bind("SetMaxDownloadSpeed", app, &App::SetMaxDownloadSpeed);
  t->bind("StartGame", app, &App::StartGame);
  t->bind("TryAppUpdate", app, &App::TryAppUpdate);
  t->bind("UpdateGame", app, &App::UpdateGame);
  return t;
}

}  // namespace vm
