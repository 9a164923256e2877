// engine::message_box: the engine's message box, used for assertion failures ("Assert error"). On
// this platform there is no window to show it in, so it writes "<title>: <message>" to the log at the
// error priority. Any thread.
#pragma once

namespace engine {

void message_box(const char* message, const char* title);

}  // namespace engine
